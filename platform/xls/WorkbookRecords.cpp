/*
 * Walks and builds streams of records, each a 4-byte header (type, then data length) followed by
 * its data. SubstreamEnd must approve a range before RecordRange iterates over it, because the
 * iterator trusts the lengths it meets. DataReader moves one position through a record's data and
 * throws through Damaged when a read would pass the end. AppendRecord and RecordStore keep the
 * same layout, so stored records can be walked again.
 */
#include "platform/xls/WorkbookRecords.h"

#include "platform/base/Error.h"

#include <QCoreApplication>

namespace xls {

[[noreturn]] void Damaged(const QString& why) {
    throw sc::Error(QCoreApplication::translate("xls", "Fisierul .xls este deteriorat: %1").arg(why));
}

// Checks the records of one substream, from its BOF to the EOF that closes it (embedded chart
// substreams nest their own BOF/EOF), and gives the position after it; with no closing EOF
// what is there is taken.
qsizetype SubstreamEnd(const QByteArray& stream, qint64 offset) {
    if (offset < 0 || offset + 4 > stream.size())
        Damaged(QCoreApplication::translate("xls", "pozitia unei foi este in afara fluxului"));
    if (Get16(stream.constData() + offset) != kBof)
        Damaged(QCoreApplication::translate("xls", "foaia nu incepe cu BOF"));
    int depth = 0;
    qint64 pos = offset;
    while (pos + 4 <= stream.size()) {
        const quint16 type = Get16(stream.constData() + pos);
        const quint16 len = Get16(stream.constData() + pos + 2);
        // The sum is 64-bit, so a length near 65535 cannot wrap past this check.
        if (pos + 4 + len > stream.size())
            Damaged(QCoreApplication::translate("xls", "o inregistrare depaseste sfarsitul fluxului"));
        pos += 4 + len;
        if (type == kBof)
            ++depth;
        else if (type == kEof && --depth == 0)
            break;
    }
    return pos;
}

void AppendRecord(QByteArray& out, quint16 type, const QByteArray& data) {
    char h[4];
    Put16(h, type);
    Put16(h + 2, quint16(data.size()));
    out.append(h, 4);
    out.append(data);
}

QString DataReader::Chars(quint32 n, bool wide) {
    // Checked before the reserve, so a damaged count throws instead of asking for a huge buffer.
    // For n = 10, wide text needs 20 bytes and narrow text 10.
    Need(qsizetype(n) * (wide ? 2 : 1));
    QString s;
    s.reserve(int(n));
    for (quint32 i = 0; i < n; ++i) {
        if (wide) {
            s.append(QChar(Get16(m_d.constData() + m_pos)));
            m_pos += 2;
        } else {
            s.append(QChar(quint8(m_d[m_pos++])));
        }
    }
    return s;
}

QByteArray DataReader::Raw(qsizetype n) {
    Need(n);
    QByteArray r = m_d.mid(m_pos, n);
    m_pos += n;
    return r;
}

qsizetype RecordStore::LastAt() const {
    qsizetype last = -1;
    for (const RecordView& r : *this)
        last = r.at;
    return last;
}

RecordStore RecordStore::TakeFrom(qsizetype at) {
    RecordStore rest;
    // The tail is copied before the truncate, which would otherwise discard it.
    rest.m_bytes = m_bytes.mid(at);
    m_bytes.truncate(at);
    return rest;
}

} // namespace xls

// The record layer of BIFF8 workbooks shared by reading, writing and sheet edits: record types,
// views over the records of a stream, bounds-checked reading of one record and kept records.
#pragma once

#include "platform/xls/Bytes.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QString>

namespace xls {

// Record types of BIFF8.
enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kExternSheet = 0x0017,
    kName = 0x0018,
    kHorizontalPageBreaks = 0x001B,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kDbCell = 0x00D7,
    kMergeCells = 0x00E5,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kSupBook = 0x01AE,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRow = 0x0208,
    kIndex = 0x020B,
    kArray = 0x0221,
    kDefaultRowHeight = 0x0225,
    kTable = 0x0236,
    kRk = 0x027E,
    kShrFmla = 0x04BC,
    kBof = 0x0809,
};

constexpr int kMaxRecordData = 8224;

[[noreturn]] void Damaged(const QString& why);

// A record as it lies in a buffer: its type, its data (referring into the buffer, not copied)
// and where its header starts.
struct RecordView {
    quint16 type = 0;
    QByteArray data;
    qsizetype at = 0;
    qsizetype End() const { return at + 4 + data.size(); }
};

// The records of a buffer between two record boundaries, as checked by SubstreamEnd or as
// written by RecordStore.
class RecordRange {
public:
    class Iterator {
    public:
        Iterator(const char* base, qsizetype pos) : m_base(base), m_pos(pos) {}
        RecordView operator*() const {
            return RecordView{Get16(m_base + m_pos),
                              QByteArray::fromRawData(m_base + m_pos + 4, Get16(m_base + m_pos + 2)), m_pos};
        }
        Iterator& operator++() {
            m_pos += 4 + Get16(m_base + m_pos + 2);
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_pos != o.m_pos; }

    private:
        const char* m_base;
        qsizetype m_pos;
    };
    RecordRange(const char* base, qsizetype begin, qsizetype end) : m_base(base), m_begin(begin), m_end(end) {}
    Iterator begin() const { return Iterator(m_base, m_begin); }
    Iterator end() const { return Iterator(m_base, m_end); }
    qsizetype Bytes() const { return m_end - m_begin; }
    const char* Raw() const { return m_base + m_begin; }

private:
    const char* m_base;
    qsizetype m_begin, m_end;
};

// Checks the records of one substream, from its BOF to the EOF that closes it (embedded chart
// substreams nest their own BOF/EOF), and gives the position after it; with no closing EOF
// what is there is taken.
qsizetype SubstreamEnd(const QByteArray& stream, qint64 offset);

// Bounds-checked reader over one record's data.
class DataReader {
public:
    explicit DataReader(const QByteArray& d) : m_d(d) {}
    void Need(qsizetype n) const {
        if (m_pos + n > m_d.size())
            Damaged(QCoreApplication::translate("xls", "inregistrare prea scurta"));
    }
    quint8 U8() {
        Need(1);
        return quint8(m_d[m_pos++]);
    }
    quint16 U16() {
        Need(2);
        const quint16 v = Get16(m_d.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 U32() {
        Need(4);
        const quint32 v = Get32(m_d.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    QString Chars(quint32 n, bool wide);
    QByteArray Raw(qsizetype n);
    qsizetype Pos() const { return m_pos; }

private:
    const QByteArray& m_d;
    qsizetype m_pos = 0;
};

void AppendRecord(QByteArray& out, quint16 type, const QByteArray& data);

// Records kept as they are in the stream, each header and data back to back: a kept record
// costs its own bytes and nothing more, however many and however small the records are.
class RecordStore {
public:
    void Append(quint16 type, const QByteArray& data) { AppendRecord(m_bytes, type, data); }
    void Append(const RecordView& r) { Append(r.type, r.data); }
    void AppendRange(const RecordRange& r) { m_bytes.append(r.Raw(), r.Bytes()); }
    // Room for what is to come, given back by Squeeze; untouched room costs no memory.
    void Reserve(qsizetype n) { m_bytes.reserve(n); }
    void Squeeze() { m_bytes.squeeze(); }
    qsizetype Bytes() const { return m_bytes.size(); }
    bool IsEmpty() const { return m_bytes.isEmpty(); }
    const QByteArray& Raw() const { return m_bytes; }
    RecordRange All() const { return RecordRange(m_bytes.constData(), 0, m_bytes.size()); }
    RecordRange::Iterator begin() const { return All().begin(); }
    RecordRange::Iterator end() const { return All().end(); }
    RecordView At(qsizetype at) const { return *RecordRange::Iterator(m_bytes.constData(), at); }
    char* DataAt(qsizetype at) { return m_bytes.data() + at + 4; }
    // Header position of the last record; -1 when there is none.
    qsizetype LastAt() const;
    // Moves the records from the one whose header is at `at` on into a store of their own.
    RecordStore TakeFrom(qsizetype at);

private:
    QByteArray m_bytes;
};

} // namespace xls

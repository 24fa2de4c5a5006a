/*
 * Turns the leading bytes of a table file into a checked HeaderInfo, and supplies the small
 * helpers for dates, paths and errors used along the way. ReadHeader fetches the fixed 32 bytes to
 * learn the header's length, reads the header whole and hands it to ParseHeaderBytes, then limits
 * the record count to what the file can hold. A header that fails a check leaves through FailAt as
 * an sc::Error that starts with the path, so callers get either a consistent description or an
 * exception. Nothing is kept between calls.
 */
#include "platform/dbase/TableFile.h"

#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <cstring>

namespace dbase {

namespace detail {

// Writes exactly three bytes at p, from the local date; the year 2024 goes in as 124.
void PutToday(char* p) {
    const QDate today = QDate::currentDate();
    p[0] = char(today.year() - 1900);
    p[1] = char(today.month());
    p[2] = char(today.day());
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void FailAt(const QString& path, const QString& what) {
    throw sc::Error(Native(path) + QStringLiteral(": ") + what);
}

quint32 EffectiveCount(quint32 headerCount, qint64 fileSize, int headerLength, int recordLength) {
    if (fileSize <= headerLength || recordLength <= 0)
        return 0;
    // The division drops a record cut off at the end: with a header of 97 bytes, records of 10 and
    // a file of 125 there is room for 2, even when the header counts 3.
    const qint64 room = (fileSize - headerLength) / recordLength;
    return quint32(qMin<qint64>(headerCount, room));
}

} // namespace detail

using namespace detail;

namespace {

// The last four types are accepted at level 7 alone. M, B and G pass here although CheckColumn
// refuses to define such columns.
bool KnownType(char t, int level) {
    switch (t) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
    case 'M':
    case 'B':
    case 'G':
        return true;
    case 'I':
    case 'O':
    case '@':
    case '+':
        return level == 7;
    default:
        return false;
    }
}

} // namespace

HeaderInfo ParseHeaderBytes(const QByteArray& header, qint64 fileSize, const QString& path) {
    if (header.size() < 32 || fileSize < 32)
        FailAt(path, QCoreApplication::translate("dbase", "nu este un tabel dBase (fisierul este prea scurt)"));
    const char* h = header.constData();
    HeaderInfo info;
    info.version = uchar(h[0]);
    // The low three bits give the family whatever the flags above them: 0x83 and 0x8B give 3, 0x8C
    // gives 4.
    const int family = info.version & 0x07;
    if (family != 3 && family != 4)
        FailAt(path, QCoreApplication::translate("dbase", "nu este un tabel dBase (octetul de versiune 0x%1)")
                         .arg(info.version, 2, 16, QLatin1Char('0')));
    const int level = family == 4 ? 7 : 3;
    const int descSize = level == 7 ? 48 : 32;
    const int first = level == 7 ? 68 : 32;
    info.recordCount = U32(h + 4);
    info.headerLength = U16(h + 8);
    info.recordLength = U16(h + 10);
    info.languageDriver = uchar(h[29]);
    // At level 3 these bytes already belong to the first descriptor. The size is tested because
    // the header's length has not been checked yet.
    if (level == 7 && header.size() >= 64)
        info.driverName = header.mid(32, 32);
    if (info.headerLength < first + descSize)
        FailAt(path,
               QCoreApplication::translate("dbase", "nu este un tabel dBase (lungimea antetului, %1, este prea mica)")
                   .arg(info.headerLength));
    if (info.headerLength > fileSize)
        FailAt(path, QCoreApplication::translate(
                         "dbase", "tabel deteriorat (lungimea antetului, %1, depaseste sfarsitul fisierului)")
                         .arg(info.headerLength));
    // The loop below indexes h up to headerLength, so the buffer must be known to reach that far.
    if (header.size() < info.headerLength)
        FailAt(path, QCoreApplication::translate("dbase", "tabel deteriorat (antetul este trunchiat)"));
    if (info.recordLength < 2)
        FailAt(path, QCoreApplication::translate("dbase", "tabel deteriorat (lungimea inregistrarii: %1)")
                         .arg(info.recordLength));

    int pos = first;
    // Starts past the deleted mark: columns of 10 and 8 bytes get offsets 1 and 11, and the final
    // 19 must equal the record length.
    int offset = 1;
    QSet<QString> names;
    while (pos < info.headerLength && h[pos] != '\x0D') {
        if (pos + descSize > info.headerLength)
            FailAt(path,
                   QCoreApplication::translate("dbase", "tabel deteriorat (descrierile coloanelor depasesc antetul)"));
        const char* d = h + pos;
        Field f;
        // A name may fill its whole space without a closing zero, so the scan stops at this limit.
        const int nameMax = level == 7 ? 32 : 11;
        int nameLen = 0;
        while (nameLen < nameMax && d[nameLen] != '\0')
            ++nameLen;
        f.name = QString::fromLatin1(d, nameLen).trimmed().toUpper();
        f.type = level == 7 ? d[32] : d[11];
        // Read as unsigned, or a length of 254 would come out negative.
        f.length = uchar(level == 7 ? d[33] : d[16]);
        f.decimals = uchar(level == 7 ? d[34] : d[17]);
        f.offset = offset;
        if (f.name.isEmpty())
            FailAt(path, QCoreApplication::translate("dbase", "tabel deteriorat (o coloana fara nume)"));
        if (!KnownType(f.type, level))
            FailAt(path, QCoreApplication::translate("dbase", "tipul '%1' al coloanei %2 nu este cunoscut")
                             .arg(QString(QLatin1Char(f.type >= 32 && f.type < 127 ? f.type : '?')), f.name));
        if (f.length == 0)
            FailAt(path,
                   QCoreApplication::translate("dbase", "tabel deteriorat (coloana %1 are lungimea 0)").arg(f.name));
        if (names.contains(f.name))
            FailAt(path,
                   QCoreApplication::translate("dbase", "tabel deteriorat (coloana %1 apare de doua ori)").arg(f.name));
        names.insert(f.name);
        offset += f.length;
        info.fields.append(f);
        pos += descSize;
    }
    if (info.fields.isEmpty())
        FailAt(path, QCoreApplication::translate("dbase", "nu este un tabel dBase (nu are coloane)"));
    // A level 3 header may end right after its last descriptor without the 0x0D; terminatorOffset
    // then equals headerLength, where AddColumn can still insert.
    if (pos >= info.headerLength && !(pos == info.headerLength && level == 3))
        FailAt(path, QCoreApplication::translate("dbase", "tabel deteriorat (descrierile coloanelor nu au sfarsit)"));
    info.terminatorOffset = pos;
    if (offset != info.recordLength)
        FailAt(path,
               QCoreApplication::translate(
                   "dbase", "tabel deteriorat (lungimea inregistrarii, %1, nu se potriveste cu cea a coloanelor, %2)")
                   .arg(info.recordLength)
                   .arg(offset));
    return info;
}

namespace detail {

HeaderBytes ReadHeader(const sc::NativeFile& file, const QString& path) {
    const qint64 size = file.Size();
    QByteArray first(32, '\0');
    if (size < 32 || file.ReadAt(0, first.data(), 32) != 32)
        FailAt(path, QCoreApplication::translate("dbase", "nu este un tabel dBase (fisierul este prea scurt)"));
    HeaderBytes header;
    // Bounded by the file size, so a false length cannot ask for bytes past the end;
    // ParseHeaderBytes then reports it. At least 32 bytes are kept because it reads the fixed part
    // first.
    header.bytes = QByteArray(qMin<qint64>(qMax(32, int(U16(first.constData() + 8))), size), '\0');
    if (file.ReadAt(0, header.bytes.data(), header.bytes.size()) != header.bytes.size())
        FailAt(
            path,
            QCoreApplication::translate("dbase", "antetul tabelului nu poate fi citit (%1)").arg(file.ErrorString()));
    header.info = ParseHeaderBytes(header.bytes, size, path);
    header.count = EffectiveCount(header.info.recordCount, size, header.info.headerLength, header.info.recordLength);
    return header;
}

} // namespace detail

} // namespace dbase

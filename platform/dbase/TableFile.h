#pragma once

#include "platform/base/NativeFile.h"
#include "platform/dbase/Table.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// What the table's files share: little-endian fields, the paths errors name, the "in use" lock
// and the header as a file holds it.
namespace dbase {

class Charset;

namespace detail {

inline quint16 U16(const char* p) {
    return quint16(uchar(p[0]) | (uchar(p[1]) << 8));
}
inline quint32 U32(const char* p) {
    return quint32(uchar(p[0])) | (quint32(uchar(p[1])) << 8) | (quint32(uchar(p[2])) << 16) |
           (quint32(uchar(p[3])) << 24);
}
inline void PutU16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
inline void PutU32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
// Today's date as a header's date of the last change: YY-1900, MM, DD.
void PutToday(char* p);

QString Native(const QString& path);
[[noreturn]] void FailAt(const QString& path, const QString& what);

// Opens the table file and takes its "in use" lock: shared for reading and writing records,
// exclusive for rebuilding the file. Returns whether the file is open for writing.
bool OpenInUse(sc::NativeFile& file, const QString& path, bool exclusive, int timeoutMs);

// The header of an open table file, parsed, and the number of complete records it holds.
struct HeaderBytes {
    QByteArray bytes;
    HeaderInfo info;
    quint32 count = 0;
};
// The complete records a file of this size holds, no more than its header counts.
quint32 EffectiveCount(quint32 headerCount, qint64 fileSize, int headerLength, int recordLength);
HeaderBytes ReadHeader(const sc::NativeFile& file, const QString& path);

// Writes a value into a field's bytes; throws sc::Error naming `path` when it does not fit.
void EncodeFieldValue(const Field& f, const QVariant& value, const Charset& chars, char* out, const QString& path);

} // namespace detail
} // namespace dbase

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstring>

// Little-endian reading and writing of the fixed-width fields of the compound file and BIFF8
// structures. Readers check every access against the end of their buffer and throw sc::Error.
namespace xls {

inline quint16 Get16(const char* p) {
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
inline quint32 Get32(const char* p) {
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}
inline double GetDouble(const char* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
}
inline void Put16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
inline void Put32(char* p, quint32 v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
    p[3] = char(v >> 24);
}

// Appends fields to a byte buffer.
class ByteWriter {
public:
    explicit ByteWriter(QByteArray* out) : m_out(out) {}
    void U8(quint8 v) { m_out->append(char(v)); }
    void U16(quint16 v) {
        char b[2];
        Put16(b, v);
        m_out->append(b, 2);
    }
    void U32(quint32 v) {
        char b[4];
        Put32(b, v);
        m_out->append(b, 4);
    }
    void F64(double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        m_out->append(b, 8);
    }
    void Bytes(const QByteArray& b) { m_out->append(b); }
    void Zeros(int n) { m_out->append(n, '\0'); }
    // The characters of a BIFF8 string after its flags byte: 8-bit when every character fits.
    void StringChars(const QString& s, bool wide);
    // XLUnicodeString: 16-bit count, flags, characters.
    void String16(const QString& s);
    // ShortXLUnicodeString: 8-bit count, flags, characters.
    void String8(const QString& s);

private:
    QByteArray* m_out;
};

// True when every character of s is below U+0100, so BIFF8 may store it in 8 bits.
bool FitsCompressed(QStringView s);

} // namespace xls

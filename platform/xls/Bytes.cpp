/*
 * Decides between one and two bytes per character for BIFF8 text and appends such strings to a
 * ByteWriter's buffer, count and flags first; the buffer is grown once per string and then filled
 * in place.
 */
#include "platform/xls/Bytes.h"

namespace xls {

bool FitsCompressed(QStringView s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

void ByteWriter::StringChars(const QString& s, bool wide) {
    // Narrow output drops the high byte, so wide may be false only when FitsCompressed holds.
    if (wide) {
        const qsizetype start = m_out->size();
        m_out->resize(start + s.size() * 2);
        char* p = m_out->data() + start;
        for (QChar c : s) {
            Put16(p, c.unicode());
            p += 2;
        }
    } else {
        const qsizetype start = m_out->size();
        m_out->resize(start + s.size());
        char* p = m_out->data() + start;
        for (QChar c : s)
            *p++ = char(c.unicode());
    }
}

void ByteWriter::String16(const QString& s) {
    const bool wide = !FitsCompressed(s);
    U16(quint16(s.size()));
    U8(wide ? 1 : 0);
    StringChars(s, wide);
}

void ByteWriter::String8(const QString& s) {
    const bool wide = !FitsCompressed(s);
    U8(quint8(s.size()));
    U8(wide ? 1 : 0);
    StringChars(s, wide);
}

} // namespace xls

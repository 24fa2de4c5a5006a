/*
 * Turns text into groups of three decimal digits, one group for each code page 1250 byte, and back
 * again, and holds a check and a trimmer for short texts. The functions keep no state, so they can
 * be called in any order.
 */
#include "remote/RemoteCodes.h"

#include "platform/base/CodePage.h"

namespace remote {

QString EncodeDigits(const QString& text) {
    const QByteArray bytes = codepage::Encode1250(text);
    QString digits;
    digits.reserve(bytes.size() * 3);
    // The cast to quint8 keeps bytes from 128 up positive where char is signed, and the zero
    // padding keeps groups three wide: byte 9 gives "009".
    for (const char c : bytes)
        digits += QStringLiteral("%1").arg(int(quint8(c)), 3, 10, QLatin1Char('0'));
    return digits;
}

QString DecodeDigits(const QString& digits) {
    QByteArray bytes;
    for (qsizetype i = 0; i + 3 <= digits.size(); i += 3) {
        bool ok = false;
        const int code = digits.mid(i, 3).toInt(&ok);
        if (!ok || code < 0 || code > 255)
            break;
        bytes.append(char(code));
    }
    return codepage::Decode1250(bytes);
}

namespace {

bool AllowedInEmail(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
           u == '_';
}

} // namespace

bool IsValidEmail(const QString& text) {
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    // Without an "@", `at` is -1, so the first test refuses that text too.
    if (at < 3 || text.size() - at - 1 < 5)
        return false;
    // Only the first "@" is exempt here, so a second one fails the character test.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (i != at && !AllowedInEmail(text.at(i)))
            return false;
    const QString domain = text.mid(at + 1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const qsizetype tail = domain.size() - dot - 1;
    return tail == 2 || tail == 3;
}

QString TrimControl(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace remote

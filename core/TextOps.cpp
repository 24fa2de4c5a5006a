#include "core/TextOps.h"

namespace {

// Blanks in the register's sense: the space and the control characters below it.
bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

namespace textops {

QString CleanText(const QString& text) {
    const QString trimmed = TrimBlanks(text);
    QString result;
    result.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // Testing the output rather than the input keeps the first space of a run: "a   b" gives
        // "a b".
        if (c == u' ' && result.endsWith(u' '))
            continue;
        result.append(c == u'"' ? QChar(u'`') : c);
    }
    return result;
}

} // namespace textops

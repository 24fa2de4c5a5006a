/*
 * Parses the text part of a backup request and works out where each attached file lies in the
 * bytes after it. ReadRequest loads at most kMaxRequestHead bytes, passes them to
 * ParseRequestHead, and then holds the sum of the announced sizes against what is left of the
 * file. ParseRequestHead keeps no state between calls, so a caller that gets Incomplete calls
 * again with a longer run of bytes from the same start.
 */
#include "tools/backup-server/Request.h"

#include "platform/base/CodePage.h"

#include <QFile>

namespace backupserver {

namespace {
constexpr int kMaxLine = 4096;
constexpr int kMaxLines = 64;
} // namespace

// The text part: at most kMaxLines lines (then "/END") of at most kMaxLine bytes before CR LF.
const qint64 kMaxRequestHead = qint64(kMaxLines + 1) * (kMaxLine + 2);

HeadResult ParseRequestHead(const QByteArray& bytes, Request* request, qint64* headLength, QString* error) {
    Request parsed;
    qint64 pos = 0;
    // One round more than kMaxLines, so that 64 lines can still be followed by "/END"; blank and
    // "#ATTACH" lines count towards the 64 too.
    for (int n = 0; n <= kMaxLines; ++n) {
        const qint64 newline = bytes.indexOf('\n', pos);
        const qint64 available = bytes.size() - pos;
        // Without a newline, 4096 pending bytes may still become a valid line, but 4097 cannot, so
        // the request is refused without waiting for more.
        if (newline < 0 || newline - pos > kMaxLine) {
            if (newline >= 0 || available > kMaxLine) {
                *error = QStringLiteral("Cererea are o linie prea lunga.");
                return HeadResult::Bad;
            }
            return HeadResult::Incomplete;
        }
        const QString line = codepage::Decode1250(bytes.mid(pos, newline + 1 - pos)).trimmed();
        pos = newline + 1;
        if (line.compare(QLatin1String("/END"), Qt::CaseInsensitive) == 0) {
            *request = parsed;
            *headLength = pos;
            qint64 offset = pos;
            // Attachments lie back to back in the order of their lines: after a 100-byte text
            // part, sizes 30 and 50 give offsets 100 and 130.
            for (RequestAttachment& a : request->attachments) {
                a.offset = offset;
                offset += a.size;
            }
            return HeadResult::Complete;
        }
        if (CommandWord(line) == QLatin1String("#ATTACH")) {
            const QString rest = CommandArgument(line);
            // The last colon separates the size, so a name may hold colons itself: "a:b.zip : 120"
            // gives the name "a:b.zip" and the size 120.
            const int colon = rest.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const qint64 size = colon < 0 ? -1 : rest.mid(colon + 1).trimmed().toLongLong(&ok);
            // Each size below 2^62 and at most kMaxLines of them: their sum cannot overflow.
            if (!ok || size < 0 || size > (qint64(1) << 62)) {
                *error = QStringLiteral("Cererea are un fisier atasat fara marime.");
                return HeadResult::Bad;
            }
            parsed.attachments << RequestAttachment{rest.left(colon).trimmed(), size, 0};
        } else if (!line.isEmpty()) {
            parsed.commands << line;
        }
    }
    *error = QStringLiteral("Cererea nu are sfarsit (/END).");
    return HeadResult::Bad;
}

qint64 AttachedBytes(const Request& request) {
    qint64 total = 0;
    for (const RequestAttachment& a : request.attachments)
        total += a.size;
    return total;
}

bool ReadRequest(const QString& path, Request* request, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cererea nu poate fi citita.");
        return false;
    }
    qint64 headLength = 0;
    const QByteArray head = file.read(kMaxRequestHead);
    switch (ParseRequestHead(head, request, &headLength, error)) {
    case HeadResult::Bad:
        return false;
    case HeadResult::Incomplete:
        // The file ended after whole lines without "/END", or inside a line.
        *error = head.isEmpty() || head.endsWith('\n') ? QStringLiteral("Cererea nu are sfarsit (/END).")
                                                       : QStringLiteral("Cererea are o linie prea lunga.");
        return false;
    case HeadResult::Complete:
        break;
    }
    // The sizes must account for the whole rest of the file after "/END"; a cut-off file and one
    // with extra bytes at the end both fail here.
    if (AttachedBytes(*request) != file.size() - headLength) {
        *error = QStringLiteral("Marimea fisierelor atasate nu se potriveste cu cererea.");
        return false;
    }
    return true;
}

QString CommandWord(const QString& line) {
    const int blank = line.indexOf(QLatin1Char(' '));
    return (blank < 0 ? line : line.left(blank)).trimmed().toUpper();
}

QString CommandArgument(const QString& line) {
    const int blank = line.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : line.mid(blank + 1).trimmed();
}

} // namespace backupserver

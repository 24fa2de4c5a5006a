/*
 * Parses the text part of a request file into commands and attachments, with each failure put into
 * *error. The text is bounded in line length and line count and must end with "/END". The bytes
 * behind it are not read, only measured against the announced sizes, and each attachment gets its
 * offset from the sizes before it.
 */
#include "tools/backup-server/Request.h"

#include "platform/base/CodePage.h"

#include <QFile>

namespace backupserver {

namespace {
constexpr int kMaxLine = 4096;
constexpr int kMaxLines = 64;
} // namespace

bool ReadRequest(const QString& path, Request* request, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cererea nu poate fi citita.");
        return false;
    }
    bool ended = false;
    qint64 total = 0;
    for (int n = 0; n <= kMaxLines && !file.atEnd(); ++n) {
        // The 2 extra bytes leave room for CR LF after 4096 bytes of text. A line cut off at the
        // limit lacks its '\n', and so does a last line that the file ends without finishing.
        QByteArray raw = file.readLine(kMaxLine + 2);
        if (!raw.endsWith('\n')) {
            *error = QStringLiteral("Cererea are o linie prea lunga.");
            return false;
        }
        const QString line = codepage::Decode1250(raw).trimmed();
        if (line.compare(QLatin1String("/END"), Qt::CaseInsensitive) == 0) {
            ended = true;
            break;
        }
        if (CommandWord(line) == QLatin1String("#ATTACH")) {
            const QString rest = CommandArgument(line);
            // The last colon is the separator, so a name may hold colons itself: "C:\a.zip : 120"
            // gives the name "C:\a.zip" and the size 120.
            const int colon = rest.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const qint64 size = colon < 0 ? -1 : rest.mid(colon + 1).trimmed().toLongLong(&ok);
            if (!ok || size < 0) {
                *error = QStringLiteral("Cererea are un fisier atasat fara marime.");
                return false;
            }
            request->attachments << RequestAttachment{rest.left(colon).trimmed(), size, 0};
            total += size;
        } else if (!line.isEmpty()) {
            request->commands << line;
        }
    }
    if (!ended) {
        *error = QStringLiteral("Cererea nu are sfarsit (/END).");
        return false;
    }
    if (total != file.size() - file.pos()) {
        *error = QStringLiteral("Marimea fisierelor atasate nu se potriveste cu cererea.");
        return false;
    }
    // Attachments lie back to back in the order of their lines: with the text ending at 200, sizes
    // 100 and 50 give the offsets 200 and 300.
    qint64 offset = file.pos();
    for (RequestAttachment& a : request->attachments) {
        a.offset = offset;
        offset += a.size;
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

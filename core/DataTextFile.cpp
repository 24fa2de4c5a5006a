/*
 * Loads a small text file whole and turns it into lines: open, check the size, read, decode,
 * split. Each early return leaves the line list empty and the state saying why, so callers look at
 * the state first. A file that is present but empty still ends as Read, with no lines.
 */
#include "core/DataTextFile.h"

#include "core/Settings.h"
#include "platform/base/CodePage.h"
#include "platform/base/NativeFile.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace datatext {
namespace {

QString Decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    for (const bool le : {true, false}) {
        if (bytes.startsWith(le ? "\xFF\xFE" : "\xFE\xFF")) {
            QStringDecoder decode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
            return decode(QByteArrayView(bytes).sliced(2));
        }
    }
    return codepage::Decode1250(bytes);
}

// Blank lines inside the text are kept: "a\r\n\r\nb\n" gives "a", "" and "b".
QStringList SplitLines(const QString& text) {
    QStringList lines;
    const qsizetype size = text.size();
    qsizetype begin = 0;
    while (begin < size) {
        qsizetype end = begin;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        QString line = text.mid(begin, end - begin);
        line.remove(QChar(u'\0'));
        lines.append(line);
        // CR LF is stepped over as one end, otherwise each such line would be followed by an empty
        // one. At the end of the text the single step goes past size, which ends the loop.
        if (end + 1 < size && text[end] == u'\r' && text[end + 1] == u'\n')
            end += 2;
        else
            ++end;
        begin = end;
    }
    return lines;
}

// The system's reason alone: the file layer puts the path before it.
QString Reason(const sc::NativeFile& f, const QString& path) {
    const QString text = f.ErrorString();
    const QString prefix = path + QStringLiteral(": ");
    // Text without the prefix is returned unchanged.
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

} // namespace

Lines ReadLines(const QString& path) {
    Lines out;
    // exists() follows links, so a link to a vanished target looks absent; the second test sends
    // it on to the open instead of reporting it as Missing.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return out;
    sc::NativeFile f;
    switch (f.OpenRegular(path, sc::NativeFile::ReadOnly)) {
    case sc::NativeFile::Opened::Yes:
        break;
    case sc::NativeFile::Opened::NotRegular:
        out.state = State::NotRegular;
        return out;
    case sc::NativeFile::Opened::Failed:
        out.state = State::Failed;
        out.error = Reason(f, path);
        return out;
    }
    out.size = f.Size();
    if (out.size < 0) {
        out.state = State::Failed;
        out.error = Reason(f, path);
        return out;
    }
    // Checked before the buffer is allocated, so the limit also bounds the memory used.
    if (out.size > profile::kMaxFileSize) {
        out.state = State::TooLarge;
        return out;
    }
    QByteArray bytes(qsizetype(out.size), Qt::Uninitialized);
    const qint64 got = f.ReadAt(0, bytes.data(), out.size);
    if (got < 0) {
        out.state = State::Failed;
        out.error = Reason(f, path);
        return out;
    }
    // A read can return fewer bytes than the size taken earlier; this cuts off the uninitialized
    // tail before decoding.
    bytes.resize(qsizetype(got));
    out.lines = SplitLines(Decode(bytes));
    out.state = State::Read;
    return out;
}

} // namespace datatext

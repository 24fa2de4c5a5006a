/*
 * Writes request files and takes response files apart; both hold tag lines followed by the raw
 * bytes of the attachments. A request is written in one go by WriteRequestFile, or by
 * RequestFileWriter, which writes the lines at once and lets a thread append the attachments while
 * another part waits for the bytes it needs. The mutex in its Private guards the progress shared
 * with that thread, and Finish or Cancel joins it. ReadResponse reads the tags line by line,
 * checks every attachment entry, and only then empties the temporary folder and writes the files
 * there.
 */
#include "remote/RemoteFiles.h"

#include "backup/Restore.h"
#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/SystemError.h"
#include "remote/RemoteCodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace remote {

namespace {

// Upper limit of one read, for copying as well as for reading lines, so memory use does not grow
// with the file.
constexpr qint64 kBlock = 64 * 1024;
constexpr qsizetype kMaxLineBytes = 4096;
// In characters after decoding; the rest of a longer tag value is dropped.
constexpr qsizetype kMaxValue = 1000;

// `what` must hold %1 for the path and %2 for the system's error text. Being noreturn, it lets
// callers go on without a return after it.
[[noreturn]] void FileFailure(const QString& what, const QFile& file) {
    throw sc::Error(what.arg(QDir::toNativeSeparators(file.fileName()), sc::FileErrorText(file)));
}

// Told the size of each block copied; false stops the copying.
using BlockCopied = std::function<bool(qint64 bytes)>;

// Copies `count` bytes from `in` (at its position) to the end of `out`; false when `copied`
// stopped it.
bool CopyBytes(QFile& in, QFile& out, qint64 count, const BlockCopied& copied = {}) {
    QByteArray block;
    while (count > 0) {
        // The last block is cut to what is left: 150000 bytes go as 65536, 65536 and 18928. This
        // matters because the source may have more bytes than were asked for.
        block = in.read(qMin(count, kBlock));
        // An empty read means an error or a file shorter than announced. Both must fail, since a
        // short attachment would shift every one that follows it.
        if (block.isEmpty())
            FileFailure(QCoreApplication::translate("remote", "Nu pot citi %1: %2"), in);
        if (out.write(block) != block.size())
            FileFailure(QCoreApplication::translate("remote", "Nu pot scrie %1: %2"), out);
        count -= block.size();
        if (copied && !copied(block.size()))
            return false;
    }
    return true;
}

// Lines of a file, ended by CR, LF or CR LF, in bounded pieces: a line keeps its first
// kMaxLineBytes bytes and the rest is skipped. Knows whether the line it gave was the file's last.
class LineReader {
public:
    explicit LineReader(QFile& file) : m_file(file) {}

    // Returns nothing only at the end of the file; an empty line comes back as an empty array. A
    // line may span several buffers, so the loop collects pieces until it meets an end mark or the
    // file ends.
    std::optional<QByteArray> Next() {
        QByteArray line;
        bool ended = false;
        while (!ended) {
            if (m_pos >= m_buffer.size() && !Fill())
                break;
            const char* data = m_buffer.constData();
            qsizetype i = m_pos;
            while (i < m_buffer.size() && data[i] != '\r' && data[i] != '\n')
                ++i;
            // Once the line has reached its limit nothing more is added, but the scan goes on to
            // the line's end, so that the next call starts at a real line.
            const qsizetype room = kMaxLineBytes - line.size();
            if (room > 0)
                line.append(data + m_pos, qMin(room, i - m_pos));
            // Notes that a line was begun, even one without characters. That tells an empty line
            // apart from the end of the file.
            m_got = true;
            if (i < m_buffer.size()) {
                ended = true;
                m_pos = i + 1;
                if (data[i] == '\r') {
                    // CR may be the last byte of the buffer with its LF first in the next one.
                    // Without this refill the LF would be taken for an extra empty line.
                    if (m_pos >= m_buffer.size())
                        Fill();
                    if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == '\n')
                        ++m_pos;
                }
            } else {
                m_pos = i;
            }
        }
        if (!m_got)
            return std::nullopt;
        m_got = false;
        return line;
    }

    // True when nothing follows the line given last.
    bool AtEnd() { return m_pos >= m_buffer.size() && !Fill(); }

private:
    bool Fill() {
        m_buffer = m_file.read(kBlock);
        m_pos = 0;
        return !m_buffer.isEmpty();
    }

    QFile& m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_got = false;
};

struct Attachment {
    QString name;
    QString sizeText;
};

bool IsDecimal(const QString& text) {
    // Eighteen digits reach at most 999999999999999999, which fits a qint64, so the later
    // conversion cannot overflow. Signs, blanks and non-ASCII digits are refused too.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// An attachment of a request, open for reading, and the size its line gives.
struct Source {
    std::unique_ptr<QFile> file;
    qint64 size = 0;
};

// Creates the request file, writes its tag lines and opens every attachment that exists; returns
// those attachments, whose bytes follow the lines.
std::vector<Source> BeginRequestFile(QFile& out, const QStringList& commandLines, const QStringList& attachments) {
    // Unbuffered, so that bytes counted as written have left this QFile and can be read through
    // another one while the writing goes on.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        FileFailure(QCoreApplication::translate("remote", "Nu pot crea %1: %2"), out);
    QByteArray text;
    for (const QString& line : commandLines)
        text += codepage::Encode1250(line) + "\r\n";
    std::vector<Source> sources;
    for (const QString& attachment : attachments) {
        const QFileInfo info(attachment);
        // A path that is not an existing file is passed over and gets no line, so the lines and
        // the returned sources stay in step.
        if (!info.isFile())
            continue;
        auto in = std::make_unique<QFile>(attachment);
        if (!in->open(QIODevice::ReadOnly))
            FileFailure(QCoreApplication::translate("remote", "Nu pot deschide %1: %2"), *in);
        // The size written in its line is the one copied, even if the file grows meanwhile.
        const qint64 size = in->size();
        // A file "Srv" of 5000 bytes gives "#ATTACH Srv : 5000". The bytes must later follow in
        // the order of these lines, which is the order of `sources`.
        text += "#ATTACH " + codepage::Encode1250(info.fileName()) + " : " + QByteArray::number(size) + "\r\n";
        sources.push_back({std::move(in), size});
    }
    text += "/END\r\n";
    if (out.write(text) != text.size())
        FileFailure(QCoreApplication::translate("remote", "Nu pot scrie %1: %2"), out);
    return sources;
}

} // namespace

void WriteRequestFile(const QString& path, const QStringList& commandLines, const QStringList& attachments,
                      const std::function<void()>& processEvents) {
    QFile out(path);
    // `out` stays open from the tag lines on, so each attachment lands right after what was
    // written before it. Events are processed between attachments, not within one.
    for (const Source& source : BeginRequestFile(out, commandLines, attachments)) {
        CopyBytes(*source.file, out, source.size);
        if (processEvents)
            processEvents();
    }
}

struct RequestFileWriter::Private {
    QFile out;
    std::vector<Source> sources;
    qint64 size = 0;
    std::mutex mutex;
    std::condition_variable moved;
    // Starts at the length of the tag lines and grows with each block; never more than `size`.
    qint64 written = 0; // bytes of the file in place, under `mutex`
    bool ended = false;
    bool cancelled = false;
    QString error;
    std::thread copier;

    // Body of the copier thread. An exception leaving a thread function would end the program, so
    // its text is kept in `error` and thrown again by Finish on the caller's thread.
    void Copy() {
        QString failure;
        try {
            for (const Source& source : sources)
                if (!CopyBytes(*source.file, out, source.size, [this](qint64 bytes) {
                        const std::lock_guard<std::mutex> lock(mutex);
                        written += bytes;
                        moved.notify_all();
                        // Cancel is noticed here, once per block, so it takes effect at the latest
                        // after the block in progress.
                        return !cancelled;
                    }))
                    break;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // The error and the end mark are set under one lock, so whoever wakes up sees both.
        // Without the final notify, a WaitFor asking for bytes that will not come would sleep on.
        const std::lock_guard<std::mutex> lock(mutex);
        error = failure;
        ended = true;
        moved.notify_all();
    }
};

RequestFileWriter::RequestFileWriter(const QString& path, const QStringList& commandLines,
                                     const QStringList& attachments)
    : d(std::make_unique<Private>()) {
    d->out.setFileName(path);
    d->sources = BeginRequestFile(d->out, commandLines, attachments);
    // The tag lines are on disk at this point, and the attachment sizes are fixed. The full size
    // is therefore known at once: 60 bytes of lines with files of 1000 and 2000 bytes make 3060.
    d->written = d->out.size();
    d->size = d->written;
    for (const Source& source : d->sources)
        d->size += source.size;
    if (d->sources.empty())
        d->ended = true;
    else
        d->copier = std::thread([p = d.get()] { p->Copy(); });
}

RequestFileWriter::~RequestFileWriter() {
    // Destroying a std::thread that is still joinable ends the program. After Finish this finds
    // nothing to join.
    Cancel();
}

qint64 RequestFileWriter::Size() const {
    return d->size;
}

bool RequestFileWriter::WaitFor(qint64 bytes) {
    std::unique_lock<std::mutex> lock(d->mutex);
    // Asking beyond the end counts as asking for the whole file. `ended` also wakes the wait, so a
    // failed or cancelled copy gives false instead of blocking for ever.
    d->moved.wait(lock, [&] { return d->written >= qMin(bytes, d->size) || d->ended; });
    return d->written >= qMin(bytes, d->size);
}

void RequestFileWriter::Finish() {
    if (d->copier.joinable())
        d->copier.join();
    // The thread is joined by now, so `out` and `error` can be used without the lock.
    d->out.close();
    if (!d->error.isEmpty())
        throw sc::Error(d->error);
}

void RequestFileWriter::Cancel() {
    {
        // The lock is held for the flag alone. Joining under it would deadlock, as the copier
        // takes the same mutex after every block.
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->cancelled = true;
    }
    if (d->copier.joinable())
        d->copier.join();
    d->out.close();
}

// Reduces a name to its last path part and returns "" when that part cannot serve as a file name;
// callers must test for this. "C:\data\a.zip" gives "a.zip".
QString PlainFileName(const QString& name) {
    // Both separators count, whatever the platform. With neither present the cut is -1 and the
    // whole name is kept.
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = TrimControl(name.mid(cut + 1));
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return {};
    for (const QChar c : last)
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"|?*").contains(c))
            return {};
    // Device names of Windows stay devices whatever their extension.
    const QString stem = last.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(stem))
        return {};
    // Covers COM0 to COM9 and LPT0 to LPT9: "com1.log" has the stem COM1 and is refused, while
    // "com10" has five characters and passes.
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
        stem.at(3) >= QLatin1Char('0') && stem.at(3) <= QLatin1Char('9'))
        return {};
    // Windows drops a dot or blank at the end of a name, so the file on disk would not bear the
    // name returned here.
    if (last.endsWith(QLatin1Char('.')) || last.endsWith(QLatin1Char(' ')))
        return {};
    return last;
}

QString RefusedLoginText(const ResponseTags& tags) {
    if (tags.waitMinutes > 0)
        return QCoreApplication::translate("remote", "Prea multe incercari; reincercati peste %1 minute")
            .arg(tags.waitMinutes);
    return QCoreApplication::translate("remote", "Parola este incorecta!");
}

// For callers content with losing the tags when reading throws; the overload below leaves those
// read so far in the caller's object.
ResponseTags ReadResponse(const QString& responseFile, const QString& tempFolder,
                          const std::function<void(const QString&)>& showMessage,
                          const std::function<void()>& processEvents) {
    ResponseTags tags;
    ReadResponse(responseFile, tempFolder, tags, showMessage, processEvents);
    return tags;
}

void ReadResponse(const QString& responseFile, const QString& tempFolder, ResponseTags& tags,
                  const std::function<void(const QString&)>& showMessage, const std::function<void()>& processEvents) {
    tags = ResponseTags();
    // The response file goes on every way out: it is a scratch file of this exchange.
    struct Remover {
        QString path;
        ~Remover() { QFile::remove(path); }
    } remover{responseFile};

    QFile in(responseFile);
    if (!in.open(QIODevice::ReadOnly))
        FileFailure(QCoreApplication::translate("remote", "Nu pot deschide %1: %2"), in);
    QList<Attachment> attachments;
    {
        LineReader lines(in);
        while (const std::optional<QByteArray> raw = lines.Next()) {
            if (lines.AtEnd())
                break; // the last line is never a tag
            const QString line = codepage::Decode1250(*raw);
            if (line.trimmed().toUpper() == QLatin1String("/END"))
                break;
            const qsizetype blank = line.indexOf(QLatin1Char(' '));
            const QString tag = (blank < 0 ? line : line.left(blank)).trimmed().toUpper();
            // For "#ATTACH Srv : 5000" the tag is "#ATTACH" and the value "Srv : 5000". A line
            // without a blank is all tag, with an empty value.
            const QString value = blank < 0 ? QString() : TrimControl(line.mid(blank + 1, kMaxValue));
            if (tag == QLatin1String("/PASS")) {
                if (value.toUpper() == QLatin1String("NO")) {
                    tags.passRefused = true;
                    // A refusal ends the reading at once: later tags and attachments are ignored,
                    // so a /WAIT counts only if it came before this line.
                    return;
                }
            } else if (tag == QLatin1String("/WAIT")) {
                bool ok = false;
                const int minutes = value.toInt(&ok);
                // A value that is no positive number still means a wait, so it becomes 1; zero
                // would make RefusedLoginText speak of a wrong password. Large values stop at
                // 100000.
                tags.waitMinutes = ok && minutes > 0 ? qMin(minutes, 100000) : 1;
            } else if (tag == QLatin1String("/CODCONF")) {
                tags.codConf = value == QLatin1String("NO") ? 1 : 0;
            } else if (tag == QLatin1String("/DATAIN")) {
                tags.hasDataIn = true;
                tags.dataIn = value;
            } else if (tag == QLatin1String("/STOCAT")) {
                tags.stored = value;
            } else if (tag == QLatin1String("/MSG_DLG")) {
                tags.messages << value;
                if (showMessage)
                    showMessage(value);
            } else if (tag == QLatin1String("#ATTACH")) {
                const qsizetype colon = value.indexOf(QLatin1Char(':'));
                // Split at the first colon: "Srv : 5000" gives "Srv" and "5000". Without a colon
                // the size stays empty and is rejected further down.
                attachments.append({(colon < 0 ? value : value.left(colon)).trimmed(),
                                    colon < 0 ? QString() : value.mid(colon + 1).trimmed()});
            }
        }
    }

    QList<qint64> sizes;
    QStringList names;
    qint64 sum = 0;
    // All entries are checked before anything is touched, so a faulty list leaves the temporary
    // folder as it was.
    for (const Attachment& attachment : attachments) {
        if (!IsDecimal(attachment.sizeText))
            throw sc::Error(QCoreApplication::translate("remote",
                                                        "Raspunsul serverului da pentru fisierul %1 o marime care "
                                                        "nu este un numar: %2")
                                .arg(attachment.name, attachment.sizeText));
        sizes.append(attachment.sizeText.toLongLong());
        names.append(PlainFileName(attachment.name));
        if (names.last().isEmpty() && sizes.last() > 0)
            throw sc::Error(QCoreApplication::translate("remote", "Raspunsul serverului numeste un fisier nepermis: %1")
                                .arg(attachment.name));
        sum += sizes.last();
        // Tested after each addition, not once at the end: the sum never passes the file's length
        // by more than one entry, so it cannot overflow.
        if (sum > in.size())
            throw sc::Error(QCoreApplication::translate(
                "remote", "Fisierele atasate raspunsului serverului depasesc lungimea lui."));
    }
    // An answer without attached bytes leaves the temporary folder alone, entries of size 0
    // included.
    if (sum <= 0)
        return;

    backup::EmptyFolder(tempFolder);
    // The attachments are the tail of the file, so their start is counted from the end. In a file
    // of 1000 bytes with sizes 300 and 200, the first begins at 500 and the second at 800.
    if (!in.seek(in.size() - sum))
        FileFailure(QCoreApplication::translate("remote", "Nu pot citi %1: %2"), in);
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        if (names[i].isEmpty())
            continue; // an empty entry: nothing to write
        QFile out(QDir(tempFolder).filePath(names[i]));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            FileFailure(QCoreApplication::translate("remote", "Nu pot crea %1: %2"), out);
        // Noted once the file is created and before its bytes arrive, so a copy that fails halfway
        // is listed as well.
        tags.written.append(out.fileName());
        // Reads on from where the previous attachment stopped, so the files must be written in the
        // order of their lines.
        CopyBytes(in, out, sizes[i]);
        out.close();
        if (processEvents)
            processEvents();
    }
}

} // namespace remote

#include "backup/Archive.h"

#include "backup/BlockCache.h"
#include "backup/DataFiles.h"
#include "backup/ParallelDeflate.h"
#include "core/Desktop.h"
#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/NativeFile.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace archive {

namespace {

constexpr qint64 kChunk = 64 * 1024;
// Inflated output is handed on (and unpacked files written) in pieces of this size.
constexpr qint64 kInflateChunk = 256 * 1024;
// Only for sources of unknown size: no file name of any system comes near this.
constexpr qint32 kMaxNameLengthUnsized = 64 * 1024;

QByteArray Int32Bytes(qint32 value) {
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    return QByteArray(bytes, 4);
}

// Frees a zlib stream on every path out of its scope.
struct InflateGuard {
    z_stream* z;
    ~InflateGuard() { inflateEnd(z); }
};
struct DeflateGuard {
    z_stream* z;
    ~DeflateGuard() { deflateEnd(z); }
};

bool IsDeviceName(const QString& name) {
    // Windows maps these to devices whatever the extension, and ignores trailing spaces before it.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    if (base == QLatin1String("CON") || base == QLatin1String("PRN") || base == QLatin1String("AUX") ||
        base == QLatin1String("NUL"))
        return true;
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const char16_t last = base.at(3).unicode();
        return (last >= u'0' && last <= u'9') || last == u'\u00B9' || last == u'\u00B2' || last == u'\u00B3';
    }
    return false;
}

} // namespace

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == u'\\' || u == u'/' || u == u':')
            return false;
    }
    // Windows drops trailing dots and spaces, so such a name would stand for another file.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    return !IsDeviceName(name);
}

bool CanHoldName(const QString& name) {
    return IsPlainFileName(name) && codepage::Decode1250(codepage::Encode1250(name)) == name;
}

Reader::Reader(QIODevice& source, qint64 bufferSize) : m_source(source) {
    m_buffer.resize(std::max<qint64>(1, bufferSize));
    if (!source.isSequential())
        m_sourceSize = source.size() - source.pos();
}

Reader::~Reader() = default;

bool Reader::Fail(const QString& reason) {
    m_reason = reason;
    return false;
}

// Refills the buffer when it is used up; false at the end of the source (or on a read error, with
// the reason set).
bool Reader::Fill() {
    if (m_pos < m_end)
        return true;
    const qint64 n = m_source.read(m_buffer.data(), m_buffer.size());
    if (n < 0)
        return Fail(QCoreApplication::translate("archive", "nu pot citi arhiva: %1").arg(sc::FileErrorText(m_source)));
    m_pos = 0;
    m_end = n;
    return n > 0;
}

bool Reader::ReadExact(char* out, qint64 length) {
    while (length > 0) {
        if (!Fill())
            return false;
        const qint64 take = std::min(length, m_end - m_pos);
        std::copy_n(m_buffer.constData() + m_pos, take, out);
        out += take;
        length -= take;
        m_pos += take;
        m_consumed += take;
    }
    return true;
}

bool Reader::ReadInt32(qint32* value, const char* what) {
    const qint64 at = m_consumed;
    char bytes[4];
    m_reason.clear();
    if (!ReadExact(bytes, 4)) {
        if (!m_reason.isEmpty())
            return false;
        //: %1 is the field that was being read (member count, name length, content size)
        return Fail(QCoreApplication::translate("archive", "%1 cut short at offset %2")
                        .arg(QCoreApplication::translate("archive", what), QString::number(at)));
    }
    *value = qFromLittleEndian<qint32>(bytes);
    return true;
}

bool Reader::ReadCount(qint32* count) {
    // A count of 0 or below announces no member: nothing more is read.
    return ReadInt32(count, QT_TRANSLATE_NOOP("archive", "member count"));
}

bool Reader::ReadMemberHeader(Member* member) {
    *member = Member();
    member->offset = m_consumed;
    qint32 length = 0;
    if (!ReadInt32(&length, QT_TRANSLATE_NOOP("archive", "name length")))
        return false;
    if (length <= 0)
        return Fail(QCoreApplication::translate("archive", "name length %1 at offset %2")
                        .arg(QString::number(length), QString::number(member->offset)));
    const qint64 left = m_sourceSize >= 0 ? m_sourceSize - m_consumed : qint64(kMaxNameLengthUnsized);
    if (length > left)
        return Fail(QCoreApplication::translate("archive", "name length %1 at offset %2 goes beyond the archive")
                        .arg(QString::number(length), QString::number(member->offset)));
    member->rawName.resize(length);
    m_reason.clear();
    if (!ReadExact(member->rawName.data(), length))
        return m_reason.isEmpty()
                   ? Fail(QCoreApplication::translate("archive", "name cut short at offset %1").arg(member->offset))
                   : false;
    member->name = codepage::Decode1250(member->rawName);
    if (member->rawName.contains('\0') || !IsPlainFileName(member->name))
        return Fail(
            QCoreApplication::translate("archive", "member name \"%1\" is not a plain file name").arg(member->name));
    if (!ReadInt32(&member->size, QT_TRANSLATE_NOOP("archive", "content size")))
        return false;
    if (member->size <= 0)
        return Fail(QCoreApplication::translate("archive", "content size %1 of %2")
                        .arg(QString::number(member->size), member->name));
    return true;
}

bool Reader::ReadContent(Member* member, const std::function<bool(const char*, qint64)>& sink) {
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK)
        return Fail(QCoreApplication::translate("archive", "zlib cannot start"));
    InflateGuard guard{&z};

    // On the heap: this runs on the window thread, whose stack is small on Windows. Kept from one
    // member to the next: archives of many small members would spend their time clearing it.
    if (m_output.empty())
        m_output.resize(size_t(kInflateChunk));
    char* const out = m_output.data();
    const qint64 start = m_consumed;
    qint64 total = 0;
    for (;;) {
        m_reason.clear();
        if (!Fill()) {
            if (!m_reason.isEmpty())
                return false;
            return Fail(QCoreApplication::translate("archive", "%1: the archive ends inside its compressed content")
                            .arg(member->name));
        }
        z.next_in = reinterpret_cast<Bytef*>(m_buffer.data() + m_pos);
        z.avail_in = uInt(m_end - m_pos);
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = uInt(kInflateChunk);
        const int ret = inflate(&z, Z_NO_FLUSH);
        const qint64 used = (m_end - m_pos) - z.avail_in;
        m_pos += used;
        m_consumed += used;
        const qint64 produced = kInflateChunk - z.avail_out;
        if (produced > 0) {
            if (total + produced > member->size) {
                // What fits is still handed on, so that a refused member leaves the same bytes
                // whatever the buffer sizes.
                if (total < member->size && !sink(out, member->size - total))
                    return false;
                return Fail(QCoreApplication::translate("archive", "%1: the stream gives more than the content size %2")
                                .arg(member->name, QString::number(member->size)));
            }
            if (!sink(out, produced))
                return false;
            total += produced;
        }
        if (ret == Z_STREAM_END)
            break;
        if (ret == Z_OK || ret == Z_BUF_ERROR)
            continue;
        if (ret == Z_NEED_DICT)
            return Fail(QCoreApplication::translate("archive", "%1: the stream asks for a preset dictionary")
                            .arg(member->name));
        return Fail(QCoreApplication::translate("archive", "%1: damaged stream (%2)")
                        .arg(member->name, z.msg ? QString::fromLatin1(z.msg) : QString::number(ret)));
    }
    if (total != member->size)
        return Fail(QCoreApplication::translate("archive", "%1: the stream ends after %2 of %3 bytes")
                        .arg(member->name, QString::number(total), QString::number(member->size)));
    member->compressedSize = m_consumed - start;
    return true;
}

ByteProgress::ByteProgress(Progress& progress, qint64 total)
    : m_progress(progress), m_total(std::max<qint64>(0, total)) {
    // Finer steps than this show nothing more on any bar and only cost repaints.
    constexpr qint64 kMaxSteps = 10000;
    m_unit = std::max<qint64>(1, (m_total + kMaxSteps - 1) / kMaxSteps);
    m_maximum = int((m_total + m_unit - 1) / m_unit);
    m_progress.SetMaximum(m_maximum);
    m_progress.SetPosition(0);
}

void ByteProgress::Add(qint64 bytes) {
    m_done += bytes;
    const int position = m_done >= m_total ? m_maximum : int(m_done / m_unit);
    if (position != m_shown) {
        m_shown = position;
        m_progress.SetPosition(position);
    }
}

void WriteArchive(const QString& folder, const QString& archivePath, Progress& progress, int threads,
                  BlockCache* cache) {
    QStringList files;
    if (backup::ListDataFiles(folder, &files))
        WriteArchiveFiles(files, archivePath, progress, threads, nullptr, cache);
}

namespace {

sc::Error Changed(const QString& path) {
    return sc::Error(QCoreApplication::translate("archive", "Fisierul %1 s-a schimbat in timpul salvarii").arg(path));
}

// One member's content as the compressors take it: up to `length` bytes, fewer only where the
// content ends; *end when nothing follows. A file still growing is waited for.
class MemberContent {
public:
    MemberContent(QFile& source, const QString& path, qsizetype index, qint64 size, bool complete,
                  GrowingFiles* growing, const std::function<void()>& idle)
        : m_source(source), m_path(path), m_index(index), m_size(size), m_complete(complete), m_growing(growing),
          m_idle(idle) {}

    qint64 Read(char* to, qint64 length, bool* end) {
        qint64 have = m_size;
        bool whole = m_complete;
        if (m_growing && !m_complete)
            have = m_growing->Wait(m_index, m_pos + length + 1, &whole, m_idle);
        const qint64 take = std::min(length, have - m_pos);
        for (qint64 got = 0; got < take;) {
            const qint64 n = m_source.read(to + got, take - got);
            if (n < 0)
                throw sc::Error(QCoreApplication::translate("archive", "Nu pot citi fisierul %1: %2")
                                    .arg(m_path, sc::FileErrorText(m_source)));
            if (n == 0)
                throw Changed(m_path);
            got += n;
        }
        if (m_growing)
            m_growing->Patch(m_index, m_pos, to, take);
        m_pos += take;
        *end = whole && m_pos == have;
        return take;
    }
    // The bytes given so far.
    qint64 Pos() const { return m_pos; }

private:
    QFile& m_source;
    const QString& m_path;
    const qsizetype m_index;
    const qint64 m_size;
    const bool m_complete;
    GrowingFiles* m_growing;
    const std::function<void()>& m_idle;
    qint64 m_pos = 0;
};

// Writes the archive member by member. A partial archive must never pass for a backup: unless
// the whole archive was written, the file is removed.
class ArchiveWriter {
public:
    ArchiveWriter(const QString& archivePath, Progress& progress, int threads, GrowingFiles* growing, BlockCache* cache)
        : m_archive(archivePath), m_archivePath(archivePath), m_progress(progress),
          m_threadCount(DeflateThreads(threads)), m_growing(growing), m_cache(cache) {
        if (!m_archive.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw sc::Error(QCoreApplication::translate("archive", "Nu pot crea arhiva %1: %2")
                                .arg(archivePath, sc::FileErrorText(m_archive)));
    }
    ~ArchiveWriter() {
        m_pool.reset(); // its threads end before the file goes
        if (m_cache)
            m_cache->Release();
        if (!m_done) {
            m_archive.close();
            m_archive.remove();
        }
    }

    qint32 Write(const QStringList& files);

private:
    sc::Error WriteError() const {
        return sc::Error(QCoreApplication::translate("archive", "Nu pot scrie arhiva %1: %2")
                             .arg(m_archivePath, sc::FileErrorText(m_archive)));
    }
    void Put(const char* data, qint64 length) {
        if (!sc::WriteAll(m_archive, data, length))
            throw WriteError();
    }
    void PutBytes(const QByteArray& bytes) { Put(bytes.constData(), bytes.size()); }
    void PutAt(qint64 at, qint32 value);
    bool WriteMember(const QString& path, qsizetype i);
    void DeflateBlocks(MemberContent& content, const QString& path);
    void DeflateWhole(MemberContent& content, const QString& path);

    QFile m_archive;
    const QString& m_archivePath;
    Progress& m_progress;
    const int m_threadCount;
    GrowingFiles* m_growing;
    BlockCache* m_cache;
    const std::function<void()> m_idle = [this] { m_progress.ProcessEvents(); };
    std::optional<ByteProgress> m_meter;
    std::vector<char> m_buffers;
    std::unique_ptr<ParallelDeflate> m_pool; // made for the first member that it serves
    bool m_done = false;
};

// Rewrites a field once its value is known, then goes on at the end.
void ArchiveWriter::PutAt(qint64 at, qint32 value) {
    const qint64 end = m_archive.pos();
    if (!m_archive.seek(at))
        throw WriteError();
    PutBytes(Int32Bytes(value));
    if (!m_archive.seek(end))
        throw WriteError();
}

qint32 ArchiveWriter::Write(const QStringList& files) {
    if (m_cache)
        m_cache->StartArchive();
    PutBytes(Int32Bytes(qint32(files.size())));
    qint64 total = 0;
    if (m_growing) {
        total = m_growing->Total();
    } else {
        for (const QString& file : files)
            total += QFileInfo(file).size();
    }
    m_meter.emplace(m_progress, total);
    m_buffers.resize(2 * kChunk);
    qint32 members = 0;
    for (qsizetype i = 0; i < files.size(); ++i)
        members += WriteMember(files.at(i), i) ? 1 : 0;
    if (members != files.size())
        PutAt(0, members);
    if (!m_archive.flush())
        throw WriteError();
    m_archive.close();
    if (m_archive.error() != QFileDevice::NoError)
        throw WriteError();
    m_done = true;
    return members;
}

// Name, size and compressed content of one file; false when the file gives no member.
bool ArchiveWriter::WriteMember(const QString& path, qsizetype i) {
    // The size of a complete file is the one written; the content must then deliver exactly
    // that much. A file still growing gets its size once it is complete.
    bool complete = true;
    const qint64 size = m_growing ? m_growing->Wait(i, kDeflateBlock + 1, &complete, m_idle) : QFileInfo(path).size();
    if (m_growing && complete && size == 0)
        return false; // emptied before its copy: no member, as a listing of the copy would find
    if (complete && (size <= 0 || size > std::numeric_limits<qint32>::max()))
        throw Changed(path);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw sc::Error(
            QCoreApplication::translate("archive", "Nu pot citi fisierul %1: %2").arg(path, sc::FileErrorText(source)));
    const QByteArray name = codepage::Encode1250(QFileInfo(path).fileName());
    PutBytes(Int32Bytes(qint32(name.size())));
    PutBytes(name);
    const qint64 sizeAt = m_archive.pos();
    PutBytes(Int32Bytes(qint32(complete ? size : 0)));

    MemberContent content(source, path, i, size, complete, m_growing, m_idle);
    // A member of more than one block is cut into blocks whatever the number of threads, so
    // that archives of the same data are the same on every station; one block's worth is one
    // stream in one piece, as zlib alone makes it (the pool would make the same bytes).
    if (!complete || size > kDeflateBlock) {
        DeflateBlocks(content, path);
        if (!complete) {
            if (content.Pos() > std::numeric_limits<qint32>::max())
                throw Changed(path);
            PutAt(sizeAt, qint32(content.Pos()));
        }
    } else {
        DeflateWhole(content, path);
    }
    return true;
}

void ArchiveWriter::DeflateBlocks(MemberContent& content, const QString& path) {
    if (!m_pool)
        m_pool = std::make_unique<ParallelDeflate>(m_threadCount);
    const bool ok = m_pool->Compress([&](char* to, qint64 length, bool* end) { return content.Read(to, length, end); },
                                     [&](const char* data, qint64 length, qint64 contentBytes, const BlockMade* block) {
                                         if (block && m_cache)
                                             m_cache->Add(*block, m_archive.pos());
                                         Put(data, length);
                                         m_meter->Add(contentBytes);
                                     },
                                     m_idle, m_cache);
    if (!ok)
        throw sc::Error(QCoreApplication::translate("archive", "zlib a esuat la %1").arg(path));
}

void ArchiveWriter::DeflateWhole(MemberContent& content, const QString& path) {
    char* const in = m_buffers.data();
    char* const out = in + kChunk;
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw sc::Error(QCoreApplication::translate("archive", "zlib nu poate porni"));
    DeflateGuard guard{&z};
    bool end = false;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        if (z.avail_in == 0 && !end) {
            const qint64 n = content.Read(in, kChunk, &end);
            m_meter->Add(n);
            z.next_in = reinterpret_cast<Bytef*>(in);
            z.avail_in = uInt(n);
            m_idle();
        }
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = uInt(kChunk);
        ret = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
        if (ret == Z_STREAM_ERROR)
            throw sc::Error(QCoreApplication::translate("archive", "zlib a esuat la %1").arg(path));
        Put(out, kChunk - z.avail_out);
    }
}

} // namespace

qint32 WriteArchiveFiles(const QStringList& files, const QString& archivePath, Progress& progress, int threads,
                         GrowingFiles* growing, BlockCache* cache) {
    return ArchiveWriter(archivePath, progress, threads, growing, cache).Write(files);
}

namespace {

bool SetReason(QString* reason, const QString& text) {
    if (reason)
        *reason = text;
    return false;
}

// Keeps the reason of a failed write in the target folder apart from the archive's faults.
QString WriteFailed(UnpackCounts* counts, const QString& text) {
    if (counts)
        counts->writeError = text;
    return text;
}

// The entries of the target folder by name ignoring case, listed once and kept up to date with
// the files the unpacking creates, so that each member costs one look-up rather than a listing
// of the whole folder. Matches as filenames::Resolve does: an exact name wins, otherwise the
// first entry of the listing that equals the name ignoring case.
class TargetNames {
public:
    explicit TargetNames(const QString& folder) : m_folder(folder) {
        const QStringList entries =
            QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries)
            Add(entry);
    }

    QString Resolve(const QString& name) const {
        if (m_exact.contains(name))
            return m_folder + QLatin1Char('/') + name;
        const auto it = m_folded.constFind(name.toCaseFolded());
        return m_folder + QLatin1Char('/') + (it != m_folded.cend() ? it.value() : name);
    }

    void Add(const QString& name) {
        m_exact.insert(name);
        const QString key = name.toCaseFolded();
        if (!m_folded.contains(key))
            m_folded.insert(key, name);
    }

private:
    QString m_folder;
    QSet<QString> m_exact;
    QHash<QString, QString> m_folded;
};

// The names of the members read so far, ignoring case: the data folder holds one file per name
// ignoring case, so a second member of the same name would silently replace the first.
class MemberNames {
public:
    bool Add(const Member& member, Reader* reader) {
        const QString key = member.name.toCaseFolded();
        const auto it = m_names.constFind(key);
        if (it != m_names.cend())
            return reader->Fail(
                QCoreApplication::translate("archive", "%1 has the name of the earlier member %2 (letter case aside)")
                    .arg(member.name, it.value()));
        m_names.insert(key, member.name);
        return true;
    }

private:
    QHash<QString, QString> m_names;
};

// Writes the inflated pieces of a large member on a thread of its own, so that inflating one
// piece and writing the one before overlap. Holds a few pieces at most.
class WriteBehind {
public:
    WriteBehind() : m_thread([this] { Run(); }) {
        for (auto& piece : m_pieces) {
            piece.data.resize(size_t(kInflateChunk));
            m_free.push_back(&piece);
        }
    }
    ~WriteBehind() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // The pieces that follow go to `out`, which this thread leaves alone until Finish.
    void Start(QFile& out) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_out = &out;
        m_error.clear();
    }
    // Hands a piece on (at most kInflateChunk bytes); false once a write has failed.
    bool Put(const char* data, qint64 length) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_free.empty() || !m_error.isEmpty(); });
        if (!m_error.isEmpty())
            return false;
        Piece* piece = m_free.back();
        m_free.pop_back();
        lock.unlock();
        std::copy_n(data, length, piece->data.data());
        piece->length = length;
        lock.lock();
        m_full.push_back(piece);
        m_changed.notify_all();
        return true;
    }
    // Waits until every piece handed on is written; returns the reason of the first write that
    // failed, or "".
    QString Finish() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_full.empty() && !m_writing; });
        m_out = nullptr;
        return m_error;
    }

private:
    struct Piece {
        std::vector<char> data;
        qint64 length = 0;
    };

    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || !m_full.empty(); });
            if (m_stop)
                return;
            Piece* piece = m_full.front();
            m_full.pop_front();
            m_writing = true;
            QFile* out = m_out;
            const bool skip = !m_error.isEmpty(); // after a failure nothing more is written
            lock.unlock();
            QString error;
            if (!skip && !sc::WriteAll(*out, piece->data.data(), piece->length))
                error = sc::FileErrorText(*out);
            lock.lock();
            if (!error.isEmpty())
                m_error = error;
            m_writing = false;
            m_free.push_back(piece);
            m_changed.notify_all();
        }
    }

    Piece m_pieces[4];
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece*> m_full;
    std::vector<Piece*> m_free;
    QFile* m_out = nullptr;
    QString m_error;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Flushes unpacked files to the disk on a thread of its own, one after the other, while the
// unpacking goes on. A file asked for again while it waits is flushed once.
class FlushBehind {
public:
    FlushBehind() : m_thread([this] { Run(); }) {}
    ~FlushBehind() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    FlushBehind(const FlushBehind&) = delete;
    FlushBehind& operator=(const FlushBehind&) = delete;

    void Flush(const QString& path) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (std::find(m_waiting.begin(), m_waiting.end(), path) != m_waiting.end())
                return;
            m_waiting.push_back(path);
        }
        m_changed.notify_all();
    }
    // Waits until every file asked for has been flushed.
    void Finish() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waiting.empty() && !m_flushing; });
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stop || !m_waiting.empty(); });
            if (m_stop)
                return;
            const QString path = m_waiting.front();
            m_waiting.pop_front();
            m_flushing = true;
            lock.unlock();
            sc::NativeFile file;
            if (file.Open(path, sc::NativeFile::ReadWrite))
                file.Sync();
            lock.lock();
            m_flushing = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QString> m_waiting;
    bool m_flushing = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

bool UnpackArchive(const QString& archivePath, const QString& targetFolder, Progress& progress, QString* reason,
                   qint64 readBufferSize, qint64 flushAhead, UnpackCounts* counts) {
    if (counts)
        *counts = UnpackCounts();
    const QFileInfo targetInfo(targetFolder);
    if (!targetInfo.isDir())
        return SetReason(
            reason, QCoreApplication::translate("archive", "the target folder %1 does not exist").arg(targetFolder));
    const QString target = targetInfo.canonicalFilePath();

    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return SetReason(
            reason,
            QCoreApplication::translate("archive", "nu pot deschide %1: %2").arg(archivePath, sc::FileErrorText(file)));
    Reader reader(file, readBufferSize);
    qint32 count = 0;
    if (!reader.ReadCount(&count))
        return SetReason(reason, reader.Reason());
    TargetNames names(target);
    MemberNames members;
    std::unique_ptr<FlushBehind> flusher;
    if (flushAhead > 0)
        flusher = std::make_unique<FlushBehind>();
    std::unique_ptr<WriteBehind> writer; // made for the first large member
    // The bar counts the archive's bytes, so that it moves during a large member too; scaled down
    // when the size does not fit the bar.
    const qint64 archiveSize = file.size();
    int shift = 0;
    while ((archiveSize >> shift) > std::numeric_limits<int>::max())
        ++shift;
    progress.SetMaximum(int(std::max<qint64>(1, archiveSize >> shift)));
    auto advance = [&] {
        progress.SetPosition(int(file.pos() >> shift));
        progress.ProcessEvents();
    };

    //: the member's number in the archive and the count of members, before the fault
    const QString whereText = QCoreApplication::translate("archive", "member %1 of %2: ");
    for (qint32 k = 1; k <= count; ++k) {
        advance();
        const QString where = whereText.arg(QString::number(k), QString::number(count));
        Member member;
        if (!reader.ReadMemberHeader(&member))
            return SetReason(reason, where + reader.Reason());
        if (!members.Add(member, &reader))
            return SetReason(reason, where + reader.Reason());

        // One file per name ignoring case, as in the data folder; never through a link or onto a
        // folder that happens to lie in the target.
        const QString path = names.Resolve(member.name);
        const QFileInfo info(path);
        if (info.isSymLink() || (info.exists() && !info.isFile()) || info.absolutePath() != target)
            return SetReason(reason, where + QCoreApplication::translate(
                                                 "archive", "%1 is taken by something else in the target folder")
                                                 .arg(member.name));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return SetReason(
                reason, where + WriteFailed(counts, QCoreApplication::translate("archive", "nu pot crea %1: %2")
                                                        .arg(QDir::toNativeSeparators(path), sc::FileErrorText(out))));
        names.Add(QFileInfo(path).fileName());
        // A large member is written behind the inflating; a small one is not worth the handing on.
        const bool behind = member.size > 2 * kInflateChunk;
        if (behind) {
            if (!writer)
                writer = std::make_unique<WriteBehind>();
            writer->Start(out);
        }
        qint64 handed = 0;
        bool ok = reader.ReadContent(&member, [&](const char* data, qint64 length) {
            if (behind ? !writer->Put(data, length) : !sc::WriteAll(out, data, length))
                return reader.Fail(
                    WriteFailed(counts, QCoreApplication::translate("archive", "nu pot scrie %1: %2")
                                            .arg(QDir::toNativeSeparators(path), sc::FileErrorText(out))));
            // What is written of a large member so far goes to the disk while the rest inflates.
            if (flusher && (handed + length) / flushAhead != handed / flushAhead)
                flusher->Flush(path);
            handed += length;
            advance();
            return true;
        });
        if (behind) {
            // Everything handed on is written, also when the member was refused, so that a refused
            // member leaves the same bytes either way.
            const QString error = writer->Finish();
            if (!error.isEmpty())
                ok = reader.Fail(WriteFailed(counts, QCoreApplication::translate("archive", "nu pot scrie %1: %2")
                                                         .arg(QDir::toNativeSeparators(path), error)));
        }
        if (!ok)
            return SetReason(reason, where + reader.Reason());
        out.close();
        if (out.error() != QFileDevice::NoError)
            return SetReason(
                reason, where + WriteFailed(counts, QCoreApplication::translate("archive", "nu pot scrie %1: %2")
                                                        .arg(QDir::toNativeSeparators(path), sc::FileErrorText(out))));
        if (flusher)
            flusher->Flush(path);
        if (counts) {
            ++counts->members;
            counts->bytes += member.size;
        }
    }
    if (flusher)
        flusher->Finish();
    advance();
    return true;
}

bool VerifyArchive(const QString& archivePath, const std::function<void(const Member&)>& onMember, QString* reason,
                   qint64 readBufferSize) {
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return SetReason(
            reason,
            QCoreApplication::translate("archive", "nu pot deschide %1: %2").arg(archivePath, sc::FileErrorText(file)));
    Reader reader(file, readBufferSize);
    qint32 count = 0;
    if (!reader.ReadCount(&count))
        return SetReason(reason, reader.Reason());
    MemberNames members;
    for (qint32 k = 1; k <= count; ++k) {
        Member member;
        if (!reader.ReadMemberHeader(&member) || !members.Add(member, &reader) ||
            !reader.ReadContent(&member, [](const char*, qint64) { return true; }))
            return SetReason(reason, QCoreApplication::translate("archive", "member %1 of %2: %3")
                                         .arg(QString::number(k), QString::number(count), reader.Reason()));
        if (onMember)
            onMember(member);
    }
    return true;
}

} // namespace archive

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

class Progress;
class QIODevice;

namespace archive {
class BlockCache;
}

// The backup archive (".scf"). All integers are 32-bit signed little-endian:
//
//   0   4  member count
//   4   .. members, one after the other; nothing follows the last one
//
// member (L = name length):
//   0      4  L
//   4      L  name, code page 1250, no folder part, no terminator
//   4+L    4  content size before compression (> 0)
//   8+L    .. one zlib stream (level 9, window 15, memory level 8, default strategy); its length is
//             stored nowhere: the next member starts right after the stream's Adler-32 check
namespace archive {

// Read buffer of the reader in normal use; tests pass other sizes to move buffer boundaries. Large,
// so that verify and unpack cost few system calls.
constexpr qint64 kReadBufferSize = 256 * 1024;

// Whether `name` may become a file directly inside a target folder on any system: not empty, no
// "\", "/", ":", NUL or other control character, not "." or "..", and not a device name of
// Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension).
bool IsPlainFileName(const QString& name);
// Whether an archive can hold a file of that name so that unpacking gives the same name back: a
// plain file name whose every character exists in code page 1250 (member names are stored in
// it). Other files are left out like files that cannot be copied, rather than archived under a
// changed name that could fall together with another file's or never unpack.
bool CanHoldName(const QString& name);

struct Member {
    QByteArray rawName; // as stored
    QString name;       // decoded from code page 1250
    qint32 size = 0;    // content size
    qint64 offset = 0;  // of the member's first byte in the archive
    qint64 compressedSize = 0;
};

// Walks an archive member by member, inflating each stream. Consumes its source sequentially; input
// left over after a stream's end belongs to the next member.
class Reader {
public:
    explicit Reader(QIODevice& source, qint64 bufferSize = kReadBufferSize);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Each returns false on a fault, with Reason() set.
    bool ReadCount(qint32* count);
    bool ReadMemberHeader(Member* member);
    // Inflates the member's stream to its end, handing every piece of output to sink (which returns
    // false to stop, after setting its own reason with Fail). Fails unless exactly member->size bytes
    // came out; sets member->compressedSize.
    bool ReadContent(Member* member, const std::function<bool(const char*, qint64)>& sink);

    bool Fail(const QString& reason);
    const QString& Reason() const { return m_reason; }

private:
    bool Fill();
    bool ReadExact(char* out, qint64 length);
    bool ReadInt32(qint32* value, const char* what);

    QIODevice& m_source;
    QByteArray m_buffer;
    std::vector<char> m_output; // inflated bytes, handed to the sink
    qint64 m_pos = 0;           // next unread byte of m_buffer
    qint64 m_end = 0;           // end of valid bytes of m_buffer
    qint64 m_consumed = 0;      // archive offset of m_buffer[m_pos]
    qint64 m_sourceSize = -1;
    QString m_reason;
};

// Moves a progress bar through the bytes of a job of known size, so that it moves also while
// one large file is copied or compressed. The bar's range is an int: large totals count in
// larger units.
class ByteProgress {
public:
    ByteProgress(Progress& progress, qint64 total); // sets the maximum, position 0
    void Add(qint64 bytes);

private:
    Progress& m_progress;
    qint64 m_total;
    qint64 m_unit = 1;
    qint64 m_done = 0;
    int m_maximum = 0;
    int m_shown = 0;
};

// Writes every file that ListDataFiles lists in `folder` to `archivePath` (created or truncated),
// in ascending order of name ignoring case. Does nothing when there is no such file. The progress
// bar counts the bytes compressed. A member larger than one block is cut into blocks (see
// ParallelDeflate) compressed by `threads` threads (0: as many as the machine has cores, see
// DeflateThreads); the archive is the same whatever the number of threads. A member of one block
// or less is the stream zlib makes in one piece. Throws sc::Error on failure, after deleting the
// partial archive. With `cache` the blocks it holds from an earlier archive are taken from there,
// and the blocks made are told to it; the archive is the same.
void WriteArchive(const QString& folder, const QString& archivePath, Progress& progress, int threads = 0,
                  BlockCache* cache = nullptr);

// Files that another thread is still writing while the archive is made of them (the copy of the
// data folder), so that the copy and the compression overlap.
class GrowingFiles {
public:
    virtual ~GrowingFiles() = default;
    // The bytes the files are expected to hold together, for the progress bar.
    virtual qint64 Total() const = 0;
    // Waits, running `idle`, until file `index` holds at least `bytes` bytes or is complete;
    // returns how many it holds and sets *complete. Throws sc::Error when its writing failed.
    virtual qint64 Wait(qsizetype index, qint64 bytes, bool* complete, const std::function<void()>& idle) = 0;
    // May change the `length` bytes read at `offset` of file `index` before they are archived.
    virtual void Patch(qsizetype index, qint64 offset, char* data, qint64 length) = 0;
};

// WriteArchive of the given files (full paths, in this order), also when `growing` says they are
// still being written: then a file found empty once complete is left out, and a member's size and
// the member count are written once known. Returns the number of members written.
qint32 WriteArchiveFiles(const QStringList& files, const QString& archivePath, Progress& progress, int threads,
                         GrowingFiles* growing = nullptr, BlockCache* cache = nullptr);

// How much of a member the restore lets the disk write while the rest is inflated.
constexpr qint64 kFlushAhead = 32 * 1024 * 1024;

// What an unpacking wrote: the members and the bytes of their content.
struct UnpackCounts {
    qint32 members = 0;
    qint64 bytes = 0;
    // When a file of the target folder could not be created or written (a full disk), why, in
    // Romanian with the system's reason; "" when the archive itself was refused.
    QString writeError;
};

// Unpacks every member into a file of its name in `targetFolder`, which must exist. Returns true
// when the whole archive was unpacked; on a fault it stops at once and returns false with *reason
// set. Files already written stay in the target folder (the caller discards it); nothing is ever
// written outside it. A member count of 0 or below unpacks nothing and succeeds. Two members whose
// names differ only in letter case are refused, as is a member whose file in the target folder
// would be a link or a folder (a file already there under its name ignoring case is replaced).
// With `flushAhead` > 0 a thread of its own flushes each file to the disk once it is complete,
// and a large one also after every `flushAhead` bytes on the way, while the unpacking goes on, so
// that the caller's own sync of the files finds little left to write. Those flushes only start
// the disk's work early: their failures are left to the caller's sync.
bool UnpackArchive(const QString& archivePath, const QString& targetFolder, Progress& progress,
                   QString* reason = nullptr, qint64 readBufferSize = kReadBufferSize, qint64 flushAhead = 0,
                   UnpackCounts* counts = nullptr);

// Reads every member without writing anything; calls `onMember` after each member was read whole.
// Returns false with *reason set at the first fault, the faults of UnpackArchive included.
bool VerifyArchive(const QString& archivePath, const std::function<void(const Member&)>& onMember,
                   QString* reason = nullptr, qint64 readBufferSize = kReadBufferSize);

} // namespace archive

using archive::UnpackArchive;
using archive::WriteArchive;

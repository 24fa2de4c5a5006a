/*
 * Gives one file interface over two sets of system calls, Windows handles first and POSIX
 * descriptors after; only the destructor, the moves, Lock and SyncFile are shared. An object owns
 * at most one open file, and Open and move assignment close the old one first. Reads, writes and
 * locks carry their own offsets, so callers have no file position to keep. To replace a file
 * durably, call SyncFile on the new content, then ReplaceFile or RenameNoReplace, then SyncFolder
 * on the folder that holds it.
 */
#include "platform/base/NativeFile.h"

#include "platform/base/SystemError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sc {

NativeFile::~NativeFile() {
    Close();
}

// The member initializers have already set the closed state when the assignment runs, so its Close
// finds nothing to release.
NativeFile::NativeFile(NativeFile&& other) noexcept {
    *this = std::move(other);
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    // Without this test a self-move would close the very file it is about to take over.
    if (this != &other) {
        Close();
#ifdef Q_OS_WIN
        m_handle = other.m_handle;
        // The source is left closed; otherwise its destructor would close the handle that now
        // belongs to this object.
        other.m_handle = nullptr;
#else
        m_fd = other.m_fd;
        other.m_fd = -1;
#endif
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

// Polls TryLock, pausing 1, 2, 4, 8, 16 and then 20 ms between attempts. The attempt comes before
// the deadline test, so a timeout of 0 still tries once; with -1 the deadline does not expire.
// TryLock does not tell why it failed, so a lock refused for another reason than a rival holder is
// retried until the timeout too. The last pause is not cut to the time left, so the wait can
// overrun slightly.
bool NativeFile::Lock(qint64 start, qint64 length, bool exclusive, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    int pause = 1;
    for (;;) {
        if (TryLock(start, length, exclusive))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pause);
        pause = qMin(pause * 2, 20);
    }
}

#ifdef Q_OS_WIN

// Call it directly after the failed system call: a later call may overwrite the code it reads.
void NativeFile::SetError(const QString& what) {
    m_error = what + QStringLiteral(": ") + sc::LastSystemErrorText();
}

bool NativeFile::Open(const QString& path, OpenMode mode) {
    Close();
    m_path = path;
    DWORD access = mode == ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // OPEN_ALWAYS creates a missing file but keeps the content of an existing one, CREATE_ALWAYS
    // empties it, and OPEN_EXISTING fails when there is none.
    DWORD disposition = mode == OpenOrCreate ? OPEN_ALWAYS : mode == CreateTruncate ? CREATE_ALWAYS : OPEN_EXISTING;
    // Sharing everything lets other handles read, write, rename or delete the file while it is
    // open here, so keeping users apart is left to the byte-range locks.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open yields INVALID_HANDLE_VALUE, not null. It must not reach m_handle, where any
    // value but null counts as open.
    if (h == INVALID_HANDLE_VALUE) {
        SetError(path);
        return false;
    }
    m_handle = h;
    return true;
}

NativeFile::Opened NativeFile::OpenRegular(const QString& path, OpenMode mode) {
    const DWORD attributes =
        GetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    // INVALID_FILE_ATTRIBUTES has all bits set, the folder bit too. Without the first test a
    // missing file would be reported as a folder instead of going on to Open, which may create it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        m_path = path;
        m_error = path + QStringLiteral(": not a regular file");
        return Opened::NotRegular;
    }
    if (!Open(path, mode))
        return Opened::Failed;
    // Pipes and character devices (CON, NUL, COM1) open like files; only disk files are kept.
    if (GetFileType(m_handle) != FILE_TYPE_DISK) {
        Close();
        m_error = path + QStringLiteral(": not a regular file");
        return Opened::NotRegular;
    }
    return Opened::Yes;
}

void NativeFile::Close() {
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}

bool NativeFile::IsOpen() const {
    return m_handle != nullptr;
}

qint64 NativeFile::Size() const {
    LARGE_INTEGER size;
    if (!m_handle || !GetFileSizeEx(m_handle, &size))
        return -1;
    return size.QuadPart;
}

qint64 NativeFile::ReadAt(qint64 offset, void* buffer, qint64 length) const {
    qint64 done = 0;
    while (done < length) {
        OVERLAPPED ov = {};
        // The 64-bit position travels in two halves: offset 0x140000000 (5 GiB) gives Offset
        // 0x40000000 and OffsetHigh 1.
        ov.Offset = DWORD(quint64(offset + done) & 0xFFFFFFFFu);
        ov.OffsetHigh = DWORD(quint64(offset + done) >> 32);
        // ReadFile takes a 32-bit count, so large requests go in pieces of at most 1 GiB; 2.5 GiB
        // takes at least three calls.
        DWORD chunk = DWORD(qMin<qint64>(length - done, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(m_handle, static_cast<char*>(buffer) + done, chunk, &got, &ov)) {
            // A positioned read at or past the end fails with this code instead of returning 0
            // bytes. It is no error here: the bytes gathered so far are the result.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool NativeFile::WriteAt(qint64 offset, const void* buffer, qint64 length) {
    qint64 done = 0;
    while (done < length) {
        OVERLAPPED ov = {};
        ov.Offset = DWORD(quint64(offset + done) & 0xFFFFFFFFu);
        ov.OffsetHigh = DWORD(quint64(offset + done) >> 32);
        DWORD chunk = DWORD(qMin<qint64>(length - done, 1 << 30));
        DWORD put = 0;
        // A write that reports success but puts 0 bytes counts as a failure, since the loop would
        // otherwise never advance.
        if (!WriteFile(m_handle, static_cast<const char*>(buffer) + done, chunk, &put, &ov) || put == 0) {
            SetError(m_path);
            return false;
        }
        done += put;
    }
    return true;
}

bool NativeFile::Resize(qint64 size) {
    LARGE_INTEGER pos;
    pos.QuadPart = size;
    // SetEndOfFile cuts or extends at the handle's file pointer, so the pointer must be moved
    // first. That disturbs nothing else here, as ReadAt and WriteAt pass their own offsets.
    if (!SetFilePointerEx(m_handle, pos, nullptr, FILE_BEGIN) || !SetEndOfFile(m_handle)) {
        SetError(m_path);
        return false;
    }
    return true;
}

bool NativeFile::Sync() {
    return FlushFileBuffers(m_handle) != 0;
}

// A closed file, or one whose information cannot be read, gives an id with valid false, which
// compares unequal to every id, itself included.
FileId NativeFile::Id() const {
    FileId id;
    BY_HANDLE_FILE_INFORMATION info;
    if (m_handle && GetFileInformationByHandle(m_handle, &info)) {
        id.volume = info.dwVolumeSerialNumber;
        id.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        id.valid = true;
    }
    return id;
}

bool NativeFile::TryLock(qint64 start, qint64 length, bool exclusive) {
    OVERLAPPED ov = {};
    ov.Offset = DWORD(quint64(start) & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(quint64(start) >> 32);
    // Without LOCKFILE_FAIL_IMMEDIATELY the call would block until the range is free, and the
    // timeout in Lock would have no effect. Without the exclusive flag the lock is a shared one.
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(m_handle, flags, 0, DWORD(quint64(length) & 0xFFFFFFFFu), DWORD(quint64(length) >> 32), &ov) != 0;
}

// The range must be exactly one that was locked: Windows does not release part of a locked range
// or two ranges at once.
void NativeFile::Unlock(qint64 start, qint64 length) {
    OVERLAPPED ov = {};
    ov.Offset = DWORD(quint64(start) & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(quint64(start) >> 32);
    UnlockFileEx(m_handle, 0, DWORD(quint64(length) & 0xFFFFFFFFu), DWORD(quint64(length) >> 32), &ov);
}

FileId FileIdOfPath(const QString& path) {
    NativeFile f;
    if (!f.Open(path, NativeFile::ReadOnly))
        return {};
    return f.Id();
}

bool ReplaceFile(const QString& from, const QString& to, QString* error) {
    // MOVEFILE_COPY_ALLOWED is left out on purpose of the one-step promise: a move to another
    // volume fails instead of turning into a copy and a delete.
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = to + QStringLiteral(": ") + sc::LastSystemErrorText();
    return false;
}

bool RenameNoReplace(const QString& from, const QString& to, QString* error) {
    // Without MOVEFILE_REPLACE_EXISTING the system itself refuses a taken name, so no separate
    // check, with a gap after it, is needed.
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = to + QStringLiteral(": ") + sc::LastSystemErrorText();
    return false;
}

// Both renames above already ask for MOVEFILE_WRITE_THROUGH.
void SyncFolder(const QString&) {}

#else // POSIX

void NativeFile::SetError(const QString& what) {
    m_error = what + QStringLiteral(": ") + sc::LastSystemErrorText();
}

bool NativeFile::Open(const QString& path, OpenMode mode) {
    Close();
    m_path = path;
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts, which
    // would hold the file and its locks open.
    int flags = O_CLOEXEC;
    switch (mode) {
    case ReadOnly:
        flags |= O_RDONLY;
        break;
    case ReadWrite:
        flags |= O_RDWR;
        break;
    case OpenOrCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    case CreateTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    int fd;
    // A signal can interrupt the open before it completes; that is no failure of the file, so the
    // call is repeated.
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetError(path);
        return false;
    }
    m_fd = fd;
    return true;
}

// Checks twice: stat on the path before opening, then fstat on the descriptor.
NativeFile::Opened NativeFile::OpenRegular(const QString& path, OpenMode mode) {
    Close();
    const QByteArray name = QFile::encodeName(path);
    const auto notRegular = [&] {
        Close();
        m_path = path;
        m_error = path + QStringLiteral(": not a regular file");
        return Opened::NotRegular;
    };
    // Looking first spares devices the side effects of an open.
    struct stat st;
    // A failed stat is passed over, so a missing file can still be created by Open, or its reason
    // reported by the open below.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return notRegular();
    if (mode == ReadOnly) {
        // A pipe put in the file's place since the look would hold a plain open for reading until
        // a writer came; O_NONBLOCK returns at once.
        int fd;
        do {
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        } while (fd < 0 && errno == EINTR);
        m_path = path;
        if (fd < 0) {
            SetError(path);
            return Opened::Failed;
        }
        m_fd = fd;
    } else if (!Open(path, mode)) { // an open for reading and writing is its own writer: it never waits
        return Opened::Failed;
    }
    // The path may have come to name something else since the stat, so the verdict rests on the
    // descriptor. Once it is a regular file, O_NONBLOCK is cleared to leave the same state as a
    // plain Open.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return notRegular();
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    return Opened::Yes;
}

void NativeFile::Close() {
    // Descriptor 0 is a valid one, hence -1 for closed.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool NativeFile::IsOpen() const {
    return m_fd >= 0;
}

qint64 NativeFile::Size() const {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

qint64 NativeFile::ReadAt(qint64 offset, void* buffer, qint64 length) const {
    qint64 done = 0;
    while (done < length) {
        ssize_t got = ::pread(m_fd, static_cast<char*>(buffer) + done, size_t(length - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // ReadAt is const and may run on several threads of one file at once (parallel
            // decoding); the error text is the only state it touches, so its write is serialized.
            // Callers read ErrorString() after their readers have finished.
            const QString text = m_path + QStringLiteral(": ") + sc::LastSystemErrorText();
            // The mutex is one for all NativeFile objects. The text is built before taking it, so
            // errno is read while still fresh and only the assignment is serialized.
            static std::mutex errorWrite;
            const std::lock_guard<std::mutex> hold(errorWrite);
            m_error = text;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool NativeFile::WriteAt(qint64 offset, const void* buffer, qint64 length) {
    qint64 done = 0;
    while (done < length) {
        ssize_t put =
            ::pwrite(m_fd, static_cast<const char*>(buffer) + done, size_t(length - done), off_t(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            SetError(m_path);
            return false;
        }
        if (put == 0) {
            // A write of 0 bytes sets no errno, so one is supplied for SetError, which then
            // reports a full disk. Going on would loop forever.
            errno = ENOSPC;
            SetError(m_path);
            return false;
        }
        done += put;
    }
    return true;
}

bool NativeFile::Resize(qint64 size) {
    if (::ftruncate(m_fd, off_t(size)) != 0) {
        SetError(m_path);
        return false;
    }
    return true;
}

bool NativeFile::Sync() {
    return ::fsync(m_fd) == 0;
}

FileId NativeFile::Id() const {
    FileId id;
    struct stat st;
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) {
        id.volume = quint64(st.st_dev);
        id.index = quint64(st.st_ino);
        id.valid = true;
    }
    return id;
}

// Open file description locks belong to the open file, not to the process: closing another
// descriptor of the same file does not drop them, and two opens in one process exclude each
// other as two stations do. Older kernels fall back to classic POSIX record locks.
bool NativeFile::TryLock(qint64 start, qint64 length, bool exclusive) {
    struct flock fl;
    // Open file description locks require l_pid to be 0. Left unset, the call could fail with
    // EINVAL and be mistaken for an old kernel.
    std::memset(&fl, 0, sizeof fl);
    // An exclusive lock needs a descriptor open for writing; on a ReadOnly file the request fails.
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
#ifdef F_OFD_SETLK
    if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
        return true;
    // EINVAL means the kernel does not know the command, and only then is the classic lock tried.
    // Other codes, such as EAGAIN for a range held elsewhere, are the answer.
    if (errno != EINVAL)
        return false;
#endif
    return ::fcntl(m_fd, F_SETLK, &fl) == 0;
}

void NativeFile::Unlock(qint64 start, qint64 length) {
    // A RangeLock may outlive the open file; closing has then already released the lock.
    if (m_fd < 0)
        return;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
#ifdef F_OFD_SETLK
    if (::fcntl(m_fd, F_OFD_SETLK, &fl) == 0)
        return;
#endif
    ::fcntl(m_fd, F_SETLK, &fl);
}

// Uses stat rather than open and close: where TryLock fell back to classic record locks, closing
// any descriptor of the file would drop this process's locks on it.
FileId FileIdOfPath(const QString& path) {
    FileId id;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        id.volume = quint64(st.st_dev);
        id.index = quint64(st.st_ino);
        id.valid = true;
    }
    return id;
}

bool ReplaceFile(const QString& from, const QString& to, QString* error) {
    // The rename replaces in one step within one file system; across two it fails with EXDEV and
    // leaves both files as they were.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = to + QStringLiteral(": ") + sc::LastSystemErrorText();
    return false;
}

bool RenameNoReplace(const QString& from, const QString& to, QString* error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int rc = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    // Only a missing feature leads to the fallback; EEXIST, for a taken name, is final.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: a hard link fails when the name is taken.
        rc = ::link(source.constData(), target.constData());
        // The new name exists before the old one is removed, so a stop in between leaves two names
        // for one file and loses no content.
        if (rc == 0)
            ::unlink(source.constData());
    }
    if (rc == 0)
        return true;
    if (error)
        *error = to + QStringLiteral(": ") + sc::LastSystemErrorText();
    return false;
}

void SyncFolder(const QString& folder) {
    // Best effort: a folder that cannot be opened or flushed is passed over without a report, as
    // the rename itself has already happened.
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

// Opens for writing although it writes nothing, because FlushFileBuffers needs a handle with write
// access.
bool SyncFile(const QString& path) {
    NativeFile file;
    return file.Open(path, NativeFile::ReadWrite) && file.Sync();
}

} // namespace sc

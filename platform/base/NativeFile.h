#pragma once

#include <QString>
#include <QtGlobal>

namespace sc {

// Identity of a file on its volume: two paths name the same file when their ids are equal. Used
// to notice that a file was replaced (renamed over) between opening it and locking it.
struct FileId {
    quint64 volume = 0;
    quint64 index = 0;
    bool valid = false;
    bool operator==(const FileId& o) const { return valid && o.valid && volume == o.volume && index == o.index; }
    bool operator!=(const FileId& o) const { return !(*this == o); }
};

// A file opened with the operating system's own calls, with positioned reads and writes and
// byte-range locks that other processes and other stations on a network share honour
// (open file description locks on Linux, LockFileEx on Windows).
//
// Windows byte-range locks are mandatory: a locked range blocks other handles' reads and writes
// of those bytes. Locks that only coordinate stations therefore lie beyond any real content.
class NativeFile {
public:
    enum OpenMode {
        ReadOnly,       // existing file, reading
        ReadWrite,      // existing file, reading and writing
        OpenOrCreate,   // reading and writing, created empty when missing
        CreateTruncate, // reading and writing, created or emptied
    };

    NativeFile() = default;
    ~NativeFile();
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    NativeFile(NativeFile&& other) noexcept;
    NativeFile& operator=(NativeFile&& other) noexcept;

    bool Open(const QString& path, OpenMode mode);
    // Open for files that must be regular files: never waits for the other end of a named pipe,
    // and leaves anything that is not a regular file (a pipe, a device, a folder) unopened.
    enum class Opened { Yes, Failed, NotRegular };
    Opened OpenRegular(const QString& path, OpenMode mode);
    void Close();
    bool IsOpen() const;
    const QString& Path() const { return m_path; }
    const QString& ErrorString() const { return m_error; }

    qint64 Size() const; // -1 on failure
    // Reads up to length bytes at offset; returns the count read (0 at the end), -1 on failure.
    qint64 ReadAt(qint64 offset, void* buffer, qint64 length) const;
    // Writes all length bytes at offset, or fails.
    bool WriteAt(qint64 offset, const void* buffer, qint64 length);
    bool Resize(qint64 size);
    bool Sync();
    FileId Id() const;

    // Byte-range locks. A range may lie past the end of the file. TryLock does not wait; Lock
    // retries until timeoutMs has passed. Both return false when the lock was not had.
    bool TryLock(qint64 start, qint64 length, bool exclusive);
    bool Lock(qint64 start, qint64 length, bool exclusive, int timeoutMs);
    void Unlock(qint64 start, qint64 length);

private:
    void SetError(const QString& what);

#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
    QString m_path;
    mutable QString m_error;
};

// Holds a byte-range lock for a scope.
class RangeLock {
public:
    RangeLock(NativeFile& file, qint64 start, qint64 length) : m_file(&file), m_start(start), m_length(length) {}
    ~RangeLock() { m_file->Unlock(m_start, m_length); }
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;

private:
    NativeFile* m_file;
    qint64 m_start;
    qint64 m_length;
};

FileId FileIdOfPath(const QString& path);

// Replaces `to` by `from` in one step (rename over the old file); a reader sees the old file or
// the new one, never a mixture. Returns false with *error set on failure.
bool ReplaceFile(const QString& from, const QString& to, QString* error = nullptr);

// Moves `from` to `to` only when nothing is at `to`, in one step: of two processes placing a file
// under the same name at once, exactly one succeeds and the other's file is never mixed in.
// Returns false with *error set (also when `to` exists).
bool RenameNoReplace(const QString& from, const QString& to, QString* error = nullptr);

// Puts the content of the file at `path` on disk; false when it cannot be opened or flushed.
bool SyncFile(const QString& path);

// Makes a rename inside the folder durable (no-op where the system does not need it).
void SyncFolder(const QString& folder);

} // namespace sc

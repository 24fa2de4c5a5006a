#pragma once

#include "backup/ParallelDeflate.h"
#include "platform/base/NativeFile.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <unordered_map>
#include <vector>

// The block digests of an archive, kept in a side file beside it, so that the next archive of
// the same data folder takes the compressed bytes of every unchanged block from it rather than
// compressing them again. Only a shortcut: the side file is never needed, and one that is
// missing, damaged, of another folder or of another archive only costs speed.
//
// Side file (all integers little-endian):
//   0   8  "SCBLOCK1"
//   8   .. parameters, then the data folder's path (each: 32-bit length, UTF-8 text)
//   ..  8  the archive's size
//   ..  4  block count, then per block (128 bytes): SHA-256 of its bytes and of the dictionary
//          before them, 32-bit length, dictionary length, 1 when it finishes its stream, Adler-32
//          of its bytes, 64-bit offset and length of its compressed bytes in the archive, SHA-256
//          of those compressed bytes
//   ..  32 SHA-256 of everything before
namespace archive {

// The side file of the archive at `archivePath`.
QString BlockFileName(const QString& archivePath);
// Whether the file at `path` is such a side file (none is ever a data file): by its name and its
// first bytes.
bool IsBlockFile(const QString& path);

class BlockCache : public BlockReuse {
public:
    // A cache for the archives of `dataFolder`, at first empty.
    explicit BlockCache(const QString& dataFolder);
    ~BlockCache() override;
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // Takes `archivePath` as the previous archive when its side file is sound, of this data folder
    // and of these parameters, and the archive has the size the side file gives. Returns whether it
    // was taken.
    bool Load(const QString& archivePath);
    // Load of the newest archive in `folder` whose side file is of this data folder.
    bool LoadNewest(const QString& folder);
    // The previous archive taken, or "".
    const QString& Previous() const { return m_previous; }

    bool Find(const BlockKey& key, std::vector<char>* out, qint64* length, quint32* adler) override;

    // The archive being written: it starts again, the blocks made go into it at their offsets.
    void StartArchive();
    void Add(const BlockMade& block, qint64 offset);
    // Lets the previous archive go (it is read no more), so that it can be replaced.
    void Release() { m_archive.Close(); }
    // How many blocks of the archive just made were taken from the previous one.
    qint64 Reused() const { return m_reused.load(); }

    // Writes the side file of the archive just made, now at `archivePath` (a temporary file
    // renamed into place). The previous archive's side file, when it lies in the same folder
    // beside another archive, goes: that archive is no longer the newest. Returns false when the
    // side file could not be written; the archive does not need it.
    bool Save(const QString& archivePath) const;

private:
    struct Entry {
        BlockMade made;
        qint64 offset = 0;
    };
    struct KeyHash {
        size_t operator()(const BlockKey& key) const;
    };

    QString m_folder;
    QString m_previous;
    sc::NativeFile m_archive;
    qint64 m_archiveSize = 0;
    std::unordered_map<BlockKey, Entry, KeyHash> m_known;
    std::vector<Entry> m_made;
    std::atomic<qint64> m_reused{0};
};

} // namespace archive

/*
 * Remembers where each compressed block of an archive lies and hands those bytes back when the
 * same input turns up in the next archive. Load reads a side file through Parser and fills the
 * lookup map; Find serves blocks from the open previous archive. StartArchive and Add gather the
 * blocks of the new archive in a separate list, which Save turns into its side file through
 * Writer. Load therefore comes before the Find calls, and Save comes last, once the new archive
 * has its final name and size.
 */
#include "backup/BlockCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace archive {

namespace {

constexpr char kMagic[8] = {'S', 'C', 'B', 'L', 'O', 'C', 'K', '1'};
// Two 32-byte digests, four 32-bit fields, two 64-bit fields and a last digest: 64 + 16 + 16 + 32
// = 128. Load checks the entry count against it, so a field added in Save must change it too.
constexpr qint64 kEntrySize = 128;
// Far above the side file of any archive (one entry per 128 KiB of data); a larger one is no side file.
constexpr qint64 kMaxSideFile = 64 * 1024 * 1024;

// Everything besides a block's bytes that its compressed bytes depend on.
QByteArray Parameters() {
    // Load compares this text whole, so another zlib version or block size turns old side files
    // down. Different settings could give other bytes for the same input.
    return QStringLiteral("zlib %1; level 9, raw window 15, memory level 8, default strategy; block %2, dictionary "
                          "32768, sync flush between blocks")
        .arg(QString::fromLatin1(zlibVersion()), QString::number(kDeflateBlock))
        .toUtf8();
}

QString FolderIdentity(const QString& folder) {
    const QFileInfo info(folder);
    // Resolves links, so one folder reached by two paths has one identity. It is empty when the
    // folder does not exist; the cleaned absolute path then stands in.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Collects the side file in memory, because its closing digest is taken over all the bytes before
// it.
class Writer {
public:
    void Bytes(const void* data, qint64 length) { m_out.append(static_cast<const char*>(data), length); }
    void Int32(qint32 value) {
        char bytes[4];
        qToLittleEndian<qint32>(value, bytes);
        Bytes(bytes, 4);
    }
    void Int64(qint64 value) {
        char bytes[8];
        qToLittleEndian<qint64>(value, bytes);
        Bytes(bytes, 8);
    }
    void Text(const QByteArray& text) {
        Int32(qint32(text.size()));
        Bytes(text.constData(), text.size());
    }
    void DigestField(const Digest& digest) { Bytes(digest.data(), qint64(digest.size())); }
    QByteArray& Out() { return m_out; }

private:
    QByteArray m_out;
};

// Reads the fields in turn; once a read runs past the end every later one fails too.
class Parser {
public:
    Parser(const char* data, qint64 length) : m_data(data), m_end(length) {}
    bool Bytes(void* out, qint64 length) {
        // Comparing with the bytes left, rather than adding length to m_pos, cannot overflow on a
        // huge length.
        if (!m_ok || length < 0 || m_end - m_pos < length)
            return m_ok = false;
        std::memcpy(out, m_data + m_pos, size_t(length));
        m_pos += length;
        return true;
    }
    qint32 Int32() {
        char bytes[4] = {};
        // After a failed read the zeroed bytes give 0, so callers may read several fields and ask
        // Ok() once.
        Bytes(bytes, 4);
        return qFromLittleEndian<qint32>(bytes);
    }
    qint64 Int64() {
        char bytes[8] = {};
        Bytes(bytes, 8);
        return qFromLittleEndian<qint64>(bytes);
    }
    QByteArray Text() {
        const qint32 length = Int32();
        if (!m_ok || length < 0 || m_end - m_pos < length) {
            m_ok = false;
            return QByteArray();
        }
        QByteArray text(m_data + m_pos, length);
        m_pos += length;
        return text;
    }
    Digest DigestField() {
        Digest digest{};
        Bytes(digest.data(), qint64(digest.size()));
        return digest;
    }
    bool Ok() const { return m_ok; }
    qint64 Left() const { return m_end - m_pos; }

private:
    const char* m_data;
    qint64 m_end;
    qint64 m_pos = 0;
    bool m_ok = true;
};

} // namespace

QString BlockFileName(const QString& archivePath) {
    return archivePath + QStringLiteral(".blk");
}

bool IsBlockFile(const QString& path) {
    if (!path.endsWith(QLatin1String(".blk"), Qt::CaseInsensitive))
        return false;
    QFile file(path);
    char magic[sizeof kMagic] = {};
    return file.open(QIODevice::ReadOnly) && file.read(magic, sizeof magic) == qint64(sizeof magic) &&
           std::memcmp(magic, kMagic, sizeof magic) == 0;
}

size_t BlockCache::KeyHash::operator()(const BlockKey& key) const {
    quint64 a = 0;
    quint64 b = 0;
    std::memcpy(&a, key.input.data(), sizeof a);
    std::memcpy(&b, key.window.data(), sizeof b);
    // The multiplication keeps equal input and window digests from cancelling out in the XOR. The
    // remaining key fields are left to the map's equality test, which decides a match.
    return size_t(a ^ (b * 0x9E3779B97F4A7C15ULL) ^ quint64(key.length));
}

BlockCache::BlockCache(const QString& dataFolder) : m_folder(FolderIdentity(dataFolder)) {}

BlockCache::~BlockCache() = default;

bool BlockCache::Load(const QString& archivePath) {
    // Forgets the earlier archive first, so that a Load that fails leaves nothing for Find to
    // match.
    m_known.clear();
    m_previous.clear();
    m_archive.Close();
    m_archiveSize = 0;

    QFile side(BlockFileName(archivePath));
    if (!side.open(QIODevice::ReadOnly) || side.size() > kMaxSideFile)
        return false;
    const QByteArray bytes = side.readAll();
    side.close();
    constexpr qint64 kDigestSize = qint64(sizeof(Digest));
    if (bytes.size() < qint64(sizeof kMagic) + kDigestSize ||
        std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    const qint64 body = bytes.size() - kDigestSize;
    const Digest own = DigestOf(bytes.constData(), body);
    if (std::memcmp(own.data(), bytes.constData() + body, size_t(kDigestSize)) != 0)
        return false;

    Parser in(bytes.constData() + sizeof kMagic, body - qint64(sizeof kMagic));
    // The left side of || runs first, so the parameters are read before the folder, in the order
    // Save writes them.
    if (in.Text() != Parameters() || QString::fromUtf8(in.Text()) != m_folder)
        return false;
    const qint64 archiveSize = in.Int64();
    const qint32 count = in.Int32();
    // The entries must fill the rest exactly: a count of 3 needs 384 bytes left. The product is
    // 64-bit, so a large count cannot wrap.
    if (!in.Ok() || count < 0 || in.Left() != qint64(count) * kEntrySize)
        return false;
    std::unordered_map<BlockKey, Entry, KeyHash> known;
    for (qint32 i = 0; i < count; ++i) {
        Entry entry;
        BlockMade& made = entry.made;
        // These reads must keep the order of the writes in Save, since the fields carry no tags.
        made.key.input = in.DigestField();
        made.key.window = in.DigestField();
        made.key.length = in.Int32();
        made.key.windowLength = in.Int32();
        made.key.last = in.Int32() != 0;
        made.adler = quint32(in.Int32());
        // With an archive of 1000 bytes and a block of 300, the highest offset kept is 700.
        entry.offset = in.Int64();
        made.outputLength = in.Int64();
        made.output = in.DigestField();
        // Offsets that cannot lie in the archive would never verify: left out at once.
        if (entry.offset >= 0 && made.outputLength > 0 && entry.offset <= archiveSize - made.outputLength)
            known.emplace(made.key, entry);
    }
    if (!in.Ok() || !m_archive.Open(archivePath, sc::NativeFile::ReadOnly) || m_archive.Size() != archiveSize) {
        m_archive.Close();
        return false;
    }
    m_known = std::move(known);
    m_archiveSize = archiveSize;
    m_previous = archivePath;
    return true;
}

bool BlockCache::LoadNewest(const QString& folder) {
    // Sorted by the side files' own modification time, newest first.
    const QFileInfoList sides =
        QDir(folder).entryInfoList({QStringLiteral("*.blk")}, QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo& side : sides) {
        // Dropping ".blk" gives the archive's path: "x.scf.blk" belongs to "x.scf". A side file
        // that Load refuses does not end the search.
        if (Load(side.absoluteFilePath().chopped(4)))
            return true;
    }
    return false;
}

// On a miss length and adler stay untouched, but out may already have been resized or overwritten.
bool BlockCache::Find(const BlockKey& key, std::vector<char>* out, qint64* length, quint32* adler) {
    const auto it = m_known.find(key);
    if (it == m_known.end())
        return false;
    const Entry& entry = it->second;
    const qint64 size = entry.made.outputLength;
    // The buffer only grows, so it can be longer than the block; *length tells how much of it
    // counts.
    if (qint64(out->size()) < size)
        out->resize(size_t(size));
    // The archive may have changed since its side file was written: only bytes that are still the
    // ones recorded are taken.
    for (qint64 got = 0; got < size;) {
        // A read may return fewer bytes than asked for, so it goes on from where it stopped.
        const qint64 n = m_archive.ReadAt(entry.offset + got, out->data() + got, size - got);
        if (n <= 0)
            return false;
        got += n;
    }
    if (DigestOf(out->data(), size) != entry.made.output)
        return false;
    *length = size;
    *adler = entry.made.adler;
    ++m_reused;
    return true;
}

void BlockCache::StartArchive() {
    // Only the list of the new archive is emptied; the blocks loaded from the previous one stay
    // available to Find.
    m_made.clear();
    m_reused = 0;
}

void BlockCache::Add(const BlockMade& block, qint64 offset) {
    m_made.push_back({block, offset});
}

bool BlockCache::Save(const QString& archivePath) const {
    const qint64 archiveSize = QFileInfo(archivePath).size();
    Writer out;
    out.Bytes(kMagic, sizeof kMagic);
    out.Text(Parameters());
    out.Text(m_folder.toUtf8());
    out.Int64(archiveSize);
    // Blocks with equal keys are all written; on loading, emplace keeps the first of them.
    out.Int32(qint32(m_made.size()));
    for (const Entry& entry : m_made) {
        const BlockMade& made = entry.made;
        out.DigestField(made.key.input);
        out.DigestField(made.key.window);
        out.Int32(made.key.length);
        out.Int32(made.key.windowLength);
        out.Int32(made.key.last ? 1 : 0);
        // The cast keeps all 32 bits, and Load casts back, so checksums above the signed range
        // survive.
        out.Int32(qint32(made.adler));
        out.Int64(entry.offset);
        out.Int64(made.outputLength);
        out.DigestField(made.output);
    }
    out.DigestField(DigestOf(out.Out().constData(), out.Out().size()));

    const QString sidePath = BlockFileName(archivePath);
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing side file
    // as it was.
    QSaveFile file(sidePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(out.Out()) != out.Out().size() || !file.commit())
        return false;
    if (!m_previous.isEmpty()) {
        const QString old = BlockFileName(m_previous);
        // The second test matters when an archive is rewritten under the same name: without it the
        // side file just committed would be deleted.
        if (QFileInfo(old).absolutePath() == QFileInfo(sidePath).absolutePath() &&
            QFileInfo(old).absoluteFilePath() != QFileInfo(sidePath).absoluteFilePath())
            QFile::remove(old);
    }
    return true;
}

} // namespace archive

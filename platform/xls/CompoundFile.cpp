/*
 * Reads a compound file, the container of .xls documents, into a flat vector of entries, and
 * writes such a vector out as a new container. CompoundReader takes a byte array through header,
 * FAT, directory and mini stream, then walks the directory tree and loads the data of each stream
 * it reaches; damage it detects ends in a thrown sc::Error. CompoundWriter first plans the tree
 * links and all sector numbers, then writes front to back without seeking, so the write order must
 * match the order of allocation. CompoundFile holds the vector between the two. Entry 0 is the
 * root, and children refer to their entries by index.
 */
#include "platform/xls/CompoundFile.h"

#include "platform/base/Error.h"
#include "platform/xls/Bytes.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <functional>
#include <memory>

namespace xls {

namespace {

// Marks an unused sector in the FAT and an empty slot in the lists of FAT sectors. kNoStream has
// the same value but belongs to directory links, so the two names are not interchangeable in
// meaning.
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
// Streams shorter than this lie in the mini stream, and those of this size or more in regular
// sectors: 4095 bytes go to the mini stream, 4096 do not. Reader and writer must agree on the
// boundary, because a directory entry does not say which table its start number refers to.
constexpr quint32 kMiniCutoff = 4096;
constexpr int kMiniSector = 64;
const char kSignature[8] = {char(0xD0), char(0xCF), char(0x11), char(0xE0),
                            char(0xA1), char(0xB1), char(0x1A), char(0xE1)};

// Being noreturn, it lets the checks below go straight on to use the value they have just tested.
[[noreturn]] void Damaged(const QString& why) {
    throw sc::Error(QCoreApplication::translate("xls", "Fisierul .xls este deteriorat: %1").arg(why));
}

// Sector reader over the whole file. Sector n starts at (n + 1) * sectorSize; a short last
// sector reads as if padded with zeros.
class SectorFile {
public:
    // The header takes up the first sector-sized block and is not counted; the rest is rounded up.
    // With 512-byte sectors a file of 1300 bytes has (1300 - 512 + 511) / 512 = 2 sectors, the
    // second holding 276 real bytes. The array is kept by reference and must outlive this object.
    SectorFile(const QByteArray& file, int sectorSize) : m_file(file), m_size(sectorSize) {
        m_count = quint32((file.size() - sectorSize + sectorSize - 1) / sectorSize);
    }
    quint32 Count() const { return m_count; }
    int Size() const { return m_size; }
    QByteArray Sector(quint32 n) const {
        if (n >= m_count)
            Damaged(QCoreApplication::translate("xls", "sectorul %1 este dincolo de sfarsitul fisierului").arg(n));
        // Since n is below m_count, n + 1 cannot wrap around; the product is formed in 64 bits
        // because offsets may pass 4 GB.
        const qint64 start = qint64(n + 1) * m_size;
        QByteArray s = m_file.mid(start, m_size);
        if (s.size() < m_size)
            s.append(m_size - s.size(), '\0');
        return s;
    }
    // The sectors of a chain, concatenated; stops at the end-of-chain mark. A chain longer than
    // the file has sectors is a cycle.
    QByteArray Chain(const std::vector<quint32>& fat, quint32 start, qint64 limitBytes) const {
        // A negative limitBytes means to follow the chain to its end. Otherwise reading stops at
        // the first whole sector that reaches the limit: 5000 bytes from 512-byte sectors give
        // 5120, which the caller trims. The result may also be shorter than the limit when the
        // chain ends early, so callers compare sizes themselves.
        QByteArray out;
        // The reservation is capped by the size of the file, so a large declared size cannot by
        // itself ask for a huge block of memory.
        if (limitBytes >= 0) // grown to size at once: no copies of a large stream while it grows
            out.reserve(qsizetype(std::min<qint64>(limitBytes + m_size, qint64(m_count) * m_size)));
        quint32 s = start;
        quint32 steps = 0;
        while (s != kEndOfChain) {
            // Both bounds are needed: the FAT may have fewer entries than the file has sectors, or
            // more. The special marks other than end-of-chain are huge numbers and are caught here
            // too, before fat[s] is read.
            if (s >= fat.size() || s >= m_count)
                Damaged(QCoreApplication::translate("xls", "lant de sectoare invalid"));
            // A chain without repeats visits at most m_count sectors, so one step more proves a
            // loop.
            if (++steps > m_count)
                Damaged(QCoreApplication::translate("xls", "lant de sectoare ciclic"));
            out.append(Sector(s));
            if (limitBytes >= 0 && out.size() >= limitBytes)
                break;
            s = fat[s];
        }
        return out;
    }

private:
    const QByteArray& m_file;
    int m_size;
    quint32 m_count = 0;
};

// Order of siblings in a storage's tree: shorter names first, then by upper-cased name.
bool NameLess(const QString& a, const QString& b) {
    // Length decides before any letter does: "Z" comes before "AA". Programs that search the tree
    // by this rule would miss entries sorted in plain alphabetical order.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

// Reads a whole container: its header, its allocation tables, its directory and the data of
// every stream, into entries in the order of a walk of the directory tree.
class CompoundReader {
public:
    // Only a reference is stored, and m_h later points into the same bytes, so the array must stay
    // alive and unchanged until Read returns.
    explicit CompoundReader(const QByteArray& file) : m_file(file) {}

    std::vector<CompoundFile::Entry> Read();

private:
    // A directory entry as it lies in the file, with its links and where its data is.
    struct RawEntry {
        // The position of a RawEntry in m_raw is its directory number, and left, right and child
        // hold such numbers. The index in m_entries is a different one, given out during the walk.
        CompoundFile::Entry e;
        quint32 left, right, child, start;
        quint64 size;
    };

    void ReadHeader();
    void ReadFat();
    void ReadDirectory();
    void ReadMiniStream();
    void CheckSize(quint64 size) const;
    QByteArray ReadStream(const RawEntry& r) const;
    void Collect(quint32 id, std::vector<int>& into, int depth);

    const QByteArray& m_file;
    const char* m_h = nullptr;
    quint16 m_major = 0;
    int m_sectorSize = 0;
    std::unique_ptr<SectorFile> m_sectors;
    std::vector<quint32> m_fat;
    std::vector<RawEntry> m_raw;
    QByteArray m_miniStream;
    std::vector<quint32> m_miniFat;
    quint32 m_miniCount = 0;
    std::vector<char> m_visited;
    std::vector<CompoundFile::Entry> m_entries;
};

// The order matters: the FAT needs the sector size from the header, the directory needs the FAT,
// and the mini stream needs the root entry. The result is moved out of the member, so a reader
// serves for one call.
std::vector<CompoundFile::Entry> CompoundReader::Read() {
    ReadHeader();
    ReadFat();
    ReadDirectory();
    // Tested before ReadMiniStream, which converts this size to a signed number and uses it as a
    // read limit.
    CheckSize(m_raw[0].size);
    ReadMiniStream();
    m_visited.assign(m_raw.size(), 0);
    m_entries.push_back(m_raw[0].e);
    // The root counts as visited from the start, so a link that leads back to it is refused as a
    // cycle.
    m_visited[0] = 1;
    // The children are gathered in a local vector because Collect appends to m_entries; a
    // reference to m_entries[0].children could dangle once that vector reallocates.
    std::vector<int> rootKids;
    Collect(m_raw[0].child, rootKids, 0);
    m_entries[0].children = rootKids;
    return std::move(m_entries);
}

// Header (512 bytes): signature, minor/major version, byte order FFFE, sector shift at 30, mini
// sector shift at 32, directory sector count at 40 (version 4), FAT sector count at 44, first
// directory sector at 48, mini stream cutoff at 56, first mini FAT sector at 60, mini FAT sector
// count at 64, first DIFAT sector at 68, DIFAT sector count at 72, the first 109 FAT sector
// numbers at 76.
void CompoundReader::ReadHeader() {
    // All header fields, including the 109 numbers that end at 76 + 4 * 109 = 512, can be read
    // once this holds.
    if (m_file.size() < 512)
        Damaged(QCoreApplication::translate("xls", "fisierul este prea scurt"));
    m_h = m_file.constData();
    if (std::memcmp(m_h, kSignature, 8) != 0)
        Damaged(QCoreApplication::translate("xls", "nu este un document compus (semnatura lipseste)"));
    m_major = Get16(m_h + 26);
    const quint16 shift = Get16(m_h + 30);
    // Only two pairs are accepted: version 3 with shift 9, which gives 512-byte sectors, and
    // version 4 with shift 12, which gives 4096.
    if (Get16(m_h + 28) != 0xFFFE || !((m_major == 3 && shift == 9) || (m_major == 4 && shift == 12)))
        Damaged(QCoreApplication::translate("xls", "antet de document compus necunoscut"));
    // The shift 6 stands for 1 << 6 = 64 bytes, the value fixed in kMiniSector.
    if (Get16(m_h + 32) != 6)
        Damaged(QCoreApplication::translate("xls", "dimensiune de minisector necunoscuta"));
    m_sectorSize = 1 << shift;
    // With 4096-byte sectors the header block is larger than the 512 bytes tested above, and
    // SectorFile subtracts a whole block from the file size.
    if (m_file.size() < m_sectorSize)
        Damaged(QCoreApplication::translate("xls", "fisierul este prea scurt"));
    m_sectors = std::make_unique<SectorFile>(m_file, m_sectorSize);
}

// The FAT's sectors are named by the header's first 109 numbers and then by the DIFAT chain.
void CompoundReader::ReadFat() {
    const SectorFile& sectors = *m_sectors;
    const quint32 entriesPerSector = quint32(m_sectorSize / 4);
    const quint32 fatCount = Get32(m_h + 44);
    // The count comes from the file; bounding it by the real number of sectors also bounds the
    // memory reserved for m_fat.
    if (fatCount > sectors.Count())
        Damaged(QCoreApplication::translate("xls", "numarul de sectoare FAT depaseste fisierul"));
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
        const quint32 s = Get32(m_h + 76 + 4 * i);
        if (s == kFreeSect || s == kEndOfChain)
            break;
        fatSectors.push_back(s);
    }
    quint32 difat = Get32(m_h + 68);
    quint32 difatSteps = 0;
    // The last word of a DIFAT sector links to the next one, so a 512-byte sector carries 127 FAT
    // sector numbers and not 128. A free mark ends the current sector's list only; the link is
    // still followed while numbers are wanted.
    while (fatSectors.size() < fatCount && difat != kEndOfChain && difat != kFreeSect) {
        if (++difatSteps > sectors.Count())
            Damaged(QCoreApplication::translate("xls", "lant DIFAT ciclic"));
        const QByteArray d = sectors.Sector(difat);
        for (quint32 i = 0; i + 1 < entriesPerSector && fatSectors.size() < fatCount; ++i) {
            const quint32 s = Get32(d.constData() + 4 * i);
            if (s == kFreeSect || s == kEndOfChain)
                break;
            fatSectors.push_back(s);
        }
        difat = Get32(d.constData() + 4 * (entriesPerSector - 1));
    }
    m_fat.reserve(fatSectors.size() * entriesPerSector);
    // Sectors are joined in list order, so m_fat[n] is the successor of sector n. With 512-byte
    // sectors, the entry for sector 300 lies in the third FAT sector, at word 44.
    for (quint32 s : fatSectors) {
        const QByteArray d = sectors.Sector(s);
        for (quint32 i = 0; i < entriesPerSector; ++i)
            m_fat.push_back(Get32(d.constData() + 4 * i));
    }
}

// Directory entry (128 bytes): name in UTF-16 (64 bytes) and its byte length with the terminator
// at 64, type at 66, colour at 67, left/right sibling and child at 68/72/76, CLSID at 80, state
// bits at 96, times at 100 and 108, start sector at 116, size at 120.
void CompoundReader::ReadDirectory() {
    const QByteArray dir = m_sectors->Chain(m_fat, Get32(m_h + 48), -1);
    const int dirCount = int(dir.size() / 128);
    if (dirCount == 0)
        Damaged(QCoreApplication::translate("xls", "directorul lipseste"));
    m_raw.resize(dirCount);
    // Unused slots are decoded as well, so that positions in m_raw stay equal to the directory
    // numbers used by the links.
    for (int i = 0; i < dirCount; ++i) {
        const char* p = dir.constData() + 128 * i;
        RawEntry& r = m_raw[i];
        // The stored length is capped at the 64-byte field and includes the terminator: "Root
        // Entry" has 22 bytes, hence 22 / 2 - 1 = 10 characters. A length of 0 or 1 gives an empty
        // name.
        const int nameBytes = std::min<int>(Get16(p + 64), 64);
        const int chars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        for (int c = 0; c < chars; ++c)
            r.e.name.append(QChar(Get16(p + 2 * c)));
        r.e.type = CompoundFile::EntryType(quint8(p[66]));
        r.left = Get32(p + 68);
        r.right = Get32(p + 72);
        r.child = Get32(p + 76);
        r.e.clsid = QByteArray(p + 80, 16);
        r.e.stateBits = Get32(p + 96);
        r.e.created = quint64(Get32(p + 100)) | (quint64(Get32(p + 104)) << 32);
        r.e.modified = quint64(Get32(p + 108)) | (quint64(Get32(p + 112)) << 32);
        r.start = Get32(p + 116);
        // In version 3 only the low 32 bits count as the size; the upper half is ignored, whatever
        // it holds.
        r.size = m_major == 3 ? quint64(Get32(p + 120)) : (quint64(Get32(p + 120)) | (quint64(Get32(p + 124)) << 32));
    }
    if (m_raw[0].e.type != CompoundFile::Root)
        Damaged(QCoreApplication::translate("xls", "intrarea radacina lipseste"));
}

// The mini stream is the root entry's data; the mini FAT chains its 64-byte sectors.
void CompoundReader::ReadMiniStream() {
    const RawEntry& root = m_raw[0];
    if (root.size > 0 && root.start != kEndOfChain) {
        m_miniStream = m_sectors->Chain(m_fat, root.start, qint64(root.size));
        // Chain can stop early at an end mark, so the length is tested before the surplus of the
        // last sector is cut off.
        if (quint64(m_miniStream.size()) < root.size)
            Damaged(QCoreApplication::translate("xls", "ministream mai scurt decat marimea declarata"));
        m_miniStream.truncate(qint64(root.size));
    }
    if (Get32(m_h + 64) > 0 && Get32(m_h + 60) != kEndOfChain) {
        const QByteArray mf = m_sectors->Chain(m_fat, Get32(m_h + 60), -1);
        for (qsizetype i = 0; i + 4 <= mf.size(); i += 4)
            m_miniFat.push_back(Get32(mf.constData() + i));
    }
    // Rounded down, so that a full 64-byte copy from any counted mini sector stays inside the
    // buffer: 1000 bytes give 15 mini sectors, numbers 0 to 14.
    m_miniCount = quint32(m_miniStream.size() / kMiniSector);
}

// No stream can be larger than all sectors together. Passing this test also makes the later
// conversions of the size to qint64 free of overflow.
void CompoundReader::CheckSize(quint64 size) const {
    const qint64 fileCapacity = qint64(m_sectors->Count()) * m_sectorSize;
    if (size > quint64(fileCapacity))
        Damaged(QCoreApplication::translate("xls", "un flux declara %1 octeti, mai mult decat fisierul").arg(size));
}

QByteArray CompoundReader::ReadStream(const RawEntry& r) const {
    CheckSize(r.size);
    if (r.size == 0)
        return QByteArray();
    QByteArray data;
    // A 100-byte stream takes two mini sectors, 128 bytes, and is trimmed to 100 at the end. Here
    // numbers index the mini FAT and offsets count from the start of the mini stream, not of the
    // file.
    if (r.size < kMiniCutoff) {
        quint32 s = r.start;
        quint32 steps = 0;
        while (s != kEndOfChain && quint64(data.size()) < r.size) {
            if (s >= m_miniFat.size() || s >= m_miniCount)
                Damaged(QCoreApplication::translate("xls", "lant de minisectoare invalid"));
            if (++steps > m_miniCount)
                Damaged(QCoreApplication::translate("xls", "lant de minisectoare ciclic"));
            data.append(m_miniStream.constData() + qsizetype(s) * kMiniSector, kMiniSector);
            s = m_miniFat[s];
        }
    } else {
        data = m_sectors->Chain(m_fat, r.start, qint64(r.size));
    }
    // Catches a chain that ended before the declared size, in either kind of storage.
    if (quint64(data.size()) < r.size)
        Damaged(
            QCoreApplication::translate("xls", "fluxul \"%1\" este mai scurt decat marimea declarata").arg(r.e.name));
    data.truncate(qint64(r.size));
    return data;
}

// Siblings form a binary tree; the walk collects them in order and refuses cycles.
void CompoundReader::Collect(quint32 id, std::vector<int>& into, int depth) {
    // Order is left subtree, the node itself, right subtree. A storage is appended before its
    // contents, so its index is lower than theirs. Depth grows with sibling links as well as with
    // nested storages, and the limit keeps the recursion from exhausting the stack.
    if (id == kNoStream)
        return;
    if (id >= quint32(m_raw.size()) || m_visited[id])
        Damaged(QCoreApplication::translate("xls", "arbore de director invalid"));
    if (depth > 256)
        Damaged(QCoreApplication::translate("xls", "arbore de director prea adanc"));
    m_visited[id] = 1;
    Collect(m_raw[id].left, into, depth + 1);
    const RawEntry& r = m_raw[id];
    // Entries of other types are left out of the result, but their siblings on both sides are
    // still walked.
    if (r.e.type == CompoundFile::Stream || r.e.type == CompoundFile::Storage) {
        const int index = int(m_entries.size());
        m_entries.push_back(r.e);
        into.push_back(index);
        if (r.e.type == CompoundFile::Stream) {
            m_entries[index].data = ReadStream(r);
        } else {
            std::vector<int> kids;
            Collect(r.child, kids, depth + 1);
            // Indexed afresh after the recursion, since the nested calls may have reallocated
            // m_entries.
            m_entries[index].children = kids;
        }
    }
    Collect(m_raw[id].right, into, depth + 1);
}

// Writes a container anew with 512-byte sectors (version 3): the header, the large streams, the
// mini stream, the directory, the mini FAT, the FAT and the DIFAT, in that order.
class CompoundWriter {
public:
    // Entries and device are held by reference for the length of one Run. An entry's index in the
    // vector becomes its directory number in the file.
    CompoundWriter(const std::vector<CompoundFile::Entry>& entries, QIODevice& out)
        : m_entries(entries), m_out(out), m_n(int(entries.size())) {}

    void Run();

private:
    static constexpr int kSector = 512;
    static quint32 SectorsFor(qint64 bytes) { return quint32((bytes + kSector - 1) / kSector); }

    // LinkTrees, PlaceStreams and AllocateSectors only compute; the Write methods then depend on
    // all of their results.
    void LinkTrees();
    void PlaceStreams();
    quint32 Chain(quint32 count);
    void AllocateSectors();
    void Put(const char* data, qint64 size);
    void Pad(qint64 size);
    void WriteHeader();
    void WriteDirectory();
    void PutWords(const std::vector<quint32>& v, quint32 sectorsOut, quint32 filler);
    void WriteTables();

    const std::vector<CompoundFile::Entry>& m_entries;
    QIODevice& m_out;
    const int m_n;
    std::vector<quint32> m_left, m_right, m_child;
    std::vector<quint8> m_colour;
    QByteArray m_mini;
    std::vector<quint32> m_miniFat;
    std::vector<quint32> m_start;
    std::vector<int> m_big;
    std::vector<quint32> m_fat;
    quint32 m_miniStart = 0, m_dirSectors = 0, m_dirStart = 0, m_miniFatSectors = 0, m_miniFatStart = 0;
    quint32 m_fatSectors = 1, m_difatSectors = 0, m_fatStart = 0, m_difatStart = 0;
};

// The header comes first in the file yet names the places of tables near its end, so every sector
// must be allocated before the first byte is written. The data then has to follow in exactly the
// order used by AllocateSectors.
void CompoundWriter::Run() {
    LinkTrees();
    PlaceStreams();
    AllocateSectors();
    WriteHeader();
    for (int i : m_big) {
        Put(m_entries[i].data.constData(), m_entries[i].data.size());
        Pad(m_entries[i].data.size());
    }
    Put(m_mini.constData(), m_mini.size());
    Pad(m_mini.size());
    WriteDirectory();
    WriteTables();
}

// Tree links: each storage's children sorted and hung as a balanced binary tree; nodes on the
// deepest, incomplete level are red so that every path has the same black count.
void CompoundWriter::LinkTrees() {
    m_left.assign(m_n, kNoStream);
    m_right.assign(m_n, kNoStream);
    m_child.assign(m_n, kNoStream);
    m_colour.assign(m_n, 1);
    for (int s = 0; s < m_n; ++s) {
        if (m_entries[s].type == CompoundFile::Stream)
            continue;
        std::vector<int> kids = m_entries[s].children;
        std::sort(kids.begin(), kids.end(),
                  [&](int a, int b) { return NameLess(m_entries[a].name, m_entries[b].name); });
        // Counts the levels that are completely filled. Five children fill two levels, 1 + 2
        // nodes, so the two nodes at depth 2 become red; with seven, three levels are full and all
        // nodes stay black.
        int full = 0;
        while ((2 << full) - 1 <= int(kids.size()))
            ++full;
        std::function<quint32(int, int, int)> build = [&](int lo, int hi, int depth) -> quint32 {
            if (lo >= hi)
                return kNoStream;
            // Taking the middle of the sorted range keeps smaller names on the left and the depth
            // near log2 of the count. An empty range yields kNoStream, which also covers a storage
            // without children.
            const int mid = (lo + hi) / 2;
            const int node = kids[mid];
            m_colour[node] = depth >= full ? 0 : 1;
            m_left[node] = build(lo, mid, depth + 1);
            m_right[node] = build(mid + 1, hi, depth + 1);
            return quint32(node);
        };
        m_child[s] = build(0, int(kids.size()), 0);
    }
}

// Small streams live in the mini stream (64-byte sectors), the rest in regular sectors.
void CompoundWriter::PlaceStreams() {
    // Empty streams keep this mark as their start. Large ones get their real sector in
    // AllocateSectors, and the root is skipped because its data is the mini stream itself.
    m_start.assign(m_n, kEndOfChain);
    for (int i = 1; i < m_n; ++i) {
        const CompoundFile::Entry& e = m_entries[i];
        if (e.type != CompoundFile::Stream || e.data.isEmpty())
            continue;
        if (quint32(e.data.size()) >= kMiniCutoff) {
            m_big.push_back(i);
            continue;
        }
        // m_mini is kept a multiple of 64 bytes long, with one m_miniFat entry per 64 bytes. If it
        // holds 192 bytes, a 100-byte stream starts at mini sector 3, links 3 to 4, ends at 4 and
        // is padded with 28 zeros.
        const quint32 first = quint32(m_mini.size() / kMiniSector);
        const quint32 count = quint32((e.data.size() + kMiniSector - 1) / kMiniSector);
        m_start[i] = first;
        for (quint32 k = 0; k < count; ++k)
            m_miniFat.push_back(k + 1 < count ? first + k + 1 : kEndOfChain);
        m_mini.append(e.data);
        m_mini.append(int(count * kMiniSector - e.data.size()), '\0');
    }
}

// The next `count` sectors, chained in the FAT; their first, or end-of-chain for none.
quint32 CompoundWriter::Chain(quint32 count) {
    // The length of m_fat is the next free sector number, so calling this is what reserves the
    // space. With 10 entries and a count of 3 it appends 11, 12 and the end mark, and returns 10.
    const quint32 first = quint32(m_fat.size());
    for (quint32 k = 0; k < count; ++k)
        m_fat.push_back(k + 1 < count ? first + k + 1 : kEndOfChain);
    return count ? first : kEndOfChain;
}

// Sectors in file order: large streams, mini stream, directory, mini FAT, then the FAT and DIFAT
// sectors, as many as it takes for the FAT to cover them all.
void CompoundWriter::AllocateSectors() {
    for (int i : m_big)
        m_start[i] = Chain(SectorsFor(m_entries[i].data.size()));
    m_miniStart = Chain(SectorsFor(m_mini.size()));
    m_dirSectors = SectorsFor(qint64(m_n) * 128);
    m_dirStart = Chain(m_dirSectors);
    m_miniFatSectors = SectorsFor(qint64(m_miniFat.size()) * 4);
    m_miniFatStart = Chain(m_miniFatSectors);

    const quint32 used = quint32(m_fat.size());
    // The FAT must also describe its own sectors and those of the DIFAT, so its size is found by
    // trial. For 1000 used sectors, 7 FAT sectors cover 896 and are too few; 8 cover 1024, enough
    // for 1008. Each added sector brings 128 entries and needs far fewer, so the loop ends.
    for (;;) {
        // Rounds up to 127 numbers per DIFAT sector beyond the 109 in the header: 110 to 236 FAT
        // sectors need one, 237 need two.
        m_difatSectors = m_fatSectors > 109 ? (m_fatSectors - 109 + 126) / 127 : 0;
        if (used + m_fatSectors + m_difatSectors <= m_fatSectors * 128)
            break;
        ++m_fatSectors;
    }
    m_fatStart = quint32(m_fat.size());
    for (quint32 k = 0; k < m_fatSectors; ++k)
        m_fat.push_back(kFatSect);
    m_difatStart = quint32(m_fat.size());
    for (quint32 k = 0; k < m_difatSectors; ++k)
        m_fat.push_back(kDifSect);
    // Fills the last FAT sector with free marks, so the table has exactly the length that
    // WriteTables puts out.
    m_fat.resize(m_fatSectors * 128, kFreeSect);
}

void CompoundWriter::Put(const char* data, qint64 size) {
    // A short write counts as a failure too, because everything after it would sit at the wrong
    // offset.
    if (size > 0 && m_out.write(data, size) != size)
        throw sc::Error(
            QCoreApplication::translate("xls", "Fisierul .xls nu poate fi scris: %1").arg(sc::FileErrorText(m_out)));
}

void CompoundWriter::Pad(qint64 size) {
    // The outer remainder turns a full 512 into 0, so data that already ends on a boundary gets no
    // extra sector. After 5000 bytes, 120 zeros follow.
    const qint64 rest = (kSector - size % kSector) % kSector;
    if (rest) {
        const QByteArray zeros(int(rest), '\0');
        Put(zeros.constData(), rest);
    }
}

void CompoundWriter::WriteHeader() {
    QByteArray header(512, '\0');
    char* h = header.data();
    std::memcpy(h, kSignature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 44, m_fatSectors);
    Put32(h + 48, m_dirStart);
    Put32(h + 56, kMiniCutoff);
    Put32(h + 60, m_miniFatSectors ? m_miniFatStart : kEndOfChain);
    Put32(h + 64, m_miniFatSectors);
    Put32(h + 68, m_difatSectors ? m_difatStart : kEndOfChain);
    Put32(h + 72, m_difatSectors);
    // The FAT sectors lie one after another, so their numbers are just counted up from m_fatStart.
    for (int i = 0; i < 109; ++i)
        Put32(h + 76 + 4 * i, quint32(i) < m_fatSectors ? m_fatStart + quint32(i) : kFreeSect);
    Put(header.constData(), 512);
}

void CompoundWriter::WriteDirectory() {
    QByteArray dir(int(m_dirSectors * kSector), '\0');
    // A sector holds four entries, and unused slots of the last one are written too, with type 0
    // and empty links.
    for (quint32 i = 0; i < m_dirSectors * 4; ++i) {
        char* p = dir.data() + 128 * i;
        Put32(p + 68, kNoStream);
        Put32(p + 72, kNoStream);
        Put32(p + 76, kNoStream);
        if (int(i) >= m_n)
            continue;
        const CompoundFile::Entry& e = m_entries[i];
        // The 64-byte field holds 31 characters and a terminator, which the zero-filled buffer
        // supplies.
        const QString name = e.name.left(31);
        for (int c = 0; c < name.size(); ++c)
            Put16(p + 2 * c, name[c].unicode());
        Put16(p + 64, quint16((name.size() + 1) * 2));
        p[66] = char(i == 0 ? CompoundFile::Root : e.type);
        p[67] = char(i == 0 ? 1 : m_colour[i]);
        Put32(p + 68, m_left[i]);
        Put32(p + 72, m_right[i]);
        Put32(p + 76, m_child[i]);
        std::memcpy(p + 80, e.clsid.leftJustified(16, '\0').constData(), 16);
        Put32(p + 96, e.stateBits);
        if (e.type != CompoundFile::Stream) {
            Put32(p + 100, quint32(e.created));
            Put32(p + 104, quint32(e.created >> 32));
            Put32(p + 108, quint32(e.modified));
            Put32(p + 112, quint32(e.modified >> 32));
        }
        // The root's start and size describe the mini stream, which is where ReadMiniStream looks
        // for it.
        if (i == 0) {
            Put32(p + 116, m_mini.isEmpty() ? kEndOfChain : m_miniStart);
            Put32(p + 120, quint32(m_mini.size()));
        } else if (e.type == CompoundFile::Stream) {
            Put32(p + 116, e.data.isEmpty() ? kEndOfChain : m_start[i]);
            Put32(p + 120, quint32(e.data.size()));
        }
    }
    Put(dir.constData(), dir.size());
}

void CompoundWriter::PutWords(const std::vector<quint32>& v, quint32 sectorsOut, quint32 filler) {
    QByteArray words(qsizetype(sectorsOut) * kSector, '\0');
    // Writes whole sectors of 128 words whatever the length of v; with no sectors, Put has nothing
    // to write.
    for (quint32 k = 0; k < sectorsOut * 128; ++k)
        Put32(words.data() + 4 * k, k < v.size() ? v[k] : filler);
    Put(words.constData(), words.size());
}

// The mini FAT, the FAT, and the DIFAT: the FAT sectors beyond the header's 109, each DIFAT
// sector ending with the number of the next.
void CompoundWriter::WriteTables() {
    PutWords(m_miniFat, m_miniFatSectors, kFreeSect);
    PutWords(m_fat, m_fatSectors, kFreeSect);
    if (m_difatSectors) {
        std::vector<quint32> d;
        for (quint32 k = 109; k < m_fatSectors; ++k) {
            d.push_back(m_fatStart + k);
            // A sector's 127 numbers are followed by a link. For 300 FAT sectors, 191 numbers
            // remain: 127, the link to m_difatStart + 1, then 64 in the second sector.
            if (d.size() % 128 == 127)
                d.push_back(m_difatStart + quint32(d.size() / 128) + 1);
        }
        d.resize(m_difatSectors * 128, kFreeSect);
        // Overwrites the link that the loop appends when the last sector is exactly full, as with
        // 236 FAT sectors, which would otherwise point beyond the DIFAT.
        d[m_difatSectors * 128 - 1] = kEndOfChain;
        PutWords(d, m_difatSectors, kFreeSect);
    }
}

} // namespace

// Puts the root at index 0 from the start; the lookups below and the writer rely on it being
// there.
CompoundFile::CompoundFile() {
    Entry root;
    root.name = QStringLiteral("Root Entry");
    root.type = Root;
    m_entries.push_back(root);
}

CompoundFile CompoundFile::Parse(const QByteArray& file) {
    CompoundFile cf;
    cf.m_entries = CompoundReader(file).Read();
    return cf;
}

// Searches only the direct children of the root and ignores case; streams inside nested storages
// are not found. Returns -1 when no name matches.
int CompoundFile::FindChild(const QString& name) const {
    for (int i : m_entries[0].children)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The pointer leads into m_entries, so adding a stream with SetStream may invalidate it.
const QByteArray* CompoundFile::FindStream(const QString& name) const {
    const int i = FindChild(name);
    return i >= 0 && m_entries[i].type == Stream ? &m_entries[i].data : nullptr;
}

// An existing entry is changed in place and keeps its index and the spelling of its name. A new
// one is appended, so the indices already stored in children lists stay right.
void CompoundFile::SetStream(const QString& name, QByteArray data) {
    const int i = FindChild(name);
    if (i >= 0) {
        m_entries[i].type = Stream;
        m_entries[i].data = std::move(data);
        return;
    }
    Entry e;
    e.name = name;
    e.type = Stream;
    e.data = std::move(data);
    m_entries.push_back(std::move(e));
    m_entries[0].children.push_back(int(m_entries.size()) - 1);
}

// Moves the data out without a copy, while the entry stays in the tree as an empty stream. A
// missing stream and an empty one both return an empty array.
QByteArray CompoundFile::TakeStream(const QString& name) {
    const int i = FindChild(name);
    if (i < 0 || m_entries[i].type != Stream)
        return QByteArray();
    return std::exchange(m_entries[i].data, QByteArray());
}

// The device must be open for writing. The header goes out first, so an exception midway leaves a
// partial container behind.
void CompoundFile::Write(QIODevice& out) const {
    CompoundWriter(m_entries, out).Run();
}

QByteArray CompoundFile::ToBytes() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Write(buffer);
    return bytes;
}

} // namespace xls

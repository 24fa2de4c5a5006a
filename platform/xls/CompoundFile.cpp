/*
 * Reads a compound file into a flat list of directory entries and writes such a list back as a new
 * file. Reading goes from the header to the allocation table, then to the directory and the mini
 * stream, and last to the streams, because each step is found through the ones before. Entries
 * refer to their children by index, the root is entry 0, and the same index serves as directory
 * number on writing. Writing first hands out sector numbers and then puts out the bytes in the
 * same order, so the two halves of Write must change together.
 */
#include "platform/xls/CompoundFile.h"

#include "platform/base/Error.h"
#include "platform/xls/Bytes.h"
#include "platform/base/SystemError.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <functional>

namespace xls {

namespace {

constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
// The same bits as kFreeSect, but used in the directory's sibling and child links, where they mean
// that there is no such entry.
constexpr quint32 kNoStream = 0xFFFFFFFF;
// Streams shorter than this lie in the mini stream. Reading and writing both choose by it, a
// stream of exactly 4096 bytes going to regular sectors.
constexpr quint32 kMiniCutoff = 4096;
constexpr int kMiniSector = 64;
const char kSignature[8] = {char(0xD0), char(0xCF), char(0x11), char(0xE0),
                            char(0xA1), char(0xB1), char(0x1A), char(0xE1)};

[[noreturn]] void Damaged(const QString& why) {
    throw sc::Error(QStringLiteral("Fisierul .xls este deteriorat: %1").arg(why));
}

// Sector reader over the whole file. Sector n starts at (n + 1) * sectorSize; a short last
// sector reads as if padded with zeros.
class SectorFile {
public:
    SectorFile(const QByteArray& file, int sectorSize) : m_file(file), m_size(sectorSize) {
        // The header takes the first sector's place and is not counted; a partial last sector is.
        // A file of 1600 bytes with 512-byte sectors gives (1600 - 512 + 511) / 512 = 3, and
        // sector 2 has 64 bytes of its own.
        m_count = quint32((file.size() - sectorSize + sectorSize - 1) / sectorSize);
    }
    quint32 Count() const { return m_count; }
    int Size() const { return m_size; }
    QByteArray Sector(quint32 n) const {
        if (n >= m_count)
            Damaged(QStringLiteral("sectorul %1 este dincolo de sfarsitul fisierului").arg(n));
        const qint64 start = qint64(n + 1) * m_size;
        QByteArray s = m_file.mid(start, m_size);
        if (s.size() < m_size)
            s.append(m_size - s.size(), '\0');
        return s;
    }
    // The sectors of a chain, concatenated; stops at the end-of-chain mark. A chain longer than
    // the file has sectors is a cycle.
    QByteArray Chain(const std::vector<quint32>& fat, quint32 start, qint64 limitBytes) const {
        // A negative limit reads up to the end mark. With a limit the walk stops once enough bytes
        // are there, so the result may run past it by part of a sector and callers truncate. The
        // reservation is capped by the file's own sectors, so a large declared size cannot ask for
        // more memory than the file warrants.
        QByteArray out;
        if (limitBytes >= 0) // grown to size at once: no copies of a large stream while it grows
            out.reserve(qsizetype(std::min<qint64>(limitBytes + m_size, qint64(m_count) * m_size)));
        quint32 s = start;
        quint32 steps = 0;
        while (s != kEndOfChain) {
            // Both bounds are needed: the table may have fewer entries than the file has sectors,
            // or more, since its last sector is usually not full.
            if (s >= fat.size() || s >= m_count)
                Damaged(QStringLiteral("lant de sectoare invalid"));
            if (++steps > m_count)
                Damaged(QStringLiteral("lant de sectoare ciclic"));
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
    // Length decides before spelling, so "Z" comes before "AA". Write builds its search trees on
    // this order.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

} // namespace

CompoundFile::CompoundFile() {
    Entry root;
    root.name = QStringLiteral("Root Entry");
    root.type = Root;
    m_entries.push_back(root);
}

CompoundFile CompoundFile::Parse(const QByteArray& file) {
    // Header (512 bytes): signature, minor/major version, byte order FFFE, sector shift at 30,
    // mini sector shift at 32, directory sector count at 40 (version 4), FAT sector count at
    // 44, first directory sector at 48, mini stream cutoff at 56, first mini FAT sector at 60,
    // mini FAT sector count at 64, first DIFAT sector at 68, DIFAT sector count at 72, the first
    // 109 FAT sector numbers at 76.
    if (file.size() < 512)
        Damaged(QStringLiteral("fisierul este prea scurt"));
    const char* h = file.constData();
    if (std::memcmp(h, kSignature, 8) != 0)
        Damaged(QStringLiteral("nu este un document compus (semnatura lipseste)"));
    const quint16 major = Get16(h + 26);
    const quint16 shift = Get16(h + 30);
    if (Get16(h + 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        Damaged(QStringLiteral("antet de document compus necunoscut"));
    if (Get16(h + 32) != 6)
        Damaged(QStringLiteral("dimensiune de minisector necunoscuta"));
    const int sectorSize = 1 << shift;
    // The header fills the whole first sector, which is 4096 bytes in version 4, so the 512 bytes
    // checked above are not enough there.
    if (file.size() < sectorSize)
        Damaged(QStringLiteral("fisierul este prea scurt"));
    SectorFile sectors(file, sectorSize);
    const quint32 entriesPerSector = quint32(sectorSize / 4);

    const quint32 fatCount = Get32(h + 44);
    // Bounds the lists built below by the size of the file before anything is reserved for them.
    if (fatCount > sectors.Count())
        Damaged(QStringLiteral("numarul de sectoare FAT depaseste fisierul"));
    std::vector<quint32> fatSectors;
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
        const quint32 s = Get32(h + 76 + 4 * i);
        if (s == kFreeSect || s == kEndOfChain)
            break;
        fatSectors.push_back(s);
    }
    // FAT sector numbers beyond the header's 109 lie in a chain of DIFAT sectors. The last word of
    // such a sector names the next one, so a 512-byte sector carries 127 numbers and one link.
    quint32 difat = Get32(h + 68);
    quint32 difatSteps = 0;
    while (fatSectors.size() < fatCount && difat != kEndOfChain && difat != kFreeSect) {
        if (++difatSteps > sectors.Count())
            Damaged(QStringLiteral("lant DIFAT ciclic"));
        const QByteArray d = sectors.Sector(difat);
        for (quint32 i = 0; i + 1 < entriesPerSector && fatSectors.size() < fatCount; ++i) {
            const quint32 s = Get32(d.constData() + 4 * i);
            if (s == kFreeSect || s == kEndOfChain)
                break;
            fatSectors.push_back(s);
        }
        difat = Get32(d.constData() + 4 * (entriesPerSector - 1));
    }
    std::vector<quint32> fat;
    fat.reserve(fatSectors.size() * entriesPerSector);
    for (quint32 s : fatSectors) {
        const QByteArray d = sectors.Sector(s);
        for (quint32 i = 0; i < entriesPerSector; ++i)
            fat.push_back(Get32(d.constData() + 4 * i));
    }

    // No length is passed for the directory, so its chain is followed to the end mark. It needs
    // the finished FAT.
    const QByteArray dir = sectors.Chain(fat, Get32(h + 48), -1);
    const int dirCount = int(dir.size() / 128);
    if (dirCount == 0)
        Damaged(QStringLiteral("directorul lipseste"));

    // Directory entry (128 bytes): name in UTF-16 (64 bytes) and its byte length with the
    // terminator at 64, type at 66, colour at 67, left/right sibling and child at 68/72/76,
    // CLSID at 80, state bits at 96, times at 100 and 108, start sector at 116, size at 120.
    struct Raw {
        Entry e;
        quint32 left, right, child, start;
        quint64 size;
    };
    std::vector<Raw> raw(dirCount);
    for (int i = 0; i < dirCount; ++i) {
        const char* p = dir.constData() + 128 * i;
        Raw& r = raw[i];
        // The stored length is in bytes and counts the terminator: 22 bytes give 22 / 2 - 1 = 10
        // characters. It is cut to the 64 bytes of the field, and a length of 0 or 1 gives an
        // empty name.
        const int nameBytes = std::min<int>(Get16(p + 64), 64);
        const int chars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        for (int c = 0; c < chars; ++c)
            r.e.name.append(QChar(Get16(p + 2 * c)));
        r.e.type = EntryType(quint8(p[66]));
        r.left = Get32(p + 68);
        r.right = Get32(p + 72);
        r.child = Get32(p + 76);
        r.e.clsid = QByteArray(p + 80, 16);
        r.e.stateBits = Get32(p + 96);
        r.e.created = quint64(Get32(p + 100)) | (quint64(Get32(p + 104)) << 32);
        r.e.modified = quint64(Get32(p + 108)) | (quint64(Get32(p + 112)) << 32);
        r.start = Get32(p + 116);
        // In version 3 the upper half of the size field is left out, since sizes there have 32
        // bits.
        r.size = major == 3 ? quint64(Get32(p + 120)) : (quint64(Get32(p + 120)) | (quint64(Get32(p + 124)) << 32));
    }
    if (raw[0].e.type != Root)
        Damaged(QStringLiteral("intrarea radacina lipseste"));

    const qint64 fileCapacity = qint64(sectors.Count()) * sectorSize;
    // A declared size beyond the file's sectors is refused before memory is taken for it.
    auto checkSize = [&](quint64 size) {
        if (size > quint64(fileCapacity))
            Damaged(QStringLiteral("un flux declara %1 octeti, mai mult decat fisierul").arg(size));
    };
    checkSize(raw[0].size);
    // The root entry's start and size describe the mini stream, not data of the root. It must be
    // loaded before readStream can cut small streams out of it.
    QByteArray miniStream;
    if (raw[0].size > 0 && raw[0].start != kEndOfChain) {
        miniStream = sectors.Chain(fat, raw[0].start, qint64(raw[0].size));
        if (quint64(miniStream.size()) < raw[0].size)
            Damaged(QStringLiteral("ministream mai scurt decat marimea declarata"));
        miniStream.truncate(qint64(raw[0].size));
    }
    std::vector<quint32> miniFat;
    if (Get32(h + 64) > 0 && Get32(h + 60) != kEndOfChain) {
        const QByteArray mf = sectors.Chain(fat, Get32(h + 60), -1);
        for (qsizetype i = 0; i + 4 <= mf.size(); i += 4)
            miniFat.push_back(Get32(mf.constData() + i));
    }
    // Whole 64-byte pieces only, so that copying one never reads past the end of the mini stream.
    const quint32 miniCount = quint32(miniStream.size() / kMiniSector);

    auto readStream = [&](const Raw& r) -> QByteArray {
        checkSize(r.size);
        if (r.size == 0)
            return QByteArray();
        QByteArray data;
        // The size alone tells where a stream lies. One of 100 bytes takes two minisectors through
        // miniFat, 128 bytes, and is then cut to 100; one of 5000 bytes goes through the regular
        // FAT.
        if (r.size < kMiniCutoff) {
            quint32 s = r.start;
            quint32 steps = 0;
            while (s != kEndOfChain && quint64(data.size()) < r.size) {
                if (s >= miniFat.size() || s >= miniCount)
                    Damaged(QStringLiteral("lant de minisectoare invalid"));
                if (++steps > miniCount)
                    Damaged(QStringLiteral("lant de minisectoare ciclic"));
                data.append(miniStream.constData() + qsizetype(s) * kMiniSector, kMiniSector);
                s = miniFat[s];
            }
        } else {
            data = sectors.Chain(fat, r.start, qint64(r.size));
        }
        if (quint64(data.size()) < r.size)
            Damaged(QStringLiteral("fluxul \"%1\" este mai scurt decat marimea declarata").arg(r.e.name));
        data.truncate(qint64(r.size));
        return data;
    };

    CompoundFile cf;
    // The constructor's own root is dropped, so that the file's root, with its class id and times,
    // becomes entry 0.
    cf.m_entries.clear();
    std::vector<char> visited(dirCount, 0);
    // Siblings form a binary tree; the walk collects them in order and refuses cycles.
    std::function<void(quint32, std::vector<int>&, int)> collect = [&](quint32 id, std::vector<int>& into, int depth) {
        if (id == kNoStream)
            return;
        // An entry may be reached once. This catches loops as well as two parents sharing a child,
        // and the depth limit below keeps a long one-sided tree from using up the stack.
        if (id >= quint32(dirCount) || visited[id])
            Damaged(QStringLiteral("arbore de director invalid"));
        if (depth > 256)
            Damaged(QStringLiteral("arbore de director prea adanc"));
        visited[id] = 1;
        collect(raw[id].left, into, depth + 1);
        const Raw& r = raw[id];
        if (r.e.type == Stream || r.e.type == Storage) {
            // The index is kept rather than a reference, because the recursion for a storage's
            // children grows m_entries and may move it. For the same reason the children are
            // gathered in a local list and assigned afterwards.
            const int index = int(cf.m_entries.size());
            cf.m_entries.push_back(r.e);
            into.push_back(index);
            if (r.e.type == Stream) {
                cf.m_entries[index].data = readStream(r);
            } else {
                std::vector<int> kids;
                collect(r.child, kids, depth + 1);
                cf.m_entries[index].children = kids;
            }
        }
        collect(raw[id].right, into, depth + 1);
    };
    cf.m_entries.push_back(raw[0].e);
    // Marks the root as used, so that a link leading back to it is refused like any other repeat.
    visited[0] = 1;
    std::vector<int> rootKids;
    collect(raw[0].child, rootKids, 0);
    cf.m_entries[0].children = rootKids;
    return cf;
}

int CompoundFile::FindChild(const QString& name) const {
    for (int i : m_entries[0].children)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The pointer leads into m_entries and holds until entries are added or this one's data is
// replaced. A storage of that name counts as absent.
const QByteArray* CompoundFile::FindStream(const QString& name) const {
    const int i = FindChild(name);
    return i >= 0 && m_entries[i].type == Stream ? &m_entries[i].data : nullptr;
}

void CompoundFile::SetStream(const QString& name, QByteArray data) {
    const int i = FindChild(name);
    // An existing entry keeps its place, class id and state bits; its type and data are what
    // change.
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

QByteArray CompoundFile::TakeStream(const QString& name) {
    const int i = FindChild(name);
    if (i < 0 || m_entries[i].type != Stream)
        return QByteArray();
    // The entry stays in the tree with empty data, so a later SetStream under this name fills the
    // same place.
    return std::exchange(m_entries[i].data, QByteArray());
}

void CompoundFile::Write(QIODevice& out) const {
    constexpr int kSector = 512;
    const int n = int(m_entries.size());

    // Tree links: each storage's children sorted and hung as a balanced binary tree; nodes on
    // the deepest, incomplete level are red so that every path has the same black count.
    std::vector<quint32> left(n, kNoStream), right(n, kNoStream), child(n, kNoStream);
    std::vector<quint8> colour(n, 1);
    for (int s = 0; s < n; ++s) {
        if (m_entries[s].type == Stream)
            continue;
        std::vector<int> kids = m_entries[s].children;
        std::sort(kids.begin(), kids.end(),
                  [&](int a, int b) { return NameLess(m_entries[a].name, m_entries[b].name); });
        // Counts the complete levels of the tree. Five children give full = 2: depths 0 and 1 hold
        // three black nodes and the two nodes at depth 2 are red. Seven children give full = 3 and
        // no red node.
        int full = 0;
        while ((2 << full) - 1 <= int(kids.size()))
            ++full;
        std::function<quint32(int, int, int)> build = [&](int lo, int hi, int depth) -> quint32 {
            if (lo >= hi)
                return kNoStream;
            const int mid = (lo + hi) / 2;
            const int node = kids[mid];
            colour[node] = depth >= full ? 0 : 1;
            left[node] = build(lo, mid, depth + 1);
            right[node] = build(mid + 1, hi, depth + 1);
            return quint32(node);
        };
        child[s] = build(0, int(kids.size()), 0);
    }

    // Small streams live in the mini stream (64-byte sectors), the rest in regular sectors.
    QByteArray mini;
    std::vector<quint32> miniFat;
    std::vector<quint32> start(n, kEndOfChain);
    std::vector<int> big;
    for (int i = 1; i < n; ++i) {
        const Entry& e = m_entries[i];
        if (e.type != Stream || e.data.isEmpty())
            continue;
        if (quint32(e.data.size()) >= kMiniCutoff) {
            big.push_back(i);
            continue;
        }
        // The mini stream is padded to 64 bytes after each stream, so this division is exact. With
        // 128 bytes there already, a stream of 100 bytes starts at minisector 2, takes two, adds
        // the links 3 and end mark, and is followed by 28 zeros.
        const quint32 first = quint32(mini.size() / kMiniSector);
        const quint32 count = quint32((e.data.size() + kMiniSector - 1) / kMiniSector);
        start[i] = first;
        for (quint32 k = 0; k < count; ++k)
            miniFat.push_back(k + 1 < count ? first + k + 1 : kEndOfChain);
        mini.append(e.data);
        mini.append(int(count * kMiniSector - e.data.size()), '\0');
    }

    auto sectorsFor = [](qint64 bytes) { return quint32((bytes + kSector - 1) / kSector); };
    std::vector<quint32> fat;
    // Adds a run of consecutive sectors to the FAT and gives its first number, or the end mark for
    // an empty run. The order of these calls fixes the order in which the data must be written
    // below.
    auto chain = [&](quint32 count) {
        const quint32 first = quint32(fat.size());
        for (quint32 k = 0; k < count; ++k)
            fat.push_back(k + 1 < count ? first + k + 1 : kEndOfChain);
        return count ? first : kEndOfChain;
    };
    for (int i : big)
        start[i] = chain(sectorsFor(m_entries[i].data.size()));
    const quint32 miniStart = chain(sectorsFor(mini.size()));
    const quint32 dirSectors = sectorsFor(qint64(n) * 128);
    const quint32 dirStart = chain(dirSectors);
    const quint32 miniFatSectors = sectorsFor(qint64(miniFat.size()) * 4);
    const quint32 miniFatStart = chain(miniFatSectors);

    const quint32 used = quint32(fat.size());
    // The FAT also has to cover its own sectors and those of the DIFAT, so its size is found by
    // trial. With 1000 sectors in use, 7 FAT sectors cover 896 entries and fail, while 8 cover
    // 1024 and hold the 1008 needed.
    quint32 fatSectors = 1, difatSectors = 0;
    for (;;) {
        difatSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
        if (used + fatSectors + difatSectors <= fatSectors * 128)
            break;
        ++fatSectors;
    }
    const quint32 fatStart = quint32(fat.size());
    for (quint32 k = 0; k < fatSectors; ++k)
        fat.push_back(kFatSect);
    const quint32 difatStart = quint32(fat.size());
    for (quint32 k = 0; k < difatSectors; ++k)
        fat.push_back(kDifSect);
    fat.resize(fatSectors * 128, kFreeSect);

    auto put = [&](const char* data, qint64 size) {
        if (size > 0 && out.write(data, size) != size)
            throw sc::Error(QStringLiteral("Fisierul .xls nu poate fi scris: %1").arg(sc::FileErrorText(out)));
    };
    auto pad = [&](qint64 size) {
        // A size of 1000 leaves 1000 % 512 = 488 bytes in the last sector and gets 24 zeros; an
        // exact multiple gets none.
        const qint64 rest = (kSector - size % kSector) % kSector;
        if (rest) {
            const QByteArray zeros(int(rest), '\0');
            put(zeros.constData(), rest);
        }
    };

    QByteArray header(512, '\0');
    char* h = header.data();
    std::memcpy(h, kSignature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 44, fatSectors);
    Put32(h + 48, dirStart);
    Put32(h + 56, kMiniCutoff);
    Put32(h + 60, miniFatSectors ? miniFatStart : kEndOfChain);
    Put32(h + 64, miniFatSectors);
    Put32(h + 68, difatSectors ? difatStart : kEndOfChain);
    Put32(h + 72, difatSectors);
    // The header has room for the first 109 FAT sectors. They lie one after another, so their
    // numbers are counted up from fatStart.
    for (int i = 0; i < 109; ++i)
        Put32(h + 76 + 4 * i, quint32(i) < fatSectors ? fatStart + quint32(i) : kFreeSect);
    put(header.constData(), 512);

    for (int i : big) {
        put(m_entries[i].data.constData(), m_entries[i].data.size());
        pad(m_entries[i].data.size());
    }
    put(mini.constData(), mini.size());
    pad(mini.size());

    QByteArray dir(int(dirSectors * kSector), '\0');
    // Four entries fill a sector. Places beyond the last real entry keep type 0 and links that
    // lead nowhere, which marks them as unused.
    for (quint32 i = 0; i < dirSectors * 4; ++i) {
        char* p = dir.data() + 128 * i;
        Put32(p + 68, kNoStream);
        Put32(p + 72, kNoStream);
        Put32(p + 76, kNoStream);
        if (int(i) >= n)
            continue;
        const Entry& e = m_entries[i];
        // The 64-byte name field holds 31 characters and the terminator.
        const QString name = e.name.left(31);
        for (int c = 0; c < name.size(); ++c)
            Put16(p + 2 * c, name[c].unicode());
        Put16(p + 64, quint16((name.size() + 1) * 2));
        p[66] = char(i == 0 ? Root : e.type);
        p[67] = char(i == 0 ? 1 : colour[i]);
        Put32(p + 68, left[i]);
        Put32(p + 72, right[i]);
        Put32(p + 76, child[i]);
        std::memcpy(p + 80, e.clsid.leftJustified(16, '\0').constData(), 16);
        Put32(p + 96, e.stateBits);
        if (e.type != Stream) {
            Put32(p + 100, quint32(e.created));
            Put32(p + 104, quint32(e.created >> 32));
            Put32(p + 108, quint32(e.modified));
            Put32(p + 112, quint32(e.modified >> 32));
        }
        // For the root, the start and size fields carry the mini stream, as Parse expects.
        if (i == 0) {
            Put32(p + 116, mini.isEmpty() ? kEndOfChain : miniStart);
            Put32(p + 120, quint32(mini.size()));
        } else if (e.type == Stream) {
            Put32(p + 116, e.data.isEmpty() ? kEndOfChain : start[i]);
            Put32(p + 120, quint32(e.data.size()));
        }
    }
    put(dir.constData(), dir.size());

    QByteArray words;
    auto putWords = [&](const std::vector<quint32>& v, quint32 sectorsOut, quint32 filler) {
        words = QByteArray(qsizetype(sectorsOut) * kSector, '\0');
        for (quint32 k = 0; k < sectorsOut * 128; ++k)
            Put32(words.data() + 4 * k, k < v.size() ? v[k] : filler);
        put(words.constData(), words.size());
    };
    putWords(miniFat, miniFatSectors, kFreeSect);
    putWords(fat, fatSectors, kFreeSect);
    if (difatSectors) {
        // The numbers from the 110th on, with a link in the last word of a sector. At size 127 the
        // link is difatStart + 0 + 1, at size 255 it is difatStart + 1 + 1; the link in the last
        // sector is then replaced by the end mark.
        std::vector<quint32> d;
        for (quint32 k = 109; k < fatSectors; ++k) {
            d.push_back(fatStart + k);
            if (d.size() % 128 == 127)
                d.push_back(difatStart + quint32(d.size() / 128) + 1);
        }
        d.resize(difatSectors * 128, kFreeSect);
        d[difatSectors * 128 - 1] = kEndOfChain;
        putWords(d, difatSectors, kFreeSect);
    }
}

QByteArray CompoundFile::ToBytes() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Write(buffer);
    return bytes;
}

} // namespace xls

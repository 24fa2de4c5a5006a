#include "store/JournalIndex.h"

#include "platform/base/Error.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace journal {

namespace {

constexpr char kMagic[8] = {'S', 'C', 'J', 'R', 'I', 'D', '0', '1'};
constexpr qint64 kHeaderSize = 40;
constexpr qint64 kCountAt = 24;
constexpr quint64 kSeed = 0xcbf29ce484222325ULL;
constexpr quint64 kPrime = 0x100000001b3ULL;
// Bounds the read buffer of DecodeIds to 2048 records, however long the volume is.
constexpr quint32 kChunkRecords = 2048;

// Identifiers must be folded in record order, since the sum depends on it. The unsigned product
// wraps modulo 2^64.
quint64 Step(quint64 sum, qint64 id) {
    return (sum ^ quint64(id)) * kPrime;
}

// FNV-1a of the volume's first record: tells a side file made for another volume of the same
// shape (a journal put back from elsewhere) from this volume's.
quint64 Fingerprint(const dbase::Table& volume, quint32 count) {
    // An empty volume or a failed read gives 0, which then does not match the hash stored for a
    // real first record.
    if (count == 0)
        return 0;
    QByteArray record(volume.RecordLength(), '\0');
    if (!volume.ReadRecordBytes(0, 1, record.data()))
        return 0;
    quint64 hash = kSeed;
    for (const char c : record)
        hash = (hash ^ quint8(c)) * kPrime;
    return hash;
}

struct Header {
    quint32 headerLength = 0;
    quint32 recordLength = 0;
    quint64 fingerprint = 0;
    quint64 covered = 0;
    quint64 checksum = kSeed;
};

// The last field ends at 32 + 8 = 40, which is kHeaderSize. ReadHeader uses the same offsets, so
// both change together.
QByteArray HeaderBytes(const Header& h) {
    QByteArray bytes(kHeaderSize, '\0');
    char* p = bytes.data();
    std::memcpy(p, kMagic, sizeof kMagic);
    qToLittleEndian(h.headerLength, p + 8);
    qToLittleEndian(h.recordLength, p + 12);
    qToLittleEndian(h.fingerprint, p + 16);
    qToLittleEndian(h.covered, p + 24);
    qToLittleEndian(h.checksum, p + 32);
    return bytes;
}

// The most entries a side file may claim for a volume of `count` records: an older copy of the
// volume may have fewer records than its side file covers, never more than a volume of this
// record length can hold (4 GiB). Whatever the header says, nothing larger is ever allocated.
quint64 MaxEntries(const dbase::Table& volume, quint32 count) {
    const quint64 recordLength = quint64(std::max(1, volume.RecordLength()));
    return std::max<quint64>(count, (quint64(1) << 32) / recordLength);
}

// Whether the file holds the `covered` entries its header claims, without overflow.
bool HoldsEntries(const sc::NativeFile& file, quint64 covered) {
    const qint64 size = file.Size();
    return size >= kHeaderSize && covered <= quint64(size - kHeaderSize) / 8;
}

// The header, when it is one of ours made for this volume (its lengths and first record).
bool ReadHeader(const sc::NativeFile& file, const dbase::Table& volume, quint32 count, Header* h) {
    char bytes[kHeaderSize];
    if (file.ReadAt(0, bytes, kHeaderSize) != kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return false;
    h->headerLength = qFromLittleEndian<quint32>(bytes + 8);
    h->recordLength = qFromLittleEndian<quint32>(bytes + 12);
    h->fingerprint = qFromLittleEndian<quint64>(bytes + 16);
    h->covered = qFromLittleEndian<quint64>(bytes + 24);
    h->checksum = qFromLittleEndian<quint64>(bytes + 32);
    return h->headerLength == quint32(volume.HeaderLength()) && h->recordLength == quint32(volume.RecordLength()) &&
           h->covered <= MaxEntries(volume, count) && HoldsEntries(file, h->covered) &&
           (h->covered == 0 || count == 0 || h->fingerprint == Fingerprint(volume, count));
}

// The header's entries, read back and checked against its checksum; false when they do not add up.
bool ReadEntries(const sc::NativeFile& file, const Header& h, std::vector<qint64>* ids) {
    std::vector<char> bytes(size_t(h.covered) * 8);
    if (file.ReadAt(kHeaderSize, bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return false;
    ids->resize(size_t(h.covered));
    quint64 sum = kSeed;
    for (size_t i = 0; i < ids->size(); ++i) {
        (*ids)[i] = qFromLittleEndian<qint64>(bytes.data() + i * 8);
        sum = Step(sum, (*ids)[i]);
    }
    if (sum == h.checksum)
        return true;
    ids->clear();
    return false;
}

// Entry i starts at byte 40 + 8 * i, so entry 3 is at 64. Writing no entries counts as success.
bool WriteEntries(sc::NativeFile& file, quint64 first, const qint64* ids, size_t n) {
    if (n == 0)
        return true;
    std::vector<char> bytes(n * 8);
    for (size_t i = 0; i < n; ++i)
        qToLittleEndian(ids[i], bytes.data() + i * 8);
    return file.WriteAt(kHeaderSize + qint64(first) * 8, bytes.data(), qint64(bytes.size()));
}

// The entries first, then the count and checksum that cover them.
void WriteAll(sc::NativeFile& file, Header h, const std::vector<qint64>& ids) {
    // The caller's count and checksum are replaced here, so only the lengths and the fingerprint
    // of h matter.
    h.covered = ids.size();
    h.checksum = kSeed;
    for (const qint64 id : ids)
        h.checksum = Step(h.checksum, id);
    // Cutting the file to its header first drops the old entries. If the rewrite stops early, the
    // old count asks for more bytes than the file has, or the old checksum fails over entries that
    // differ.
    if (file.Resize(kHeaderSize) && WriteEntries(file, 0, ids.data(), ids.size()))
        file.WriteAt(0, HeaderBytes(h).constData(), kHeaderSize);
}

// Takes leading blanks, an optional minus and digits up to the first other character: "  -12"
// gives -12 and "12.5" gives 12. A field without digits there gives -1.
qint64 ParseId(const char* text, int length) {
    int i = 0;
    while (i < length && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < length && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == length || text[i] < '0' || text[i] > '9')
        return -1;
    qint64 value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

} // namespace

QString IndexPath(const QString& volumePath) {
    // Only the last extension is replaced, so REGISJUR_0002.DBF gets REGISJUR_0002.IDS and each
    // volume has its own side file.
    const QFileInfo info(volumePath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".IDS");
}

std::vector<qint64> LoadIndex(const QString& indexPath, const dbase::Table& volume, quint32 count) {
    std::vector<qint64> ids;
    try {
        sc::NativeFile file;
        if (count == 0 || file.OpenRegular(indexPath, sc::NativeFile::ReadOnly) != sc::NativeFile::Opened::Yes)
            return ids;
        Header h;
        if (!ReadHeader(file, volume, count, &h) || !ReadEntries(file, h, &ids))
            return ids;
        // Entries past the volume's end belong to rows this copy of the volume does not have.
        if (ids.size() > count)
            ids.resize(count);
        // The last entry used must name its record's registration, as a check of the whole.
        if (!ids.empty()) {
            std::vector<qint64> last(ids.size() - 1);
            DecodeIds(volume, quint32(ids.size()), &last);
            if (last.back() != ids.back())
                ids.clear();
        }
    } catch (const std::exception&) {
        // A side file that cannot be used is read around: the volume has every identifier.
        ids.clear();
    }
    return ids;
}

void DecodeIds(const dbase::Table& volume, quint32 count, std::vector<qint64>* ids) {
    const int field = volume.FieldIndexOrThrow(regis::IDREGIS);
    const dbase::Field& f = volume.Fields().at(field);
    const int length = volume.RecordLength();
    std::vector<char> buffer(size_t(kChunkRecords) * size_t(length));
    for (quint32 first = quint32(ids->size()); first < count;) {
        const quint32 n = std::min(kChunkRecords, count - first);
        if (!volume.ReadRecordBytes(first, n, buffer.data()))
            throw sc::Error(QCoreApplication::translate("journal", "%1: nu pot citi inregistrarea %2")
                                .arg(volume.Path(), QString::number(first + 1)));
        for (quint32 i = 0; i < n; ++i)
            ids->push_back(ParseId(buffer.data() + size_t(i) * size_t(length) + f.offset, f.length));
        first += n;
    }
}

void UpdateIndex(const QString& indexPath, const dbase::Table& volume, quint32 count, qint64 lastId,
                 const std::vector<qint64>* known) {
    if (count == 0)
        return;
    // The identifiers of records [first, count), from `known` where it has them.
    auto idsFrom = [&](quint32 first) {
        std::vector<qint64> ids;
        if (known && known->size() >= count) {
            ids.assign(known->begin() + first, known->begin() + count);
            return ids;
        }
        ids.resize(first, 0);
        DecodeIds(volume, count - 1, &ids);
        ids.push_back(lastId);
        ids.erase(ids.begin(), ids.begin() + first);
        return ids;
    };
    try {
        sc::NativeFile file;
        if (file.OpenRegular(indexPath, sc::NativeFile::OpenOrCreate) != sc::NativeFile::Opened::Yes)
            return;
        Header h;
        if (!ReadHeader(file, volume, count, &h)) {
            h = Header{quint32(volume.HeaderLength()), quint32(volume.RecordLength()), 0, 0, kSeed};
            h.fingerprint = Fingerprint(volume, count);
            WriteAll(file, h, idsFrom(0));
            return;
        }
        h.fingerprint = Fingerprint(volume, count);
        if (h.covered >= count) {
            // Ahead of the volume: the entries of the records it has, read back and checked, and
            // the new one.
            std::vector<qint64> ids;
            if (!ReadEntries(file, h, &ids)) {
                WriteAll(file, h, idsFrom(0));
                return;
            }
            ids.resize(count - 1);
            ids.push_back(idsFrom(count - 1).back());
            WriteAll(file, h, ids);
            return;
        }
        const quint32 first = quint32(h.covered);
        const std::vector<qint64> ids = idsFrom(first);
        for (const qint64 id : ids)
            h.checksum = Step(h.checksum, id);
        h.covered = count;
        if (WriteEntries(file, first, ids.data(), ids.size()))
            file.WriteAt(0, HeaderBytes(h).constData(), kHeaderSize);
    } catch (const std::exception&) {
        // The side file only saves time; the next writer or reader makes it again.
    }
}

void WriteIndex(const QString& indexPath, const dbase::Table& volume, const std::vector<qint64>& ids) {
    try {
        sc::NativeFile file;
        if (ids.empty() || file.OpenRegular(indexPath, sc::NativeFile::OpenOrCreate) != sc::NativeFile::Opened::Yes)
            return;
        const Header h{quint32(volume.HeaderLength()), quint32(volume.RecordLength()),
                       Fingerprint(volume, quint32(ids.size())), 0, kSeed};
        WriteAll(file, h, ids);
    } catch (const std::exception&) {
    }
}

} // namespace journal

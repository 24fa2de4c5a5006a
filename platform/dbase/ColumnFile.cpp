#include "platform/dbase/ColumnFile.h"

#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/ParallelSort.h"
#include "platform/dbase/Table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>

namespace dbase {

// Layout of the side file (little-endian, as the machines that run the program are):
//   header, 96 bytes: 0 magic "SCCOL\r\n\x1A", 8 byte order mark 0x01020304, 12 format version,
//   16 table size, 24 table's last write (ms since 1970), 32 record count, 36 change counter,
//   40 header length, 44 record length, 48 digest of the fields' layout, 56 number of columns,
//   60 records in the kept order (0: none), 64 bytes of the sections, 72 the digest of the first
//   sections (marks, hashes, order), 80 the digest of bytes 0-79;
//   then one 48-byte entry per column: 0 field, 4 kind, 8 order of its numbers, 12 distinct
//   values, 16 bytes of the values, 24 hash slots, 32 values in alphabetical order (0 or all),
//   40 the digest of its sections;
//   then the keys of the kept order, 8 bytes each (field, descending);
//   then the sections, each padded to 8 bytes: the deleted marks (1 byte a record), the records'
//   hashes (8 bytes) and the kept order (4 bytes a record); then each column's numbers (8),
//   dates (4) or ids (4), followed for a text column by its values (each ending in a NUL), their
//   starts (4 bytes, one more than the values), the hash slots (4) and the alphabetical order (4).
// The first sections are read at the opening, a column's when a query first needs it.
struct ColumnFileAccess {
    static constexpr char kMagic[8] = {'S', 'C', 'C', 'O', 'L', '\r', '\n', '\x1A'};
    static constexpr quint32 kByteOrder = 0x01020304;
    static constexpr quint32 kVersion = 1;
    static constexpr int kHeader = 96;
    static constexpr int kEntry = 48;
    static constexpr int kKey = 8;
    // Records compared with their kept hashes when a side file is taken.
    static constexpr quint32 kSamples = 64;
    static constexpr size_t kPiece = size_t(4) << 20;

    struct Section {
        char* data = nullptr;
        quint64 bytes = 0;
    };

    static quint64 Padded(quint64 n) { return (n + 7) & ~quint64(7); }

    static quint64 Mix(quint64 h, quint64 v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }

    // A digest of bytes, four lanes of 8 bytes so that it keeps up with reading.
    static quint64 Digest(const char* p, size_t n) { return ColumnStore::RecordHashOf(p, n); }

    static quint64 LayoutDigest(int headerLength, int recordLength, const QList<Field>& fields) {
        quint64 h = Mix(quint64(headerLength), quint64(recordLength));
        for (const Field& f : fields) {
            const QByteArray name = f.name.toUtf8();
            h = Mix(h, Digest(name.constData(), size_t(name.size())));
            h = Mix(h, quint64(uchar(f.type)) | quint64(f.length) << 8 | quint64(f.decimals) << 24 |
                           quint64(f.offset) << 32);
        }
        return h;
    }

    // The digest of sections read or written in pieces of kPiece, the pieces' digests computed
    // side by side and folded in order.
    static quint64 SectionsDigest(const std::vector<Section>& sections, quint32 threads,
                                  const std::function<bool(const Section&, quint64, quint64)>& before = {}) {
        struct Piece {
            size_t section;
            quint64 at, bytes;
        };
        std::vector<Piece> pieces;
        for (size_t s = 0; s < sections.size(); ++s)
            for (quint64 at = 0; at < sections[s].bytes; at += kPiece)
                pieces.push_back({s, at, std::min<quint64>(kPiece, sections[s].bytes - at)});
        std::vector<quint64> digests(pieces.size());
        std::atomic<bool> ok = true;
        ParallelFor(quint32(pieces.size()), threads, [&](quint32 i) {
            const Piece& p = pieces[i];
            if (!ok)
                return;
            if (before && !before(sections[p.section], p.at, p.bytes)) {
                ok = false;
                return;
            }
            digests[i] = Digest(sections[p.section].data + p.at, size_t(p.bytes));
        });
        if (!ok)
            return 0;
        quint64 h = 0x243F6A8885A308D3ull;
        for (size_t i = 0; i < pieces.size(); ++i)
            h = Mix(Mix(h, digests[i]), pieces[i].section);
        return h;
    }

    static void Put32(char* p, quint32 v) { std::memcpy(p, &v, 4); }
    static void Put64(char* p, quint64 v) { std::memcpy(p, &v, 8); }
    static quint32 Get32(const char* p) {
        quint32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static quint64 Get64(const char* p) {
        quint64 v;
        std::memcpy(&v, p, 8);
        return v;
    }

    // Where the store stands, as a side file written now would hold it (the columns of the side
    // file it was read from, read or not, count as the store's).
    static ColumnStore::Saved State(const ColumnStore& s);
    // Whether the side file falls behind the store so far that it is worth writing again.
    static bool Behind(const ColumnStore& s);

    // A column of the side file not read yet: its entry and where its sections start.
    struct Pending {
        QByteArray entry;
        qint64 at = 0;
    };

    static bool Save(ColumnStore& s, const QString& tablePath);
    static bool ColumnEntry(const CachedColumn& c, quint64 count, char* entry, std::vector<Section>& sections);
    static bool WriteFile(const QString& path, const char* header, const QByteArray& directory, const QByteArray& keys,
                          const std::vector<Section>& base, const std::vector<std::vector<Section>>& columns);
    static bool SamplesMatch(Table& table, const ColumnStore& s, bool changed);
    static bool TakeOrder(ColumnStore& s, const std::vector<OrderKey>& keys,
                          std::shared_ptr<std::vector<quint32>> order);
    static std::unique_ptr<ColumnStore> Load(Table& table);
    static bool ReadColumn(ColumnStore& s, CachedColumn& c);
    static bool Holds(const ColumnStore& s, int field);
    // The sections of a column of `count` records as its entry describes them, allocated in `c`;
    // false when the entry does not fit the table or the file's size.
    // With `sections` null only the bytes are counted.
    static bool ColumnSections(const Table& table, const char* entry, quint32 count, quint64 available, CachedColumn& c,
                               std::vector<Section>* sections, quint64* bytes);
    static bool ReadSections(const sc::NativeFile& in, qint64 at, const std::vector<Section>& sections, quint32 threads,
                             quint64 digest);
    static bool SoundText(const CachedColumn& c, quint32 values);
};

struct ColumnStore::SideFile {
    sc::NativeFile file;
    quint32 count = 0;
    std::map<int, ColumnFileAccess::Pending> pending;
    std::vector<int> fields; // every column it holds
};

bool ColumnFileAccess::Holds(const ColumnStore& s, int field) {
    return s.m_side && s.m_side->pending.count(field) > 0;
}

ColumnStore::Saved ColumnFileAccess::State(const ColumnStore& s) {
    ColumnStore::Saved state;
    state.valid = true;
    state.count = s.m_count;
    state.counter = s.m_counter;
    for (const auto& [field, column] : s.m_columns)
        state.fields[field] = !column->dictionary.m_sorted.empty();
    if (s.m_side)
        for (const auto& [field, pending] : s.m_side->pending)
            state.fields[field] = Get64(pending.entry.constData() + 32) != 0;
    state.order = s.m_firstOrder;
    return state;
}

bool ColumnFileAccess::Behind(const ColumnStore& s) {
    const ColumnStore::Saved& saved = s.m_saved;
    if (!saved.valid || saved.stale || s.m_count < saved.count || saved.order != s.m_firstOrder)
        return true;
    for (const auto& [field, sorted] : State(s).fields) {
        const auto found = saved.fields.find(field);
        if (found == saved.fields.end() || (sorted && !found->second))
            return true;
    }
    // Appends past a sixty-fourth of the records, or more change steps than the change steps'
    // side file is sure to hold (the difference wraps when the counter went back).
    return s.m_count - saved.count > saved.count / 64 || s.m_counter - saved.counter > columnfile::kChangeSlots / 2;
}

// Writes the side file beside the old one under a name of this process, then puts it in place in
// one step.
bool ColumnFileAccess::WriteFile(const QString& path, const char* header, const QByteArray& directory,
                                 const QByteArray& keys, const std::vector<Section>& base,
                                 const std::vector<std::vector<Section>>& columns) {
    // A creation scratch (see filenames::Scratch), held locked while it is written so that the
    // start-up sweep leaves it alone; the number is this process's and a random one, since
    // stations that share the folder may run processes of the same number.
    const QString scratch = path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) +
                            QString::number(QRandomGenerator::global()->bounded(1000000)) + QStringLiteral(".tmp");
    sc::NativeFile out;
    if (!out.Open(scratch, sc::NativeFile::CreateTruncate))
        return false;
    std::optional<sc::RangeLock> held;
    if (out.TryLock(filenames::kCreationScratchLock, 1, true))
        held.emplace(out, filenames::kCreationScratchLock, 1);
    bool ok = out.WriteAt(0, header, kHeader) && out.WriteAt(kHeader, directory.constData(), directory.size()) &&
              out.WriteAt(kHeader + directory.size(), keys.constData(), keys.size());
    qint64 at = kHeader + directory.size() + keys.size();
    static const char zeros[8] = {};
    auto write = [&](const Section& section) {
        if (!ok)
            return;
        ok = out.WriteAt(at, section.data, qint64(section.bytes));
        const quint64 pad = Padded(section.bytes) - section.bytes;
        ok = ok && (pad == 0 || out.WriteAt(at + qint64(section.bytes), zeros, qint64(pad)));
        at += qint64(Padded(section.bytes));
    };
    for (const Section& section : base)
        write(section);
    for (const auto& sections : columns)
        for (const Section& section : sections)
            write(section);
    held.reset();
    out.Close();
    if (!ok || !sc::ReplaceFile(scratch, path)) {
        QFile::remove(scratch);
        return false;
    }
    return true;
}

// A column's entry of the directory and its sections; false when it does not cover `count` records.
bool ColumnFileAccess::ColumnEntry(const CachedColumn& c, quint64 count, char* entry, std::vector<Section>& sections) {
    const TextDictionary& d = c.dictionary;
    auto add = [&](const void* data, quint64 bytes) {
        sections.push_back({const_cast<char*>(static_cast<const char*>(data)), bytes});
    };
    Put32(entry, quint32(c.field));
    Put32(entry + 4, quint32(c.kind));
    Put32(entry + 8, quint32(c.order));
    switch (c.kind) {
    case CachedColumn::Number:
        if (c.numbers.size() != count)
            return false;
        add(c.numbers.data(), count * 8);
        break;
    case CachedColumn::Date:
        if (c.dates.size() != count)
            return false;
        add(c.dates.data(), count * 4);
        break;
    case CachedColumn::Text: {
        if (c.ids.size() != count)
            return false;
        const bool sorted = d.m_sorted.size() == d.Size() && d.m_ranks.size() == d.Size();
        Put32(entry + 12, d.Size());
        Put64(entry + 16, d.m_raw.size());
        Put64(entry + 24, d.m_slots.size());
        Put64(entry + 32, sorted ? d.Size() : 0);
        add(c.ids.data(), count * 4);
        add(d.m_raw.data(), d.m_raw.size());
        add(d.m_starts.data(), d.m_starts.size() * 4);
        add(d.m_slots.data(), d.m_slots.size() * 4);
        if (sorted)
            add(d.m_sorted.data(), d.m_sorted.size() * 4);
        break;
    }
    }
    return true;
}

bool ColumnFileAccess::Save(ColumnStore& s, const QString& tablePath) {
    if (!s.m_valid || s.m_count == 0 || s.m_deleted.size() != s.m_count || s.m_hashes.size() != s.m_count)
        return false;
    if (!Behind(s))
        return true;
    // The columns still in the old side file are read first, so that the new one holds them too,
    // and those of the order kept.
    QList<int> fields;
    if (s.m_side)
        for (const auto& [field, pending] : s.m_side->pending)
            fields.append(field);
    for (const OrderKey& k : s.m_firstOrder)
        if (!s.m_columns.count(k.field))
            fields.append(k.field);
    if (!fields.isEmpty()) {
        s.Sync(fields);
        if (!s.m_valid || s.m_count == 0 || s.m_deleted.size() != s.m_count)
            return false;
    }
    // Every column is in memory now: the old side file is let go, since Windows replaces no file
    // that is open.
    s.m_side.reset();
    s.m_sideRedone.clear();
    const quint64 count = s.m_count;
    const quint32 threads = s.SortThreads().Count();
    auto add = [](std::vector<Section>& to, const void* data, quint64 bytes) {
        to.push_back({const_cast<char*>(static_cast<const char*>(data)), bytes});
    };
    std::vector<Section> base;
    add(base, s.m_deleted.data(), count);
    add(base, s.m_hashes.data(), count * 8);
    // The order kept is the first one asked for, made again when another came after it.
    quint32 ordered = 0;
    QByteArray keys;
    std::shared_ptr<const std::vector<quint32>> order;
    if (s.m_ordering && s.m_ordering->keys == s.m_firstOrder && s.m_ordering->records->size() == count) {
        order = s.m_ordering->records;
    } else if (!s.m_firstOrder.empty()) {
        auto records = std::make_shared<std::vector<quint32>>(count);
        for (quint32 r = 0; r < count; ++r)
            (*records)[r] = r;
        s.Sort(s.m_firstOrder, *records);
        order = std::move(records);
    }
    if (order) {
        ordered = quint32(count);
        for (const OrderKey& k : s.m_firstOrder) {
            char key[kKey] = {};
            Put32(key, quint32(k.field));
            Put32(key + 4, k.descending ? 1 : 0);
            keys.append(key, kKey);
        }
        add(base, order->data(), count * 4);
    }
    QByteArray directory;
    std::vector<std::vector<Section>> columns;
    for (const auto& [field, column] : s.m_columns) {
        char entry[kEntry] = {};
        std::vector<Section> sections;
        if (!ColumnEntry(*column, count, entry, sections))
            return false;
        Put64(entry + 40, SectionsDigest(sections, threads));
        directory.append(entry, kEntry);
        columns.push_back(std::move(sections));
    }
    quint64 payload = 0;
    for (const Section& section : base)
        payload += Padded(section.bytes);
    for (const auto& sections : columns)
        for (const Section& section : sections)
            payload += Padded(section.bytes);

    char header[kHeader] = {};
    std::memcpy(header, kMagic, 8);
    Put32(header + 8, kByteOrder);
    Put32(header + 12, kVersion);
    Put64(header + 16, quint64(s.m_size));
    Put64(header + 24, quint64(s.m_mtime));
    Put32(header + 32, s.m_count);
    Put32(header + 36, s.m_counter);
    Put32(header + 40, quint32(s.m_headerLength));
    Put32(header + 44, quint32(s.m_recordLength));
    Put64(header + 48, LayoutDigest(s.m_headerLength, s.m_recordLength, s.m_fields));
    Put32(header + 56, quint32(s.m_columns.size()));
    Put32(header + 60, ordered);
    Put64(header + 64, payload);
    Put64(header + 72, SectionsDigest(base, threads));
    Put64(header + 80, Digest(header, 80));

    if (!WriteFile(columnfile::PathFor(tablePath), header, directory, keys, base, columns))
        return false;
    s.m_saved = State(s);
    return true;
}

// The kept order read from the side file, taken when it is one of every record.
bool ColumnFileAccess::TakeOrder(ColumnStore& s, const std::vector<OrderKey>& keys,
                                 std::shared_ptr<std::vector<quint32>> order) {
    std::vector<uchar> seen(s.m_count, 0);
    for (const quint32 r : *order) {
        if (r >= s.m_count || seen[r])
            return false;
        seen[r] = 1;
    }
    s.m_ordering = std::make_unique<ColumnStore::Ordering>();
    s.m_ordering->keys = keys;
    s.m_ordering->records = std::move(order);
    s.m_firstOrder = keys;
    return true;
}

// Checked against the table: sampled records, the last one among them, must have the bytes their
// kept hashes were taken of; of a table changed since (`changed`), most of them.
bool ColumnFileAccess::SamplesMatch(Table& table, const ColumnStore& s, bool changed) {
    const size_t length = size_t(table.RecordLength());
    const quint32 count = s.m_count;
    std::vector<char> record(length);
    quint32 differ = 0;
    for (quint32 k = 0; k <= kSamples; ++k) {
        const quint32 r = k == kSamples ? count - 1 : quint32(quint64(count) * k / kSamples);
        if (!table.ReadRecordBytes(r, 1, record.data()))
            return false;
        differ += ColumnStore::RecordHashOf(record.data(), length) != s.m_hashes[r];
    }
    return changed ? differ <= kSamples / 2 : differ == 0;
}

bool ColumnFileAccess::ColumnSections(const Table& table, const char* e, quint32 count, quint64 available,
                                      CachedColumn& c, std::vector<Section>* sections, quint64* bytes) {
    const QList<Field>& fields = table.Fields();
    const quint32 field = Get32(e);
    const quint32 kind = Get32(e + 4);
    const quint32 order = Get32(e + 8);
    bool ok = false;
    if (field >= quint32(fields.size()) || kind != quint32(ColumnStore::KindOf(fields[int(field)].type, &ok)) || !ok ||
        order > 2)
        return false;
    c.kind = CachedColumn::Kind(kind);
    c.field = int(field);
    c.order = CachedColumn::Order(order);
    *bytes = 0;
    switch (c.kind) {
    case CachedColumn::Number:
        *bytes = Padded(quint64(count) * 8);
        if (*bytes > available)
            return false;
        if (sections) {
            c.numbers.resize(count);
            sections->push_back({reinterpret_cast<char*>(c.numbers.data()), quint64(count) * 8});
        }
        return true;
    case CachedColumn::Date:
        *bytes = Padded(quint64(count) * 4);
        if (*bytes > available)
            return false;
        if (sections) {
            c.dates.resize(count);
            sections->push_back({reinterpret_cast<char*>(c.dates.data()), quint64(count) * 4});
        }
        return true;
    case CachedColumn::Text:
        break;
    }
    const quint64 values = Get32(e + 12);
    const quint64 raw = Get64(e + 16);
    const quint64 slotCount = Get64(e + 24);
    const quint64 sorted = Get64(e + 32);
    // The slots are a power of two, at least twice the values; every value ends in a NUL.
    if (raw > available || slotCount > available || values > raw || (sorted != 0 && sorted != values) ||
        slotCount < values * 2 || (slotCount & (slotCount - 1)) != 0)
        return false;
    *bytes = Padded(quint64(count) * 4) + Padded(raw) + Padded((values + 1) * 4) + Padded(slotCount * 4) +
             Padded(sorted * 4);
    if (*bytes > available)
        return false;
    if (!sections)
        return true;
    TextDictionary& d = c.dictionary;
    c.ids.resize(count);
    d.m_raw.resize(raw);
    d.m_starts.resize(values + 1);
    d.m_slots.resize(slotCount);
    d.m_sorted.resize(sorted);
    sections->push_back({reinterpret_cast<char*>(c.ids.data()), quint64(count) * 4});
    sections->push_back({d.m_raw.data(), raw});
    sections->push_back({reinterpret_cast<char*>(d.m_starts.data()), (values + 1) * 4});
    sections->push_back({reinterpret_cast<char*>(d.m_slots.data()), slotCount * 4});
    if (sorted)
        sections->push_back({reinterpret_cast<char*>(d.m_sorted.data()), sorted * 4});
    return true;
}

// Reads the sections laid out from `at` side by side in pieces, each piece's digest taken as it
// arrives; true when all were read and their digest is `digest`.
bool ColumnFileAccess::ReadSections(const sc::NativeFile& in, qint64 at, const std::vector<Section>& sections,
                                    quint32 threads, quint64 digest) {
    std::vector<qint64> offsets;
    for (const Section& section : sections) {
        offsets.push_back(at);
        at += qint64(Padded(section.bytes));
    }
    const quint64 found = SectionsDigest(sections, threads, [&](const Section& section, quint64 from, quint64 bytes) {
        const size_t index = size_t(&section - sections.data());
        return in.ReadAt(offsets[index] + qint64(from), section.data + from, qint64(bytes)) == qint64(bytes);
    });
    return found != 0 && found == digest;
}

// Whole, yet checked as a reader must: no id, start or slot may point outside the column.
bool ColumnFileAccess::SoundText(const CachedColumn& c, quint32 values) {
    const TextDictionary& d = c.dictionary;
    bool ok = d.m_starts[0] == 0 && d.m_starts[values] == d.m_raw.size();
    for (quint32 v = 0; v < values && ok; ++v)
        ok = d.m_starts[v + 1] > d.m_starts[v] && d.m_raw[d.m_starts[v + 1] - 1] == '\0';
    for (const quint32 slot : d.m_slots)
        ok = ok && slot <= values;
    for (const quint32 id : c.ids)
        ok = ok && id < values;
    return ok;
}

bool ColumnFileAccess::ReadColumn(ColumnStore& s, CachedColumn& c) {
    if (!s.m_side)
        return false;
    const auto found = s.m_side->pending.find(c.field);
    if (found == s.m_side->pending.end())
        return false;
    const Pending pending = found->second;
    s.m_side->pending.erase(found);
    const quint32 count = s.m_side->count;
    const qint64 fileSize = s.m_side->file.Size();
    CachedColumn loaded;
    std::vector<Section> sections;
    quint64 bytes = 0;
    const char* e = pending.entry.constData();
    try {
        if (fileSize < pending.at ||
            !ColumnSections(*s.m_table, e, count, quint64(fileSize - pending.at), loaded, &sections, &bytes) ||
            loaded.field != c.field ||
            !ReadSections(s.m_side->file, pending.at, sections, s.SortThreads().Count(), Get64(e + 40)))
            return false;
        if (loaded.kind == CachedColumn::Text) {
            TextDictionary& d = loaded.dictionary;
            const quint32 values = Get32(e + 12);
            if (!SoundText(loaded, values))
                return false;
            if (!d.m_sorted.empty()) {
                d.m_ranks.assign(values, std::numeric_limits<quint32>::max());
                for (quint32 i = 0; i < values; ++i) {
                    const quint32 id = d.m_sorted[i];
                    if (id >= values || d.m_ranks[id] != std::numeric_limits<quint32>::max())
                        return false;
                    d.m_ranks[id] = i;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    c.kind = loaded.kind;
    c.order = loaded.order;
    c.numbers.swap(loaded.numbers);
    c.dates.swap(loaded.dates);
    c.ids.swap(loaded.ids);
    c.dictionary = std::move(loaded.dictionary);
    // Up to date with the store: the records appended and those decoded again since.
    s.Decode({&c}, count, s.m_count, false);
    TextDictionary* dictionary = &c.dictionary;
    std::vector<char> record(size_t(s.m_table->RecordLength()));
    for (const quint32 r : s.m_sideRedone) {
        if (!s.m_table->ReadRecordBytes(r, 1, record.data()))
            s.m_table->Fail(QCoreApplication::translate("dbase", "inregistrarile nu pot fi citite (%1)")
                                .arg(s.m_table->m_file.ErrorString()));
        s.DecodeRecord({&c}, &dictionary, r, record.data(), false);
    }
    return true;
}

std::unique_ptr<ColumnStore> ColumnFileAccess::Load(Table& table) {
    const QString path = filenames::ResolvePath(columnfile::PathFor(table.Path()));
    auto side = std::make_shared<ColumnStore::SideFile>();
    sc::NativeFile& in = side->file;
    if (in.OpenRegular(path, sc::NativeFile::ReadOnly) != sc::NativeFile::Opened::Yes)
        return nullptr;
    const qint64 fileSize = in.Size();
    char header[kHeader];
    if (fileSize < kHeader || in.ReadAt(0, header, kHeader) != kHeader || std::memcmp(header, kMagic, 8) != 0 ||
        Get32(header + 8) != kByteOrder || Get32(header + 12) != kVersion || Get64(header + 80) != Digest(header, 80))
        return nullptr;
    const quint32 count = Get32(header + 32);
    const quint32 columns = Get32(header + 56);
    const quint32 ordered = Get32(header + 60);
    const QList<Field>& fields = table.Fields();
    if (int(Get32(header + 40)) != table.HeaderLength() || int(Get32(header + 44)) != table.RecordLength() ||
        Get64(header + 48) != LayoutDigest(table.HeaderLength(), table.RecordLength(), fields) || count == 0 ||
        columns > quint32(fields.size()) || (ordered != 0 && ordered != count))
        return nullptr;
    // The table now: the side file's records must all be there.
    char now[24];
    const qint64 tableSize = table.m_file.Size();
    if (table.m_file.ReadAt(0, now, 24) != 24 || tableSize < table.HeaderLength())
        return nullptr;
    const quint64 room = quint64(tableSize - table.HeaderLength()) / quint64(table.RecordLength());
    const quint32 tableCount = quint32(std::min<quint64>(Get32(now + 4), room));
    if (tableCount < count)
        return nullptr;

    auto store = std::make_unique<ColumnStore>(table);
    ColumnStore& s = *store;
    s.m_size = qint64(Get64(header + 16));
    s.m_mtime = qint64(Get64(header + 24));
    s.m_count = count;
    s.m_counter = Get32(header + 36);
    s.m_headerLength = table.HeaderLength();
    s.m_recordLength = table.RecordLength();
    s.m_fields = fields;
    side->count = count;

    // The directory and the order's keys first: every length bounded before anything is allocated.
    const quint64 available = quint64(fileSize);
    const qint64 directoryBytes = qint64(columns) * kEntry;
    QByteArray directory(directoryBytes, '\0');
    if (in.ReadAt(kHeader, directory.data(), directoryBytes) != directoryBytes)
        return nullptr;
    try {
        quint64 columnBytes = 0;
        for (quint32 k = 0; k < columns; ++k) {
            const char* e = directory.constData() + k * kEntry;
            CachedColumn probe;
            quint64 length = 0;
            if (!ColumnSections(table, e, count, available, probe, nullptr, &length))
                return nullptr;
            const int field = int(Get32(e));
            if (side->pending.count(field))
                return nullptr;
            side->pending[field] = {QByteArray(e, kEntry), qint64(columnBytes)}; // offset from the columns' start
            side->fields.push_back(field);
            columnBytes += length;
            if (columnBytes > available)
                return nullptr;
        }
        const quint64 baseBytes =
            Padded(count) + Padded(quint64(count) * 8) + (ordered ? Padded(quint64(count) * 4) : 0);
        const quint64 fixed = quint64(kHeader) + quint64(directoryBytes);
        if (fixed + baseBytes + columnBytes > available || Get64(header + 64) != baseBytes + columnBytes)
            return nullptr;
        const quint64 keyBytes = available - fixed - baseBytes - columnBytes;
        if ((ordered == 0) != (keyBytes == 0) || keyBytes % kKey != 0 || keyBytes / kKey > 8)
            return nullptr;
        QByteArray keyData(qsizetype(keyBytes), '\0');
        if (in.ReadAt(qint64(fixed), keyData.data(), qint64(keyBytes)) != qint64(keyBytes))
            return nullptr;
        std::vector<OrderKey> keys;
        for (quint64 k = 0; k < keyBytes / kKey; ++k) {
            const int field = int(Get32(keyData.constData() + k * kKey));
            if (!side->pending.count(field))
                return nullptr;
            keys.push_back({field, Get32(keyData.constData() + k * kKey + 4) != 0});
        }
        const qint64 columnsAt = qint64(fixed + keyBytes + baseBytes);
        for (auto& [field, pending] : side->pending)
            pending.at += columnsAt;

        // The deleted marks, the hashes and the kept order now; the columns when asked for.
        s.m_deleted.resize(count);
        s.m_hashes.resize(count);
        std::vector<Section> base = {{reinterpret_cast<char*>(s.m_deleted.data()), count},
                                     {reinterpret_cast<char*>(s.m_hashes.data()), quint64(count) * 8}};
        std::shared_ptr<std::vector<quint32>> order;
        if (ordered) {
            order = std::make_shared<std::vector<quint32>>(count);
            base.push_back({reinterpret_cast<char*>(order->data()), quint64(count) * 4});
        }
        if (!ReadSections(in, qint64(fixed + keyBytes), base, table.Owner().SortThreads().Count(), Get64(header + 72)))
            return nullptr;
        if (order && !TakeOrder(s, keys, std::move(order)))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    // Records appended since, with the change counter unmoved, are decoded as for a store kept in
    // memory. A table changed in place since the side file was written (by a change step of any
    // station, or by another program, which leaves the change counter alone) is compared record
    // by record at the first Sync.
    const qint64 mtime = QFileInfo(table.Path()).lastModified().toMSecsSinceEpoch();
    s.m_verifyAll =
        Get32(now + 16) != s.m_counter || (tableCount == count && (mtime != s.m_mtime || tableSize != s.m_size));
    if (!SamplesMatch(table, s, s.m_verifyAll))
        return nullptr;
    s.m_valid = true;
    s.m_side = std::move(side);
    s.m_saved = State(s);
    return store;
}

namespace columnfile {

QString PathFor(const QString& tablePath) {
    const QString suffix = QFileInfo(tablePath).suffix();
    const QString base = suffix.isEmpty() ? tablePath + QLatin1Char('.') : tablePath.chopped(suffix.size());
    const bool lower = !suffix.isEmpty() && suffix == suffix.toLower();
    return base + (lower ? QStringLiteral("col") : QStringLiteral("COL"));
}

QString ChangesPathFor(const QString& tablePath) {
    const QString columns = PathFor(tablePath);
    return columns.chopped(3) +
           (columns.endsWith(QLatin1String("col")) ? QStringLiteral("chg") : QStringLiteral("CHG"));
}

bool IsSideFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("col"), Qt::CaseInsensitive) != 0 &&
        suffix.compare(QLatin1String("chg"), Qt::CaseInsensitive) != 0)
        return false;
    return filenames::FileExists(path.chopped(3) + QStringLiteral("DBF"));
}

// The change steps' side file: 16 bytes "SCCHG\r\n\x1A" and the slot count, then one 8-byte slot
// per step at (counter % slots): the counter the step set and the record it wrote.
namespace {
constexpr char kChangesMagic[8] = {'S', 'C', 'C', 'H', 'G', '\r', '\n', '\x1A'};
constexpr int kChangesHeader = 16;
} // namespace

void NoteChange(const QString& tablePath, quint32 counter, quint32 record) {
    sc::NativeFile file;
    if (file.Open(filenames::ResolvePath(ChangesPathFor(tablePath)), sc::NativeFile::OpenOrCreate) == false)
        return;
    char header[kChangesHeader] = {};
    if (file.ReadAt(0, header, kChangesHeader) != kChangesHeader || std::memcmp(header, kChangesMagic, 8) != 0 ||
        ColumnFileAccess::Get32(header + 8) != kChangeSlots) {
        // New or spoilt: every slot empty (counter 0 with record ~0 matches no step).
        QByteArray fresh(kChangesHeader + qsizetype(kChangeSlots) * 8, '\xFF');
        std::memcpy(fresh.data(), kChangesMagic, 8);
        ColumnFileAccess::Put32(fresh.data() + 8, kChangeSlots);
        ColumnFileAccess::Put32(fresh.data() + 12, 0);
        if (!file.Resize(0) || !file.WriteAt(0, fresh.constData(), fresh.size()))
            return;
    }
    char slot[8];
    ColumnFileAccess::Put32(slot, counter);
    ColumnFileAccess::Put32(slot + 4, record);
    file.WriteAt(kChangesHeader + qint64(counter % kChangeSlots) * 8, slot, 8);
}

bool ChangedSince(const QString& tablePath, quint32 from, quint32 to, quint32 count, std::vector<quint32>& records) {
    const quint32 steps = to - from;
    if (steps == 0 || steps > kChangeSlots)
        return false;
    sc::NativeFile file;
    if (file.OpenRegular(filenames::ResolvePath(ChangesPathFor(tablePath)), sc::NativeFile::ReadOnly) !=
        sc::NativeFile::Opened::Yes)
        return false;
    QByteArray bytes(kChangesHeader + qsizetype(kChangeSlots) * 8, '\0');
    if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size() ||
        std::memcmp(bytes.constData(), kChangesMagic, 8) != 0 ||
        ColumnFileAccess::Get32(bytes.constData() + 8) != kChangeSlots)
        return false;
    std::vector<quint32> found;
    for (quint32 k = 1; k <= steps; ++k) {
        const quint32 counter = from + k;
        const char* slot = bytes.constData() + kChangesHeader + qsizetype(counter % kChangeSlots) * 8;
        if (ColumnFileAccess::Get32(slot) != counter)
            return false;
        const quint32 record = ColumnFileAccess::Get32(slot + 4);
        if (record < count)
            found.push_back(record);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    records.insert(records.end(), found.begin(), found.end());
    return true;
}

bool Holds(const ColumnStore& store, int field) {
    return ColumnFileAccess::Holds(store, field);
}

bool ReadColumn(ColumnStore& store, CachedColumn& column) {
    try {
        return ColumnFileAccess::ReadColumn(store, column);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::unique_ptr<ColumnStore> Load(Table& table) {
    try {
        return ColumnFileAccess::Load(table);
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool Save(ColumnStore& store, const QString& tablePath) {
    try {
        return ColumnFileAccess::Save(store, tablePath);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace columnfile

} // namespace dbase

#pragma once

#include <QList>
#include <QVariant>
#include <QString>

#include "platform/dbase/ParallelSort.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dbase {

class Charset;
class Table;
struct Field;

constexpr qint32 kBlankDate = INT32_MIN;

// The distinct values of a text column, interned: raw bytes (trailing blanks removed), each value
// followed by a NUL, and on demand the same bytes mapped through a table of the page (upper case,
// folded) in arenas with the same offsets. A mapped arena is built on first use and extended as
// values are added, so that only the columns searched that way pay for it.
class TextDictionary {
public:
    static quint64 Hash(const char* data, size_t size);
    quint32 Intern(const char* data, size_t size);
    void Reserve(size_t values);                      // room for this many values in all without growing
    qint64 Find(const char* data, size_t size) const; // -1 when absent
    // Interns the values of every one of `parts`, part after part, value by value in id order,
    // as Intern would (the same ids), the work shared among threads. maps[p][id] becomes the id
    // here of value `id` of parts[p].
    void InternAll(const std::vector<const TextDictionary*>& parts, std::vector<std::vector<quint32>>& maps,
                   Threads threads = {});
    quint32 Size() const { return quint32(m_starts.size() - 1); }
    const char* Data(quint32 id) const { return m_raw.data() + m_starts[id]; }
    size_t Length(quint32 id) const { return m_starts[id + 1] - m_starts[id] - 1; }
    const std::string& Upper(const uchar* upperTable) { return Mapped(m_upper, upperTable); }
    const std::string& Folded(const uchar* foldTable) { return Mapped(m_folded, foldTable); }
    const std::vector<quint32>& Starts() const { return m_starts; }
    // Ids in Romanian alphabetical order, and each id's place in it.
    const std::vector<quint32>& Sorted(const Charset& chars, Threads threads = {});
    const std::vector<quint32>& Ranks(const Charset& chars, Threads threads = {});
    void Clear();

private:
    friend struct ColumnFileAccess;
    void SortIds(const Charset& chars, std::vector<quint32>& ids) const;
    // The same order, large sets cut into ranges of values ordered on threads of their own.
    void SortIdsSideBySide(const Charset& chars, std::vector<quint32>& ids, Threads threads) const;
    qint64 Find(const char* data, size_t size, quint64 hash) const;
    const std::string& Mapped(std::string& arena, const uchar* table);
    void Grow();
    void Rehash(size_t capacity);

    RawVector<char> m_raw;
    std::string m_upper;
    std::string m_folded;
    std::vector<quint32> m_starts{0};
    RawVector<quint32> m_slots; // id + 1, 0 for an empty slot
    std::vector<quint32> m_sorted;
    std::vector<quint32> m_ranks;
};

// One column decoded for every record: numbers as doubles (NaN when empty), dates as day numbers
// (kBlankDate when empty), texts as dictionary ids.
struct CachedColumn {
    enum Kind { Number, Date, Text };
    Kind kind = Number;
    int field = 0;
    std::vector<double> numbers;
    std::vector<qint32> dates;
    std::vector<quint32> ids;
    TextDictionary dictionary;
    // Numbers: whether they ascend over all records (no blank among them), once a find has asked;
    // kept by every Sync through appends and changes.
    enum Order { Unknown, Ascending, Unordered };
    Order order = Unknown;
};

// One key of an order: a decoded column, ascending or descending.
struct OrderKey {
    int field = 0;
    bool descending = false;
    bool operator==(const OrderKey& o) const { return field == o.field && descending == o.descending; }
};

// The decoded columns of one open table, kept between queries. Every Sync checks them against
// the file: appends are decoded incrementally; one in-place change by our writers (the change
// counter moved by one) re-decodes that record; several re-decode the records whose bytes' hash
// changed; anything else decodes again from scratch.
// The order last asked for is kept the same way, so that a refresh does not sort. When the
// table is closed its store is kept for a while (see Table), so that opening the same unchanged
// file again decodes nothing.
class ColumnStore {
public:
    static constexpr quint32 kMaxDecodeThreads = 8;
    // Up to this many change steps since the last Sync are followed record by record; more
    // decode everything again.
    static constexpr quint32 kFollowedChanges = 100000;
    explicit ColumnStore(Table& table);
    ~ColumnStore();

    // Brings the columns of these fields (and the deleted marks) up to date with the file;
    // returns the number of records. Throws sc::Error for a field that cannot be queried.
    quint32 Sync(const QList<int>& fields);
    quint32 Count() const { return m_count; }
    const std::vector<uchar>& Deleted() const { return m_deleted; }
    CachedColumn& Column(int field) { return *m_columns.at(field); }
    // Whether the column is decoded, or held by the side file the store was read from (see
    // columnfile), so that a Sync has it without reading the records.
    bool Has(int field) const;

    // The texts of a column not decoded, mapped through a table of the page, as the search in
    // the records' bytes keeps them: valid until the next Sync that finds the file changed.
    struct MappedTexts {
        struct Part {
            quint32 first = 0;           // its first record
            std::string arena;           // each value followed by a NUL
            std::vector<quint32> starts; // of each value, and the end
        };
        bool current = false;
        // A first query compared prefixes in the records' bytes as they were read: the next one
        // decodes the columns it reads.
        bool prefixScanned = false;
        std::vector<Part> parts;
    };
    MappedTexts& Mapped(int field, const uchar* table) { return m_mapped[{field, table}]; }

    // How many parts side by side a pass over `count` records takes (up to one per core), and the pass: the records
    // [0, count) of the table read in chunks, each chunk handed to visit(part, first record,
    // bytes, records in it) on the part's thread. False when the file could not be read; then
    // ScanFailure() gives the system's reason, on the thread that called ScanRecords.
    static quint32 Parts(quint32 count);
    static bool ScanRecords(const Table& table, quint32 count, quint32 parts,
                            const std::function<void(quint32, quint32, const char*, quint32)>& visit);
    static QString ScanFailure();
    static CachedColumn::Kind KindOf(char type, bool* ok);
    // A date (kBlankDate when empty or not a date) or a number of type N or F (NaN when empty) as
    // decoding reads it from a field's bytes, and a date's or number's key in the order a query
    // sorts by: what a query that reads the records' bytes instead of the columns compares.
    static qint32 ParseDateBytes(const char* p, int length);
    static double ParseNumberBytes(const char* p, int length);
    static quint64 OrderKeyOf(const CachedColumn& column, quint32 record, bool descending);
    // The hash of a record's bytes that tells records changed since they were decoded.
    static quint64 RecordHashOf(const char* record, size_t length);

    // The live (not deleted) records that hold each id of a synced text column's dictionary:
    // counted on first use, then kept exact by every Sync through appends, changes and
    // deletions, so that the distinct values of a column read its dictionary alone.
    const std::vector<quint32>& LiveCounts(int field);

    // The first live record whose number column `field` holds `value`, or -1, after a Sync of
    // that column: found by halving while the column ascends over the records (identifiers given
    // in order, as appends leave them), by a pass over the column otherwise.
    qint64 FindLiveNumber(int field, double value);

    // The file as Sync tells its changes: record count, change counter, size and time of the
    // last write. Read under the table's read lock; throws sc::Error when the header cannot be.
    struct FileState {
        quint32 count = 0;
        quint32 counter = 0;
        qint64 size = 0;
        qint64 mtime = 0;
        bool operator==(const FileState&) const = default;
    };
    FileState CurrentState() const;
    // The distinct values of a column not decoded, as a scan of the records' bytes found them,
    // and the file's state then: they serve again while the file is in that state.
    struct ScannedValues {
        bool valid = false;
        FileState state;
        QList<QVariant> values;
    };
    ScannedValues& Scanned(int field) { return m_scanned[field]; }
    // The scanned values of a store that is not kept at closing (nothing decoded) travel to the
    // store of the file's next opening; each still serves only while the file is in its state.
    std::map<int, ScannedValues> TakeScanned() { return std::exchange(m_scanned, {}); }
    void AdoptScanned(std::map<int, ScannedValues> scanned) { m_scanned.merge(scanned); }

    // Whether this store, kept from an earlier opening of the same file, may serve `table` (see
    // Rebind): the same layout, and since then at most records appended or a write by another
    // program, which Sync tells. Any change step of ours (an update, a pack, a new column) moved
    // the change counter and the store is dropped, since a step that rebuilt the file leaves a
    // change counter that looks like one update.
    bool Fits(Table& table) const;
    void Rebind(Table& table) { m_table = &table; }

    // Every record number (deleted ones included) ordered by the keys, records that tie in file
    // order. The keys' columns must have been synced. The vector is never changed once handed
    // out: a Sync that moves records builds a new one, so a result set may keep the old one.
    std::shared_ptr<const std::vector<quint32>> Ordered(const std::vector<OrderKey>& keys);
    // The records of `records`, in place, ordered by the keys with ties keeping their order.
    void Sort(const std::vector<OrderKey>& keys, std::vector<quint32>& records);

private:
    friend struct ColumnFileAccess; // keeps the store in the table's side file
    struct Ordering {
        std::vector<OrderKey> keys;
        std::shared_ptr<const std::vector<quint32>> records;
    };
    bool OrderLess(const std::vector<OrderKey>& keys, quint32 a, quint32 b);
    Threads SortThreads() const; // as the table's engine sets them
    void PlaceChanged(quint32 record);
    void PlaceChanged(const std::vector<quint32>& records); // several, each below the count
    void PlaceRedone(const std::vector<quint32>& redone);
    static constexpr size_t kPlacedChanges = 4096;
    void PlaceAppended(quint32 first, quint32 last);
    // Keeps each number column's known order after records [first, count) were appended and the
    // records `changed` decoded again.
    void FollowOrder(const std::vector<quint32>& changed, quint32 first, quint32 count);

    QList<int> Wanted(const QList<int>& fields) const;     // the fields a Sync brings up to date
    void CatchUp(const std::vector<CachedColumn*>& added); // new columns, to the records synced
    void Decode(const std::vector<CachedColumn*>& columns, quint32 first, quint32 last, bool marks);
    // Decodes one record into the columns; the text of column k is interned in dictionaries[k].
    void DecodeRecord(const std::vector<CachedColumn*>& columns, TextDictionary* const* dictionaries, quint32 index,
                      const char* record, bool marks);
    bool DecodeRange(const std::vector<CachedColumn*>& columns, TextDictionary* const* dictionaries, quint32 first,
                     quint32 last, bool marks); // false when the file cannot be read
    void Reset();
    // The records (below the count last synced) whose bytes no longer match their hashes, in
    // file order; false when the file cannot be read.
    bool ChangedRecords(std::vector<quint32>& changed);

    Table* m_table;
    bool m_valid = false;
    // The file as the last Sync saw it, to tell whether a kept store still fits it.
    qint64 m_size = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    QList<Field> m_fields;
    quint32 m_count = 0;
    quint32 m_counter = 0;
    qint64 m_mtime = 0;
    std::vector<uchar> m_deleted;
    std::vector<quint64> m_hashes; // of each record's bytes as decoded
    std::map<std::pair<int, const uchar*>, MappedTexts> m_mapped;
    std::map<int, std::unique_ptr<CachedColumn>> m_columns;
    std::unique_ptr<Ordering> m_ordering;
    std::map<int, std::vector<quint32>> m_live; // see LiveCounts
    std::map<int, ScannedValues> m_scanned;
    // Taken from a side file while the table had changed in place since: the next Sync compares
    // every record with its hash.
    bool m_verifyAll = false;
    // What the side file read or written last holds, to tell whether writing it again is worth
    // it: a side file a little behind is followed cheaply (appends, the change steps' side file).
    struct Saved {
        bool valid = false;
        bool stale = false; // every record was compared or decoded again since
        quint32 count = 0;
        quint32 counter = 0;
        std::map<int, bool> fields;  // its columns, and whether each is in alphabetical order
        std::vector<OrderKey> order; // the keys of its kept order (none: no order)
    };
    Saved m_saved;
    // The keys of the first order asked of this store (or of the one its side file kept): the
    // order a window opens with, which the side file keeps whatever order came last.
    std::vector<OrderKey> m_firstOrder;
    // The side file this store was read from, whose columns are read when first asked for and
    // brought up to date with the records appended and decoded again since (m_sideRedone).
    struct SideFile;
    std::shared_ptr<SideFile> m_side;
    std::vector<quint32> m_sideRedone;
    void CountLive(quint32 record, int step); // the record's ids in m_live, up or down one
};

} // namespace dbase

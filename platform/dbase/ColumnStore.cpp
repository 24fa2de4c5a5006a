/*
 * Keeps chosen fields of a dBASE table decoded in memory, one value or text id per record, so that
 * sorting, searching and counting work without reading the file. Sync drives it: under the table's
 * read lock it compares the header's record count and change counter with those last seen, then
 * decodes again what changed, or everything after Reset. It also carries along the kept order, the
 * live counts and the ascending marks. Ordered, LiveCounts and FindLiveNumber answer for the
 * records of the last Sync. Large decodes and scans are split among threads that each write to
 * places of their own.
 */
#include "platform/dbase/ColumnStore.h"

#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnFile.h"
#include "platform/dbase/ParallelSort.h"
#include "platform/dbase/Table.h"
#include "platform/dbase/Engine.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <functional>
#include <limits>
#include <thread>

namespace dbase {

namespace {

// The header's integers are little-endian whatever the machine. Going through uchar keeps a byte
// above 127 from being sign-extended: the bytes 10 27 00 00 (hexadecimal) give 10000.
quint32 U32(const char* p) {
    return quint32(uchar(p[0])) | (quint32(uchar(p[1])) << 8) | (quint32(uchar(p[2])) << 16) |
           (quint32(uchar(p[3])) << 24);
}

// Days from 1899-12-30 of a proleptic Gregorian date (civil-from-days inverse).
qint32 DayNumber(int y, int m, int d) {
    // The year is taken to start in March, so that a leap day is its last day and needs no case of
    // its own; January and February belong to the year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 2000-03-01: era 5, yoe 0, doy 0 and doe 0 give 5 * 146097 - 719468 = 11017 days
    // from 1970-01-01, and adding 25569 gives 36586.
    const qint64 days1970 = qint64(era) * 146097 + doe - 719468;
    return qint32(days1970 + 25569);
}

// Takes the first eight bytes as YYYYMMDD. A field that is too short, a byte that is not a digit
// (a blank field's spaces, for instance) and a day that is not in the calendar all give
// kBlankDate.
qint32 ParseDate(const char* p, int length) {
    if (length < 8)
        return kBlankDate;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        // The difference is unsigned, so bytes below '0' wrap to large values and the one
        // comparison rejects them together with those above '9'.
        const unsigned c = uchar(p[i]) - '0';
        if (c > 9)
            return kBlankDate;
        v[i] = int(c);
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int m = v[4] * 10 + v[5];
    const int d = v[6] * 10 + v[7];
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The table of days allows 29 for every February; the next test then takes the leap rule into
    // account, so 19000229 is refused and 20000229 accepted.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > monthDays[m - 1])
        return kBlankDate;
    if (m == 2 && d == 29 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return kBlankDate;
    return DayNumber(y, m, d);
}

double ParseNumber(const char* p, int length) {
    int i = 0;
    while (i < length && p[i] == ' ')
        ++i;
    int end = length;
    while (end > i && (p[end - 1] == ' ' || p[end - 1] == '\0'))
        --end;
    if (i == end)
        return std::numeric_limits<double>::quiet_NaN();
    bool negative = false;
    int j = i;
    if (p[j] == '-' || p[j] == '+')
        negative = p[j++] == '-';
    // Plain integers, the common case, without a library call.
    qint64 value = 0;
    int digits = 0;
    // Eighteen digits fit a qint64 whatever they are. With a nineteenth digit, a decimal point or
    // an exponent, j stops short of end and the text goes to the library call below.
    while (j < end && p[j] >= '0' && p[j] <= '9' && digits < 18) {
        value = value * 10 + (p[j++] - '0');
        ++digits;
    }
    if (j == end && digits > 0)
        return double(negative ? -value : value);
    bool ok = false;
    const double d = QByteArray(p + i, end - i).toDouble(&ok);
    return ok && std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN();
}

// A hash of a record's bytes, to tell which records another station changed: four independent
// lanes of 8 bytes, so that hashing keeps up with reading.
quint64 RecordHash(const char* p, size_t n) {
    constexpr quint64 k = 0x9E3779B97F4A7C15ull;
    // The length seeds the first lane, so that records of different lengths start from different
    // states although the tail below is padded with zeros.
    quint64 lanes[4] = {n, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull};
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        quint64 w[4];
        std::memcpy(w, p + i, 32);
        for (int l = 0; l < 4; ++l)
            lanes[l] = (lanes[l] ^ w[l]) * k;
    }
    // The last 0 to 31 bytes are hashed as a zero-filled block. This block is mixed in even when
    // nothing is left over, so every length takes the same final steps.
    quint64 w[4] = {0, 0, 0, 0};
    std::memcpy(w, p + i, n - i);
    quint64 h = 0;
    for (int l = 0; l < 4; ++l) {
        lanes[l] = (lanes[l] ^ w[l]) * k;
        h = (h ^ (lanes[l] ^ (lanes[l] >> 29))) * 0xBF58476D1CE4E5B9ull;
    }
    return h ^ (h >> 31);
}

using Item = SortItem;

// Stable radix sort on 64-bit keys; digits that every key shares are skipped, so small keys
// cost few passes.
void RadixSort(RawVector<Item>& items) {
    RawVector<Item> scratch(items.size());
    RadixSortRange(items.data(), scratch.data(), items.size(), 8);
}

// Turns a double into an unsigned key whose integer order is the numeric order, as the radix sort
// needs.
quint64 NumberKey(double d) {
    // No number shares key 0 with the blanks: even minus infinity gets a key above it.
    if (std::isnan(d))
        return 0;
    if (d == 0)
        d = 0; // -0 and 0 are one value
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    // Positive numbers get the top bit set and so come above the negative ones, whose bits are
    // inverted because a larger magnitude means a smaller value. The keys of -2, -1 and 1 begin
    // with 3FFF, 400F and BFF0.
    return (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
}

// A record's value as an unsigned key in the column's order: empty values first, texts by their
// rank in Romanian alphabetical order.
quint64 SortKey(const CachedColumn& c, const std::vector<quint32>* ranks, quint32 record, bool descending) {
    quint64 key = 0;
    switch (c.kind) {
    case CachedColumn::Text:
        // The ranks must be given for a text column; for the other kinds the pointer is not read
        // and may be null.
        key = (*ranks)[c.ids[record]];
        break;
    case CachedColumn::Date:
        // Flipping the sign bit puts signed days in unsigned order: -1 becomes 7FFFFFFF, 0 becomes
        // 80000000 and 1 becomes 80000001.
        key = quint32(c.dates[record]) ^ 0x80000000u;
        break;
    case CachedColumn::Number:
        key = NumberKey(c.numbers[record]);
        break;
    }
    // Inverting the key reverses the values, with empty ones now last, while records with equal
    // keys still tie and keep their record order.
    return descending ? ~key : key;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ColumnStore::ColumnStore(Table& table) : m_table(&table) {}

// A column counts as present when it is in memory or can still be read from the side file; in the
// second case Sync has yet to bring it in.
bool ColumnStore::Has(int field) const {
    return m_columns.count(field) > 0 || (m_side && columnfile::Holds(*this, field));
}
ColumnStore::~ColumnStore() = default;

// For a type that cannot be queried the returned kind means nothing and *ok is false; Sync checks
// this for the requested fields before it creates a column.
CachedColumn::Kind ColumnStore::KindOf(char type, bool* ok) {
    *ok = true;
    switch (type) {
    case 'C':
        return CachedColumn::Text;
    case 'D':
        return CachedColumn::Date;
    case 'N':
    case 'F':
    case 'I':
    case '+':
    case 'O':
        return CachedColumn::Number;
    default:
        *ok = false;
        return CachedColumn::Number;
    }
}

// One part per 32768 whole records, from one up to the number of cores: 100000 records give 3
// parts, and fewer than 65536 are scanned by the calling thread alone.
quint32 ColumnStore::Parts(quint32 count) {
    return qBound(1u, count / 32768, Cores());
}

namespace {
// Set when a scan started by this thread fails and not cleared by a later good one, so it has a
// meaning only right after ScanRecords returned false.
thread_local QString t_scanFailure;
}

QString ColumnStore::ScanFailure() {
    return t_scanFailure;
}

// Reads the first `count` records in consecutive parts, one thread each, and hands them to `visit`
// in chunks. Visits of different parts run at the same time, so a visitor keeps its results apart
// by part number; the bytes it is given last only for that call. It must not throw, since an
// exception leaving a worker thread ends the program. `parts` must be at least 1.
bool ColumnStore::ScanRecords(const Table& table, quint32 count, quint32 parts,
                              const std::function<void(quint32, quint32, const char*, quint32)>& visit) {
    const int length = table.m_recordLength;
    // Bytes and not bool: a vector<bool> packs neighbouring flags into one word, which the threads
    // could not write independently.
    std::vector<uchar> ok(parts, 1);
    // Each part keeps its own reason: the system's last error is the thread's, the file's error
    // text is shared by the parts.
    std::vector<QString> reasons(parts);
    auto scan = [&](quint32 part) {
        // The product is made in 64 bits because count * part can exceed 32. The parts meet
        // without gap or overlap: 10 records in 3 parts are 0 to 3, 3 to 6 and 6 to 10, each end
        // excluded.
        const quint32 first = quint32(quint64(count) * part / parts);
        const quint32 last = quint32(quint64(count) * (part + 1) / parts);
        // Chunks small enough to stay in the core's cache while the visitor reads them.
        const quint32 chunk = quint32(qMax(1, (1 << 18) / length));
        // Sized for the smaller of a chunk and the part, with room for at least one record even
        // when the part is empty.
        std::vector<char> buffer(size_t(qMin(chunk, qMax(1u, last - first))) * length);
        for (quint32 at = first; at < last; at += chunk) {
            const quint32 n = qMin(chunk, last - at);
            const qint64 bytes = qint64(n) * length;
            const qint64 got = table.m_file.ReadAt(table.m_headerLength + qint64(at) * length, buffer.data(), bytes);
            if (got != bytes) {
                ok[part] = 0;
                // A short read names the first record that is not whole, counted from 1: with `at`
                // 100 and five whole records read, that is record 106.
                reasons[part] =
                    got < 0 ? sc::LastSystemErrorText()
                            : QCoreApplication::translate("dbase", "fisierul se termina inaintea inregistrarii %1")
                                  .arg(qint64(at) + got / length + 1);
                return;
            }
            visit(part, at, buffer.data(), n);
        }
    };
    std::vector<std::thread> workers;
    for (quint32 k = 1; k < parts; ++k)
        workers.emplace_back(scan, k);
    scan(0);
    for (std::thread& w : workers)
        w.join();
    // With several failed parts, the reason reported is that of the earliest in the file.
    const auto failed = std::find(ok.begin(), ok.end(), 0);
    if (failed != ok.end())
        t_scanFailure = reasons[size_t(failed - ok.begin())];
    return failed == ok.end();
}

// Finds the records whose bytes no longer match their kept hashes by reading all m_count records,
// so m_hashes must hold that many. When it returns false the list may lack records of the part
// that failed, and Sync drops the store rather than use it.
bool ColumnStore::ChangedRecords(std::vector<quint32>& changed) {
    m_table->Owner().CountComparingScan();
    m_saved.stale = true;
    const size_t length = size_t(m_table->m_recordLength);
    const quint32 parts = Parts(m_count);
    // One list per part spares a lock, and joining the lists in part order leaves the record
    // numbers ascending.
    std::vector<std::vector<quint32>> found(parts);
    const bool ok =
        ScanRecords(*m_table, m_count, parts, [&](quint32 part, quint32 at, const char* records, quint32 n) {
            for (quint32 i = 0; i < n; ++i) {
                if (RecordHash(records + i * length, length) != m_hashes[at + i])
                    found[part].push_back(at + i);
            }
        });
    changed.clear();
    for (const auto& part : found)
        changed.insert(changed.end(), part.begin(), part.end());
    return ok;
}

// Tells whether this store may serve `table`: same lengths, same fields, same change counter, and
// at least as many records as were decoded. Records appended since are no obstacle, as Sync
// decodes them. A header that cannot be read counts as no fit.
bool ColumnStore::Fits(Table& table) const {
    if (!m_valid || table.m_recordLength != m_recordLength || table.m_headerLength != m_headerLength ||
        table.m_fields.size() != m_fields.size())
        return false;
    for (qsizetype i = 0; i < table.m_fields.size(); ++i) {
        const Field &a = table.m_fields[i], &b = m_fields[i];
        if (a.name != b.name || a.type != b.type || a.length != b.length || a.offset != b.offset)
            return false;
    }
    char h[24];
    return table.m_file.ReadAt(0, h, 24) == 24 && U32(h + 4) >= m_count && U32(h + 16) == m_counter;
}

// Empties the store but keeps its column objects, so pointers to them stay good in the middle of a
// Sync. With m_count at 0, the Decode that ends Sync then fills all of them again from the first
// record.
void ColumnStore::Reset() {
    m_saved.stale = true;
    m_side.reset();
    m_sideRedone.clear();
    m_live.clear();
    m_ordering.reset();
    m_valid = false;
    m_count = 0;
    m_deleted.clear();
    m_hashes.clear();
    for (auto& [field, column] : m_columns) {
        column->numbers.clear();
        column->dates.clear();
        column->ids.clear();
        column->dictionary.Clear();
        column->order = CachedColumn::Unknown;
    }
}

// Stores one record's values at `index`, for which the vectors must already have room.
// dictionaries[k] belongs to columns[k]; `marks` says whether the deletion mark and the hash are
// taken too.
void ColumnStore::DecodeRecord(const std::vector<CachedColumn*>& columns, TextDictionary* const* dictionaries,
                               quint32 index, const char* record, bool marks) {
    if (marks) {
        m_deleted[index] = record[0] == '*';
        m_hashes[index] = RecordHash(record, size_t(m_table->m_recordLength));
    }
    const QList<Field>& fields = m_table->m_fields;
    for (size_t k = 0; k < columns.size(); ++k) {
        CachedColumn* c = columns[k];
        const Field& f = fields[c->field];
        const char* p = record + f.offset;
        switch (c->kind) {
        case CachedColumn::Text: {
            // Padding is cut before interning, so that equal texts share one id; a blank field
            // becomes the empty text, with an id like any other.
            size_t n = size_t(f.length);
            while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
                --n;
            c->ids[index] = dictionaries[k]->Intern(p, n);
            break;
        }
        case CachedColumn::Date:
            c->dates[index] = ParseDate(p, f.length);
            break;
        case CachedColumn::Number:
            // These two types hold the number as text in the record. The others go through the
            // table's own decoding, whose null becomes NaN like a blank here.
            if (f.type == 'N' || f.type == 'F') {
                c->numbers[index] = ParseNumber(p, f.length);
            } else {
                const QVariant v = m_table->DecodeField(f, p);
                c->numbers[index] = v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
            }
            break;
        }
    }
}

// Decodes [first, last) in reads of about 1 MB, or one record if records are longer. Several calls
// run side by side on separate ranges, so nothing here may resize the shared vectors. It stops at
// the first failed read, leaving the records before it decoded.
bool ColumnStore::DecodeRange(const std::vector<CachedColumn*>& columns, TextDictionary* const* dictionaries,
                              quint32 first, quint32 last, bool marks) {
    const int length = m_table->m_recordLength;
    const quint32 chunk = quint32(qMax(1, (1 << 20) / length));
    std::vector<char> buffer(size_t(qMin(chunk, last - first)) * length);
    for (quint32 at = first; at < last; at += chunk) {
        const quint32 n = qMin(chunk, last - at);
        if (!m_table->ReadRecordBytes(at, n, buffer.data()))
            return false;
        for (quint32 i = 0; i < n; ++i)
            DecodeRecord(columns, dictionaries, at + i, buffer.data() + size_t(i) * length, marks);
    }
    return true;
}

// Decodes the records [first, last) of the given columns, and their marks when asked. Records
// before `first` keep their values, which is how Sync adds appended records to columns already
// filled.
void ColumnStore::Decode(const std::vector<CachedColumn*>& columns, quint32 first, quint32 last, bool marks) {
    if (first >= last || (columns.empty() && !marks))
        return;
    // All vectors get their final size before any thread starts, since growing one later would
    // move it under the other threads.
    if (marks) {
        m_deleted.resize(last);
        m_hashes.resize(last);
    }
    for (CachedColumn* c : columns) {
        switch (c->kind) {
        case CachedColumn::Text:
            c->ids.resize(last);
            break;
        case CachedColumn::Date:
            c->dates.resize(last);
            break;
        case CachedColumn::Number:
            c->numbers.resize(last);
            break;
        }
    }
    // The records are cut into consecutive parts decoded side by side. Numbers, dates and marks
    // go straight to their places; texts of the first part go to the column's dictionary, those
    // of every later part to a dictionary of the part's own, merged afterwards in part order, so
    // that ids come out as a decoding in one pass would number them.
    const quint32 total = last - first;
    const quint32 partRecords = m_table->Owner().Settings().partRecords;
    const quint32 perPart = partRecords > 0 ? partRecords : 65536;
    const quint32 cores = Cores();
    // Rounded up, then held to the cores and the thread limit: 150000 records at 65536 each make 3
    // parts of 50000.
    const quint32 parts = qBound(1u, (total + perPart - 1) / perPart, qMin(cores, kMaxDecodeThreads));
    const quint32 step = total / parts;
    struct Part {
        quint32 first = 0, last = 0;
        std::vector<std::unique_ptr<TextDictionary>> own;
        std::vector<TextDictionary*> dictionaries;
        bool ok = true;
    };
    std::vector<Part> plan(parts);
    for (quint32 k = 0; k < parts; ++k) {
        Part& part = plan[k];
        part.first = first + k * step;
        // The last part also takes what the division left over: 10 records in 3 parts make 3, 3
        // and 4.
        part.last = k + 1 == parts ? last : part.first + step;
        for (CachedColumn* c : columns) {
            // Columns that are not text get an entry as well, which DecodeRecord does not read, so
            // that positions in this list match those in `columns`.
            if (k == 0 || c->kind != CachedColumn::Text) {
                part.dictionaries.push_back(&c->dictionary);
                continue;
            }
            part.own.push_back(std::make_unique<TextDictionary>());
            part.dictionaries.push_back(part.own.back().get());
        }
    }
    auto run = [&](Part& part) {
        part.ok = DecodeRange(columns, part.dictionaries.data(), part.first, part.last, marks);
    };
    std::vector<std::thread> workers;
    for (quint32 k = 1; k < parts; ++k)
        workers.emplace_back(run, std::ref(plan[k]));
    run(plan[0]);
    for (std::thread& w : workers)
        w.join();
    // Looked at only after every thread has ended, as they write into the store. Reset comes
    // before Fail, so that no half-decoded column is left behind as valid.
    for (const Part& part : plan) {
        if (!part.ok) {
            Reset();
            m_table->Fail(QCoreApplication::translate("dbase", "inregistrarile nu pot fi citite (%1)")
                              .arg(m_table->m_file.ErrorString()));
        }
    }
    if (parts == 1)
        return;
    // Merge: each part's values are interned in the column's dictionary and its records' ids
    // moved to the column's.
    for (size_t k = 0; k < columns.size(); ++k) {
        CachedColumn* c = columns[k];
        if (c->kind != CachedColumn::Text)
            continue;
        std::vector<const TextDictionary*> own;
        for (size_t p = 1; p < plan.size(); ++p)
            own.push_back(plan[p].dictionaries[k]);
        std::vector<std::vector<quint32>> maps;
        c->dictionary.InternAll(own, maps, SortThreads());
        // maps[p] goes with plan[p + 1], because the first part wrote to the column's own
        // dictionary and needs no change. If the column has A = 0, B = 1 and a later part numbered
        // B = 0, C = 1, its map is {1, 2} and its ids 0, 1, 0 become 1, 2, 1.
        ParallelFor(parts - 1, parts - 1, [&](quint32 p) {
            const std::vector<quint32>& map = maps[p];
            for (quint32 r = plan[p + 1].first; r < plan[p + 1].last; ++r)
                c->ids[r] = map[c->ids[r]];
        });
    }
}

QList<int> ColumnStore::Wanted(const QList<int>& fields) const {
    // The kept order read from a side file is followed by its keys' columns, read with it.
    QList<int> wanted = fields;
    // A field may now be listed twice; Sync skips those that already have a column.
    if (m_side && m_ordering)
        for (const OrderKey& key : m_ordering->keys)
            wanted.append(key.field);
    return wanted;
}

void ColumnStore::CatchUp(const std::vector<CachedColumn*>& added) {
    // Read from the side file where it holds them, decoded from the records otherwise.
    std::vector<CachedColumn*> undecoded;
    for (CachedColumn* c : added)
        if (!m_side || !columnfile::ReadColumn(*this, *c))
            undecoded.push_back(c);
    // The deletion marks and hashes of these records are there already, hence no marks. After a
    // Reset m_count is 0 and this does nothing; the new columns are then filled along with the
    // others.
    Decode(undecoded, 0, m_count, false);
}

// Brings the store up to the table's present state, with at least `fields` decoded, and returns
// the record count. It first settles which records changed, then adds new columns at the old
// count, decodes the changed records again, and decodes the appended ones last.
quint32 ColumnStore::Sync(const QList<int>& fields) {
    for (int f : fields) {
        bool ok = false;
        KindOf(m_table->m_fields.at(f).type, &ok);
        if (!ok)
            m_table->Fail(QStringLiteral("field %1 of type '%2' cannot be queried")
                              .arg(m_table->m_fields[f].name, QString(QLatin1Char(m_table->m_fields[f].type))));
    }
    Table::ReadGuard guard(*m_table);
    char h[24];
    if (m_table->m_file.ReadAt(0, h, 24) != 24)
        m_table->Fail(QCoreApplication::translate("dbase", "antetul tabelului nu poate fi citit (%1)")
                          .arg(m_table->m_file.ErrorString()));
    // The header may promise more records than the file holds, so the count is limited to the
    // whole records present: a 500-byte header and 100-byte records in a file of 90500 bytes leave
    // room for 900, even if the header says 1000.
    const qint64 size = m_table->m_file.Size();
    const qint64 room = size > m_table->m_headerLength ? (size - m_table->m_headerLength) / m_table->m_recordLength : 0;
    const quint32 count = quint32(qMin<qint64>(U32(h + 4), room));
    const quint32 counter = U32(h + 16);
    const quint32 changed = U32(h + 20);
    const qint64 mtime = QFileInfo(m_table->m_path).lastModified().toMSecsSinceEpoch();
    m_table->m_recordCount = count;

    qint64 redo = -1;
    bool follow = false;
    // Fewer records than before means they were removed or renumbered, so no decoded record can be
    // matched with its old number.
    if (!m_valid || count < m_count) {
        Reset();
    } else if (m_verifyAll && m_hashes.size() == m_count) {
        follow = true;
    } else if (counter == m_counter) {
        // Same count and no change of ours, yet the file changed: another program wrote it.
        if (count == m_count && mtime != m_mtime)
            Reset();
    } else if (counter == m_counter + 1) {
        // After a single step the header itself names the record written. One at or past m_count
        // is an appended record, which the decoding of new records covers.
        if (changed < m_count)
            redo = changed;
    } else if (counter > m_counter && counter - m_counter <= kFollowedChanges && m_hashes.size() == m_count) {
        // Several change steps (another station's): the records whose bytes differ from those
        // decoded are found by their hashes, and only they are decoded again.
        follow = true;
    } else {
        // Reached when the counter went back, moved on by too many steps, or there are no complete
        // hashes to compare with.
        Reset();
    }

    // Mapped texts stay only while nothing has changed since they were read.
    if (!m_valid || count != m_count || counter != m_counter || mtime != m_mtime || redo >= 0 || follow)
        m_mapped.clear();

    // These pointers stay valid while columns are added and across a Reset, because the map owns
    // each column through a pointer and Reset does not remove any.
    std::vector<CachedColumn*> known, added;
    for (auto& [field, column] : m_columns)
        known.push_back(column.get());
    for (int f : Wanted(fields)) {
        if (m_columns.count(f))
            continue;
        auto column = std::make_unique<CachedColumn>();
        bool ok = false;
        column->kind = KindOf(m_table->m_fields[f].type, &ok);
        column->field = f;
        added.push_back(column.get());
        m_columns.emplace(f, std::move(column));
    }
    // New columns first catch up with the records already decoded, then every column takes the
    // new records.
    CatchUp(added);
    std::vector<CachedColumn*> all = known;
    all.insert(all.end(), added.begin(), added.end());
    std::vector<quint32> redone;
    if (redo >= 0)
        redone.push_back(quint32(redo));
    // The change steps' side file names the records our writers changed; without it, or with any
    // of the steps missing from it, every record is compared with its hash.
    const bool listed = follow && counter != m_counter &&
                        columnfile::ChangedSince(m_table->m_path, m_counter, counter, m_count, redone);
    // ChangedRecords empties the list before filling it, so whatever an incomplete ChangedSince
    // added does not remain.
    if (follow && !listed && !ChangedRecords(redone)) {
        Reset();
        m_table->Fail(QCoreApplication::translate("dbase", "inregistrarile nu pot fi citite (%1)")
                          .arg(m_table->m_file.ErrorString()));
    }
    // Records moved wholesale (a pack since a side file was written): decoding everything side by
    // side costs less than reading them again one by one.
    if (redone.size() > kFollowedChanges) {
        // The list must go together with the store: after Reset the vectors are empty, and
        // decoding a single record into them would write past their end.
        redone.clear();
        Reset();
    }
    std::vector<TextDictionary*> dictionaries;
    for (CachedColumn* c : all)
        dictionaries.push_back(&c->dictionary);
    // The store's side file still has the old values of these records. They are remembered so that
    // a column read from it later can be brought up to date.
    if (m_side) {
        // Too many records to follow from the side file: its columns are decoded instead.
        m_sideRedone.insert(m_sideRedone.end(), redone.begin(), redone.end());
        if (m_sideRedone.size() > kFollowedChanges)
            m_side.reset();
    }
    std::vector<char> record(size_t(m_table->m_recordLength));
    for (quint32 r : redone) {
        if (!m_table->ReadRecordBytes(r, 1, record.data())) {
            Reset();
            m_table->Fail(QCoreApplication::translate("dbase", "inregistrarile nu pot fi citite (%1)")
                              .arg(m_table->m_file.ErrorString()));
        }
        // The old value has to be uncounted while its id and deletion mark are still in place, and
        // the new one counted after decoding. A record deleted meanwhile is thus taken off and not
        // added back.
        CountLive(r, -1);
        DecodeRecord(all, dictionaries.data(), r, record.data(), true);
        CountLive(r, +1);
    }
    // Done while m_count is still the old count, which is what the kept order covers; the appended
    // records are merged in after they are decoded.
    PlaceRedone(redone);
    Decode(all, m_count, count, true);
    for (quint32 r = m_count; r < count && !m_live.empty(); ++r)
        CountLive(r, +1);
    if (m_ordering && count > m_count)
        PlaceAppended(m_count, count);
    FollowOrder(redone, m_count, count);
    // Stored last, because the steps above use m_count as the old count and m_counter as the start
    // of the changes.
    m_count = count;
    m_counter = counter;
    m_mtime = mtime;
    m_verifyAll = false;
    m_size = size;
    m_headerLength = m_table->m_headerLength;
    m_recordLength = m_table->m_recordLength;
    m_fields = m_table->m_fields;
    m_valid = true;
    return count;
}

// Reorders `records` by the keys. Records equal in every key keep the order they came in, so
// callers pass them in ascending number to get the same result as OrderLess.
void ColumnStore::Sort(const std::vector<OrderKey>& keys, std::vector<quint32>& records) {
    const Threads use = SortThreads();
    if (keys.empty() || records.size() < 2)
        return;
    // One stable pass per key, from the last key to the first.
    RawVector<Item> items(records.size());
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        const CachedColumn& column = Column(k->field);
        // The ranks are worked out here, before the threads start, which then only read them.
        const std::vector<quint32>* ranks =
            column.kind == CachedColumn::Text ? &Column(k->field).dictionary.Ranks(*m_table->m_charset, use) : nullptr;
        const quint32 threads = use.SideBySide(records.size()) ? use.Count() : 1;
        ParallelRanges(records.size(), PiecesFor(threads), threads, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i)
                items[i] = {SortKey(column, ranks, records[i], k->descending), records[i]};
        });
        if (threads == 1)
            RadixSort(items);
        else
            ParallelRadixSort(items, threads);
        ParallelRanges(records.size(), PiecesFor(threads), threads, [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i)
                records[i] = items[i].record;
        });
    }
}

// Returns all records, deleted ones included, in the order of `keys`. One order is kept at a time
// and another set of keys replaces it. The vector is shared and not altered after this, as later
// changes put a new one in its place, so a caller may hold it across a Sync.
std::shared_ptr<const std::vector<quint32>> ColumnStore::Ordered(const std::vector<OrderKey>& keys) {
    if (m_firstOrder.empty())
        m_firstOrder = keys;
    if (m_ordering && m_ordering->keys == keys && m_ordering->records->size() == m_count)
        return m_ordering->records;
    auto ordering = std::make_unique<Ordering>();
    ordering->keys = keys;
    auto records = std::make_shared<std::vector<quint32>>(m_count);
    // Starting from ascending numbers makes ties end up by record number.
    for (quint32 r = 0; r < m_count; ++r)
        (*records)[r] = r;
    Sort(keys, *records);
    ordering->records = std::move(records);
    m_ordering = std::move(ordering);
    return m_ordering->records;
}

Threads ColumnStore::SortThreads() const {
    return m_table->Owner().SortThreads();
}

// Compares by the same keys as Sort and by record number last, so two different records are never
// equal. This gives each record exactly one place, and the merges below agree with a full sort.
bool ColumnStore::OrderLess(const std::vector<OrderKey>& keys, quint32 a, quint32 b) {
    for (const OrderKey& k : keys) {
        CachedColumn& column = Column(k.field);
        const std::vector<quint32>* ranks =
            column.kind == CachedColumn::Text ? &column.dictionary.Ranks(*m_table->m_charset, SortThreads()) : nullptr;
        const quint64 ka = SortKey(column, ranks, a, k.descending);
        const quint64 kb = SortKey(column, ranks, b, k.descending);
        if (ka != kb)
            return ka < kb;
    }
    return a < b;
}

// A record changed in place: taken out of the order and put back where its new values go, in a
// new vector (result sets may hold the old one).
void ColumnStore::PlaceChanged(quint32 record) {
    const std::vector<quint32>& records = *m_ordering->records;
    // A plain search from the start, since the record's new values are already in the columns and
    // a binary search would look for it in the wrong place.
    const auto at = std::find(records.begin(), records.end(), record);
    if (at == records.end()) {
        m_ordering.reset();
        return;
    }
    const std::vector<OrderKey>& keys = m_ordering->keys;
    auto less = [&](quint32 a, quint32 b) { return OrderLess(keys, a, b); };
    // Where it goes among the others: the search skips its old place.
    auto before = std::lower_bound(records.begin(), at, record, less);
    auto after = std::lower_bound(at + 1, records.end(), record, less);
    auto moved = std::make_shared<std::vector<quint32>>();
    moved->reserve(records.size());
    // Both sides of the old place are still in order, as no other record changed. In 5 2 7 9, a
    // record 7 that now comes first has `before` at the start, giving 7 5 2 9; if it now comes
    // last, `before` equals `at`, `after` is the end, and the result is 5 2 9 7.
    if (before != at) {
        moved->insert(moved->end(), records.begin(), before);
        moved->push_back(record);
        moved->insert(moved->end(), before, at);
        moved->insert(moved->end(), at + 1, records.end());
    } else {
        moved->insert(moved->end(), records.begin(), at);
        moved->insert(moved->end(), at + 1, after);
        moved->push_back(record);
        moved->insert(moved->end(), after, records.end());
    }
    m_ordering->records = std::move(moved);
}

// Moved records are placed into the kept order (the others keep their places); after many the
// order is built again when next asked for.
void ColumnStore::PlaceRedone(const std::vector<quint32>& redone) {
    if (m_ordering && redone.size() == 1)
        PlaceChanged(redone[0]);
    else if (m_ordering && redone.size() > 1 && redone.size() <= kPlacedChanges)
        PlaceChanged(redone);
    else if (redone.size() > 1)
        m_ordering.reset();
}

// Several records changed in place: the order without them, merged with them ordered alone, in a
// new vector.
void ColumnStore::PlaceChanged(const std::vector<quint32>& changed) {
    const std::vector<OrderKey>& keys = m_ordering->keys;
    auto less = [&](quint32 a, quint32 b) { return OrderLess(keys, a, b); };
    std::vector<uchar> moved(m_count, 0);
    for (const quint32 r : changed)
        moved[r] = 1;
    std::vector<quint32> placed(changed);
    std::sort(placed.begin(), placed.end(), less);
    // A record listed twice would appear twice in the order. The comparison ends with the record
    // number, so duplicates are neighbours after sorting.
    placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
    std::vector<quint32> others;
    others.reserve(m_ordering->records->size());
    for (const quint32 r : *m_ordering->records)
        if (r >= m_count || !moved[r])
            others.push_back(r);
    auto merged = std::make_shared<std::vector<quint32>>();
    merged->reserve(others.size() + placed.size());
    std::merge(others.begin(), others.end(), placed.begin(), placed.end(), std::back_inserter(*merged), less);
    m_ordering->records = std::move(merged);
}

// New records come after every older one that ties with them, as their numbers are higher.
void ColumnStore::PlaceAppended(quint32 first, quint32 last) {
    const std::vector<quint32>& records = *m_ordering->records;
    const std::vector<OrderKey>& keys = m_ordering->keys;
    auto less = [&](quint32 a, quint32 b) { return OrderLess(keys, a, b); };
    std::vector<quint32> added(last - first);
    for (quint32 r = first; r < last; ++r)
        added[r - first] = r;
    // Both ways give the same order; for a few records comparing directly spares Sort's passes and
    // buffers.
    if (added.size() > 32)
        Sort(keys, added);
    else
        std::stable_sort(added.begin(), added.end(), less);
    auto merged = std::make_shared<std::vector<quint32>>();
    merged->reserve(records.size() + added.size());
    std::merge(records.begin(), records.end(), added.begin(), added.end(), std::back_inserter(*merged), less);
    m_ordering->records = std::move(merged);
}

qint32 ColumnStore::ParseDateBytes(const char* p, int length) {
    return ParseDate(p, length);
}

double ColumnStore::ParseNumberBytes(const char* p, int length) {
    return ParseNumber(p, length);
}

quint64 ColumnStore::RecordHashOf(const char* record, size_t length) {
    return RecordHash(record, length);
}

// For date and number columns: no ranks are passed, and the key of a text column cannot be made
// without them.
quint64 ColumnStore::OrderKeyOf(const CachedColumn& column, quint32 record, bool descending) {
    return SortKey(column, nullptr, record, descending);
}

// For a text column, the number of records not deleted for each text id. It is counted in full on
// the first request; afterwards Sync adjusts it through CountLive until a Reset drops it.
const std::vector<quint32>& ColumnStore::LiveCounts(int field) {
    const CachedColumn& column = Column(field);
    auto [at, added] = m_live.try_emplace(field);
    std::vector<quint32>& counts = at->second;
    if (added) {
        counts.assign(column.dictionary.Size(), 0);
        const quint32* ids = column.ids.data();
        const uchar* deleted = m_deleted.data();
        // Adds 1 or 0 without a branch: ids 0, 1, 0 with the third record deleted give the counts
        // 1 and 1.
        for (quint32 r = 0; r < m_count; ++r)
            counts[ids[r]] += deleted[r] == 0;
    }
    // Values that came only with deleted records have none.
    counts.resize(column.dictionary.Size(), 0);
    return counts;
}

void ColumnStore::CountLive(quint32 record, int step) {
    if (m_deleted[record])
        return;
    for (auto& [field, counts] : m_live) {
        const CachedColumn& column = *m_columns.at(field);
        // The record may have brought a new text, whose id lies past the end of the counts.
        counts.resize(column.dictionary.Size());
        // A step of -1 becomes 4294967295, and unsigned addition wraps round: 5 + 4294967295 is 4.
        counts[column.ids[record]] += quint32(step);
    }
}

// Reads the table's figures as Sync does, with the same limit on the count, but leaves the store
// as it is and takes no read guard itself.
ColumnStore::FileState ColumnStore::CurrentState() const {
    char h[24];
    if (m_table->m_file.ReadAt(0, h, 24) != 24)
        m_table->Fail(QCoreApplication::translate("dbase", "antetul tabelului nu poate fi citit (%1)")
                          .arg(m_table->m_file.ErrorString()));
    FileState state;
    state.size = m_table->m_file.Size();
    const qint64 room =
        state.size > m_table->m_headerLength ? (state.size - m_table->m_headerLength) / m_table->m_recordLength : 0;
    state.count = quint32(qMin<qint64>(U32(h + 4), room));
    state.counter = U32(h + 16);
    state.mtime = QFileInfo(m_table->m_path).lastModified().toMSecsSinceEpoch();
    return state;
}

// Keeps or withdraws the mark that a number column ascends, by testing only the places touched. It
// must run after the changed and appended records are decoded.
void ColumnStore::FollowOrder(const std::vector<quint32>& changed, quint32 first, quint32 count) {
    for (auto& [field, column] : m_columns) {
        if (column->kind != CachedColumn::Number || column->order != CachedColumn::Ascending)
            continue;
        const std::vector<double>& v = column->numbers;
        // NaN (a blank) fails every comparison, so it ends the ascending order too.
        auto inOrder = [&](quint32 r) { return r == 0 || v[r - 1] <= v[r]; };
        bool ascending = true;
        // A changed value is tested against both neighbours: in 10 20 30, turning 20 into 35
        // passes against 10 but fails against 30.
        for (const quint32 r : changed)
            ascending = ascending && !std::isnan(v[r]) && inOrder(r) && (r + 1 >= count || inOrder(r + 1));
        for (quint32 r = first; r < count && ascending; ++r)
            ascending = !std::isnan(v[r]) && inOrder(r);
        // Not tested again while the store lasts, even if later values restore the order; Reset
        // sets the mark back to Unknown.
        if (!ascending)
            column->order = CachedColumn::Unordered;
    }
}

// Returns the lowest record number, counted from 0, that holds `value` and is not deleted, or -1.
// The first search in a column checks whether it ascends, so that later ones can search by halves.
qint64 ColumnStore::FindLiveNumber(int field, double value) {
    CachedColumn& column = Column(field);
    const std::vector<double>& v = column.numbers;
    const auto end = v.begin() + m_count;
    if (column.order == CachedColumn::Unknown) {
        const bool ascending =
            std::all_of(v.begin(), end, [](double x) { return !std::isnan(x); }) && std::is_sorted(v.begin(), end);
        column.order = ascending ? CachedColumn::Ascending : CachedColumn::Unordered;
    }
    if (column.order == CachedColumn::Ascending) {
        // Equal values stand together, so deleted ones are stepped over: searching 20 in 10 20 20
        // 30 with record 1 deleted returns 2.
        for (auto it = std::lower_bound(v.begin(), end, value); it != end && *it == value; ++it)
            if (!m_deleted[size_t(it - v.begin())])
                return it - v.begin();
        return -1;
    }
    for (quint32 r = 0; r < m_count; ++r)
        if (v[r] == value && !m_deleted[r])
            return r;
    return -1;
}

} // namespace dbase

#include "platform/dbase/Query.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"
#include "platform/dbase/Testing.h"

#include <QDate>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace dbase {

Query& Query::Equals(const QString& column, const QVariant& value) {
    m_conditions.append({Kind::Equals, column, value, {}});
    return *this;
}
Query& Query::Range(const QString& column, const QVariant& low, const QVariant& high) {
    m_conditions.append({Kind::Range, column, low, high});
    return *this;
}
Query& Query::BeginsWith(const QString& column, const QString& prefix) {
    m_conditions.append({Kind::BeginsWith, column, prefix, {}});
    return *this;
}
Query& Query::Contains(const QString& column, const QString& text) {
    m_conditions.append({Kind::Contains, column, text, {}});
    return *this;
}
Query& Query::EqualsFolded(const QString& column, const QString& value) {
    m_conditions.append({Kind::Equals, column, value, {}, true});
    return *this;
}
Query& Query::BeginsWithFolded(const QString& column, const QString& prefix) {
    m_conditions.append({Kind::BeginsWith, column, prefix, {}, true});
    return *this;
}
Query& Query::ContainsFolded(const QString& column, const QString& text) {
    m_conditions.append({Kind::Contains, column, text, {}, true});
    return *this;
}
Query& Query::NotEquals(const QString& column, const QVariant& value) {
    m_conditions.append({Kind::NotEquals, column, value, {}});
    return *this;
}
Query& Query::AnyOf(std::vector<Query> alternatives) {
    Condition c{Kind::AnyOf, {}, {}, {}};
    c.alternatives = std::make_shared<const std::vector<Query>>(std::move(alternatives));
    m_conditions.append(c);
    return *this;
}
Query& Query::Where(const Condition& condition) {
    m_conditions.append(condition);
    return *this;
}
Query& Query::OrderBy(const QString& column, bool descending) {
    m_orders.append({column, descending});
    return *this;
}
Query& Query::ClearOrder() {
    m_orders.clear();
    return *this;
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One condition, ready for the scan: a set of dictionary ids, or bounds.
struct Predicate {
    CachedColumn* column = nullptr; // none for a set of alternatives
    std::vector<uchar> records;     // alternatives: 1 for the records that meet one of them
    bool unequal = false;           // number or date: all values but low
    std::vector<uchar> ids;         // text: 1 for the ids that match
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    qint32 lowDay = std::numeric_limits<qint32>::min() + 1;
    qint32 highDay = std::numeric_limits<qint32>::max();
};

double NumberOf(const Table& table, const Query::Condition& c, const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return kNaN;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw sc::Error(table.Path() + QStringLiteral(": '%1' is not a number for %2").arg(v.toString(), c.column));
    return d;
}

qint32 DayOf(const Table& table, const Query::Condition& c, const QVariant& v, bool* open) {
    *open = v.isNull() || !v.isValid();
    if (*open)
        return 0;
    const QDate d = v.toDate();
    if (!d.isValid())
        throw sc::Error(table.Path() + QStringLiteral(": '%1' is not a date for %2").arg(v.toString(), c.column));
    return qint32(dates::DayNumber(d));
}

// The first occurrence of pattern in text from position `from`. With SSE2, 16 positions at a
// time are tested for the pattern's first and last bytes and only those are compared in full;
// the standard search elsewhere.
size_t Find(const std::string& text, size_t from, std::string_view pattern) {
    const size_t m = pattern.size();
    if (m == 1) {
        const void* hit = std::memchr(text.data() + from, pattern[0], text.size() - from);
        return hit ? size_t(static_cast<const char*>(hit) - text.data()) : std::string::npos;
    }
#if defined(__SSE2__) || defined(_M_X64)
    const char* data = text.data();
    const size_t size = text.size();
    const __m128i first = _mm_set1_epi8(pattern[0]);
    const __m128i last = _mm_set1_epi8(pattern[m - 1]);
    size_t i = from;
    for (; i + m - 1 + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const size_t at = i + size_t(std::countr_zero(mask));
            if (std::memcmp(data + at + 1, pattern.data() + 1, m - 2) == 0)
                return at;
            mask &= mask - 1;
        }
    }
    return std::string_view(text).find(pattern, i);
#else
    return std::string_view(text).find(pattern, from);
#endif
}

void MarkTexts(Table& table, const Query::Condition& c, const Field& field, TextDictionary& dict,
               std::vector<uchar>& marks) {
    const quint32 n = dict.Size();
    marks.assign(n, 0);
    QByteArray needle;
    const bool representable = table.Chars().Encode(c.low.toString(), &needle);
    if (!representable) {
        if (c.kind == Query::Kind::NotEquals)
            std::fill(marks.begin(), marks.end(), 1);
        return; // a character the page cannot hold is in no value
    }
    // Folded comparisons read the dictionary's folded arena, at the raw values' offsets.
    const uchar* fold = table.Chars().FoldTable();
    const char* folded = nullptr;
    if (c.folded) {
        for (char& ch : needle)
            ch = char(fold[uchar(ch)]);
        folded = dict.Folded(fold).data();
    }
    auto valueData = [&](quint32 id) { return folded ? folded + dict.Starts()[id] : dict.Data(id); };
    switch (c.kind) {
    case Query::Kind::Equals:
    case Query::Kind::NotEquals: {
        qsizetype size = needle.size();
        while (size > 0 && needle[size - 1] == ' ')
            --size;
        if (!folded) {
            const qint64 id = dict.Find(needle.constData(), size_t(size));
            if (id >= 0)
                marks[size_t(id)] = 1;
        } else {
            for (quint32 id = 0; id < n; ++id)
                marks[id] = dict.Length(id) == size_t(size) &&
                            std::memcmp(valueData(id), needle.constData(), size_t(size)) == 0;
        }
        if (c.kind == Query::Kind::NotEquals) {
            for (uchar& m : marks)
                m = !m;
        }
        return;
    }
    case Query::Kind::BeginsWith: {
        const size_t p = size_t(needle.size());
        if (p > size_t(field.length))
            return;
        for (quint32 id = 0; id < n; ++id) {
            const size_t v = dict.Length(id);
            const size_t common = std::min(p, v);
            if (std::memcmp(valueData(id), needle.constData(), common) != 0)
                continue;
            bool match = true;
            for (size_t i = common; i < p && match; ++i)
                match = needle[qsizetype(i)] == ' ';
            marks[id] = match;
        }
        return;
    }
    case Query::Kind::Contains: {
        if (!folded) {
            const uchar* upper = table.Chars().UpperTable();
            for (char& ch : needle)
                ch = char(upper[uchar(ch)]);
        }
        if (needle.isEmpty()) {
            std::fill(marks.begin(), marks.end(), 1);
            return;
        }
        const std::string& arena = folded ? dict.Folded(fold) : dict.Upper(table.Chars().UpperTable());
        const std::vector<quint32>& starts = dict.Starts();
        const std::string_view pattern(needle.constData(), size_t(needle.size()));
        if (pattern.find('\0') != std::string_view::npos)
            return; // values hold no NUL
        size_t at = 0;
        size_t id = 0;
        while (true) {
            const size_t found = Find(arena, at, pattern);
            if (found == std::string::npos)
                break;
            // The value holding the match (values end with a NUL, so no match spans two): matches
            // move forward, so the search gallops on from the previous value.
            size_t low = id + 1;
            size_t step = 1;
            while (low + step < starts.size() && starts[low + step] <= found) {
                low += step;
                step <<= 1;
            }
            const size_t high = std::min(starts.size(), low + step);
            if (starts[low] <= found)
                low = size_t(std::upper_bound(starts.begin() + low, starts.begin() + high, quint32(found)) -
                             starts.begin());
            id = low - 1;
            marks[id] = 1;
            at = starts[id + 1];
        }
        return;
    }
    case Query::Kind::Range:
    case Query::Kind::AnyOf:
        throw sc::Error(table.Path() + QStringLiteral(": a range needs a number or date field, not %1").arg(c.column));
    }
}

// One bit per record.
class RecordBits {
public:
    explicit RecordBits(quint32 count) : m_words((size_t(count) + 63) / 64, 0) {}
    void Set(quint32 r) { m_words[r >> 6] |= quint64(1) << (r & 63); }
    bool Test(quint32 r) const { return (m_words[r >> 6] >> (r & 63)) & 1; }
    const std::vector<quint64>& Words() const { return m_words; }

private:
    std::vector<quint64> m_words;
};

} // namespace

std::vector<quint32> Query::Run(Table& table) const {
    std::vector<quint32> records;
    std::shared_ptr<const std::vector<quint32>> order;
    std::vector<quint64> bits;
    RunInto(table, false, records, order, bits);
    return records;
}

namespace {

// A search for a part of a text in a column not decoded yet reads the records' bytes instead:
// one pass over them costs less than building the column's dictionary. (A prefix is compared in
// the bytes by the first query alone, see ScanAnswers: after that the column's dictionary, a few
// hundred values where the texts are a million, answers it faster.)
bool SearchesBytes(Table& table, ColumnStore& store, const Query::Condition& c) {
    if (c.kind != Query::Kind::Contains)
        return false;
    const int field = table.FieldIndexOrThrow(c.column);
    return table.Fields()[field].type == 'C' && !store.Has(field);
}

// Every byte to itself: a comparison with case counting reads the texts as stored.
const uchar* IdentityTable() {
    static const auto table = [] {
        std::array<uchar, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = uchar(b);
        return t;
    }();
    return table.data();
}

// The mapping the texts of a byte search go through: folded, upper case for contains, as stored
// for begins-with.
const uchar* SearchMap(const Table& table, const Query::Condition& c) {
    if (c.folded)
        return table.Chars().FoldTable();
    return c.kind == Query::Kind::BeginsWith ? IdentityTable() : table.Chars().UpperTable();
}

// Adds the text of `field` in each of n records (from record `at`) to a part of mapped texts:
// trailing blanks removed, mapped through `map`, followed by a NUL. `expected` records in all
// size the part on its first call.
void AppendMapped(ColumnStore::MappedTexts::Part& out, const Field& field, const uchar* map, quint32 expected,
                  quint32 at, const char* bytes, quint32 n, size_t length) {
    const size_t width = size_t(field.length);
    if (out.starts.empty()) {
        out.first = at;
        out.starts.reserve(size_t(expected) + 2);
        out.arena.reserve(size_t(expected + 1) * std::min<size_t>(width + 1, 32));
    }
    // Room for the whole chunk at once, cut back to what it took after.
    size_t end = out.arena.size();
    if (out.arena.capacity() < end + n * (width + 1))
        out.arena.reserve(std::max(out.arena.capacity() * 2, end + n * (width + 1)));
    out.arena.resize(end + n * (width + 1));
    char* arena = out.arena.data();
    for (quint32 i = 0; i < n; ++i) {
        const char* p = bytes + i * length + field.offset;
        size_t size = width;
        // Trailing blanks eight at a time while they last, then byte by byte.
        while (size >= 8) {
            quint64 tail;
            std::memcpy(&tail, p + size - 8, 8);
            if (tail != 0x2020202020202020ull)
                break;
            size -= 8;
        }
        while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == '\0'))
            --size;
        out.starts.push_back(quint32(end));
        char* to = arena + end;
        for (size_t k = 0; k < size; ++k)
            to[k] = char(map[uchar(p[k])]);
        to[size] = '\0';
        end += size + 1;
    }
    out.arena.resize(end);
}

// The texts of `field` in the records below count, trailing blanks removed and mapped through
// `map`, one arena per part of the file built side by side, kept in the column store for the
// next search until it finds the file changed.
const ColumnStore::MappedTexts& MappedColumn(Table& table, ColumnStore& store, const Field& field, quint32 count,
                                             const uchar* map) {
    ColumnStore::MappedTexts& texts = store.Mapped(int(&field - table.Fields().constData()), map);
    if (texts.current)
        return texts;
    const size_t length = size_t(table.RecordLength());
    const quint32 parts = ColumnStore::Parts(count);
    texts.parts.assign(parts, {});
    bool ok = true;
    table.WithReadLock([&] {
        ok = ColumnStore::ScanRecords(table, count, parts, [&](quint32 part, quint32 at, const char* bytes, quint32 n) {
            AppendMapped(texts.parts[part], field, map, count / parts, at, bytes, n, length);
        });
    });
    if (!ok) {
        texts.parts.clear();
        throw sc::Error(table.Path() +
                        QStringLiteral(": inregistrarile nu pot fi citite (%1)").arg(ColumnStore::ScanFailure()));
    }
    for (auto& part : texts.parts)
        part.starts.push_back(quint32(part.arena.size()));
    texts.current = true;
    return texts;
}

// Runs visit on every part of the mapped texts, each on a thread of its own.
void EachPart(const ColumnStore::MappedTexts& texts,
              const std::function<void(const ColumnStore::MappedTexts::Part&)>& visit) {
    std::vector<std::thread> workers;
    for (size_t k = 1; k < texts.parts.size(); ++k)
        workers.emplace_back(visit, std::cref(texts.parts[k]));
    if (!texts.parts.empty())
        visit(texts.parts[0]);
    for (std::thread& w : workers)
        w.join();
}

// Marks the records (below count) whose text in `field` holds the condition's text, compared as
// the dictionary's search compares them: the texts mapped through the upper-case or folding
// table, searched in parallel over the parts of the file.
void SearchBytes(Table& table, ColumnStore& store, const Query::Condition& c, const Field& field, quint32 count,
                 std::vector<uchar>& records) {
    records.assign(count, 0);
    QByteArray needle;
    if (!table.Chars().Encode(c.low.toString(), &needle))
        return;
    const uchar* map = SearchMap(table, c);
    for (char& ch : needle)
        ch = char(map[uchar(ch)]);
    if (needle.isEmpty()) {
        std::fill(records.begin(), records.end(), uchar(1));
        return;
    }
    const std::string_view pattern(needle.constData(), size_t(needle.size()));
    if (pattern.find('\0') != std::string_view::npos)
        return;
    const ColumnStore::MappedTexts& texts = MappedColumn(table, store, field, count, map);
    EachPart(texts, [&](const ColumnStore::MappedTexts::Part& part) {
        const std::vector<quint32>& starts = part.starts;
        for (size_t at = 0;;) {
            const size_t found = Find(part.arena, at, pattern);
            if (found == std::string::npos)
                break;
            const size_t value =
                size_t(std::upper_bound(starts.begin(), starts.end(), quint32(found)) - starts.begin()) - 1;
            if (part.first + value < count)
                records[part.first + value] = 1;
            at = starts[value + 1];
        }
    });
}

// The fields that conditions read, those of alternatives included.
void CollectFields(Table& table, ColumnStore& store, const QList<Query::Condition>& conditions, QList<int>& needed) {
    for (const Query::Condition& c : conditions) {
        if (c.kind == Query::Kind::AnyOf) {
            for (const Query& alternative : *c.alternatives)
                CollectFields(table, store, alternative.Conditions(), needed);
        } else if (!SearchesBytes(table, store, c)) {
            needed.append(table.FieldIndexOrThrow(c.column));
        }
    }
}

// The decoded column of a field: the store's, or one a scan of the records' bytes filled.
using ColumnOf = std::function<CachedColumn&(int)>;

// Clears the mark of every record that fails one of the conditions. The columns are synced.
void Narrow(Table& table, ColumnStore& store, const ColumnOf& columnOf, const QList<Query::Condition>& conditions,
            quint32 count, uchar* m) {
    using Kind = Query::Kind;
    std::vector<Predicate> predicates;
    bool none = false;
    for (const Query::Condition& c : conditions) {
        Predicate p;
        if (c.kind == Kind::AnyOf) {
            p.records.assign(count, 0);
            std::vector<uchar> one(count);
            for (const Query& alternative : *c.alternatives) {
                std::fill(one.begin(), one.end(), uchar(1));
                Narrow(table, store, columnOf, alternative.Conditions(), count, one.data());
                for (quint32 r = 0; r < count; ++r)
                    p.records[r] |= one[r];
            }
            predicates.push_back(std::move(p));
            continue;
        }
        const int fieldIndex = table.FieldIndexOrThrow(c.column);
        const Field& field = table.Fields()[fieldIndex];
        if (SearchesBytes(table, store, c)) {
            SearchBytes(table, store, c, field, count, p.records);
            predicates.push_back(std::move(p));
            continue;
        }
        p.column = &columnOf(fieldIndex);
        switch (p.column->kind) {
        case CachedColumn::Text:
            if (c.kind == Kind::Range)
                throw sc::Error(table.Path() +
                                QStringLiteral(": a range needs a number or date field, not %1").arg(c.column));
            MarkTexts(table, c, field, p.column->dictionary, p.ids);
            if (std::find(p.ids.begin(), p.ids.end(), 1) == p.ids.end())
                none = true;
            break;
        case CachedColumn::Number:
            if (c.kind == Kind::BeginsWith || c.kind == Kind::Contains)
                throw sc::Error(table.Path() + QStringLiteral(": %1 is not a text field").arg(c.column));
            if (c.kind == Kind::Equals || c.kind == Kind::NotEquals) {
                p.low = p.high = NumberOf(table, c, c.low);
                p.unequal = c.kind == Kind::NotEquals;
                if (std::isnan(p.low) && !p.unequal)
                    none = true;
            } else {
                const double lo = NumberOf(table, c, c.low), hi = NumberOf(table, c, c.high);
                if (!std::isnan(lo))
                    p.low = lo;
                if (!std::isnan(hi))
                    p.high = hi;
            }
            break;
        case CachedColumn::Date: {
            if (c.kind == Kind::BeginsWith || c.kind == Kind::Contains)
                throw sc::Error(table.Path() + QStringLiteral(": %1 is not a text field").arg(c.column));
            const bool single = c.kind == Kind::Equals || c.kind == Kind::NotEquals;
            p.unequal = c.kind == Kind::NotEquals;
            bool open = false;
            const qint32 lo = DayOf(table, c, c.low, &open);
            if (single && open) {
                if (!p.unequal)
                    none = true;
                p.lowDay = p.highDay = kBlankDate;
                break;
            }
            if (!open)
                p.lowDay = lo;
            const qint32 hi = DayOf(table, c, single ? c.low : c.high, &open);
            if (!open)
                p.highDay = hi;
            break;
        }
        }
        predicates.push_back(std::move(p));
    }
    if (none) {
        std::fill(m, m + count, uchar(0));
        return;
    }
    // Text sets first: they are usually the narrowest.
    auto rank = [](const Predicate& p) { return !p.column ? 2 : p.column->kind == CachedColumn::Text ? 0 : 1; };
    std::stable_sort(predicates.begin(), predicates.end(),
                     [&](const Predicate& a, const Predicate& b) { return rank(a) < rank(b); });

    // Each condition in turn narrows one mark per record, in file order and without branches.
    for (const Predicate& p : predicates) {
        if (!p.column) {
            const uchar* any = p.records.data();
            for (quint32 r = 0; r < count; ++r)
                m[r] &= any[r];
            continue;
        }
        switch (p.column->kind) {
        case CachedColumn::Text: {
            const quint32* ids = p.column->ids.data();
            const uchar* marks = p.ids.data();
            for (quint32 r = 0; r < count; ++r)
                m[r] &= marks[ids[r]];
            break;
        }
        case CachedColumn::Number: {
            const double* v = p.column->numbers.data();
            const double low = p.low, high = p.high;
            if (p.unequal) {
                for (quint32 r = 0; r < count; ++r)
                    m[r] &= uchar(!(v[r] == low)); // an empty field (NaN) differs
            } else {
                for (quint32 r = 0; r < count; ++r)
                    m[r] &= uchar((v[r] >= low) & (v[r] <= high)); // NaN (empty) fails both
            }
            break;
        }
        case CachedColumn::Date: {
            const qint32* v = p.column->dates.data();
            const qint32 low = p.lowDay, high = p.highDay;
            if (p.unequal) {
                for (quint32 r = 0; r < count; ++r)
                    m[r] &= uchar(v[r] != low);
            } else {
                for (quint32 r = 0; r < count; ++r)
                    m[r] &= uchar((v[r] != kBlankDate) & (v[r] >= low) & (v[r] <= high));
            }
            break;
        }
        }
    }
}

} // namespace

namespace {

// The records marked in match (`matched` of them), in file order; one slot beyond them takes the
// writes of the records that do not match, so that the loop has no branch.
void MatchedRecords(const std::vector<uchar>& match, size_t matched, std::vector<quint32>& records) {
    records.resize(matched + 1);
    size_t n = 0;
    for (quint32 r = 0; r < match.size(); ++r) {
        records[n] = r;
        n += match[r];
    }
    records.pop_back();
}

// A prefix compared with a text field's bytes as they are stored, as the dictionary's search
// compares it: the bytes mapped (folded, or as stored), trailing blanks not part of the text,
// and a prefix longer than the text going on against blanks.
struct Prefix {
    const Field* field = nullptr;
    const uchar* map = nullptr;
    QByteArray needle;
    qsizetype blanksFrom = 0; // the needle is blanks from here on

    // False when no text can begin with it (a letter the page lacks, longer than the field).
    bool Set(const Table& table, const QString& text) {
        if (!table.Chars().Encode(text, &needle) || needle.size() > field->length)
            return false;
        for (char& ch : needle)
            ch = char(map[uchar(ch)]);
        blanksFrom = needle.size();
        while (blanksFrom > 0 && needle[blanksFrom - 1] == ' ')
            --blanksFrom;
        return true;
    }
    bool Matches(const char* record) const {
        const char* p = record + field->offset;
        const qsizetype n = needle.size();
        // The text must reach past the last non-blank of the needle, so its first byte decides
        // most records at once.
        if (blanksFrom > 0 && char(map[uchar(p[0])]) != needle[0])
            return false;
        qsizetype size = field->length;
        while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == '\0'))
            --size;
        if (size < blanksFrom)
            return false;
        for (qsizetype k = 0; k < std::min(size, n); ++k) {
            if (char(map[uchar(p[k])]) != needle[k])
                return false;
        }
        return true;
    }
};

// A narrow query on a table whose columns it needs are not decoded yet (the first query after
// opening, typically) is answered from one pass over the records' bytes, and nothing is decoded:
// prefixes are compared in the bytes as they are read and the dates and numbers the query
// compares or orders by are read for the records that match them only; parts of texts are
// searched in the texts mapped into the arenas a byte search keeps (so that the next search
// reads those), the dates and numbers then read for every record. Those columns of its own are
// dropped after. It serves a query of text searches in columns not decoded (all prefixes, or
// all parts of texts) together with conditions and orders on date and number fields; false
// when the query is not one, when its prefixes were compared so before (the columns are then
// worth decoding), or when its rows are too large a part of the table to sort alone (the
// column store's kept order then serves it).
bool ScanAnswers(Table& table, ColumnStore& store, const QList<Query::Condition>& conditions,
                 const QList<Query::Order>& orders, std::vector<quint32>& records) {
    const QList<Field>& fields = table.Fields();
    std::vector<std::pair<int, const uchar*>> texts; // field and mapping of each arena to build
    std::map<int, CachedColumn> values;              // the dates and numbers read from the bytes
    bool undecoded = false;
    auto valueField = [&](int f) {
        const char type = fields[f].type;
        if (type != 'D' && type != 'N' && type != 'F')
            return false;
        CachedColumn& column = values[f];
        column.kind = type == 'D' ? CachedColumn::Date : CachedColumn::Number;
        column.field = f;
        undecoded |= !store.Has(f);
        return true;
    };
    // Prefixes are compared as the bytes are read, the other conditions go to Narrow.
    bool prefixesOnly = true, prefixScanned = false;
    QList<Query::Condition> others;
    // The text searches read in the bytes: parts of a text, or prefixes, in columns not decoded.
    auto inBytes = [&](const Query::Condition& c) {
        return (c.kind == Query::Kind::Contains || c.kind == Query::Kind::BeginsWith) &&
               fields[table.FieldIndexOrThrow(c.column)].type == 'C' && !store.Has(table.FieldIndexOrThrow(c.column));
    };
    bool anyPrefix = false;
    for (const Query::Condition& c : conditions) {
        if (c.kind == Query::Kind::AnyOf)
            return false;
        const int f = table.FieldIndexOrThrow(c.column);
        if (inBytes(c)) {
            const uchar* map = SearchMap(table, c);
            const ColumnStore::MappedTexts& kept = store.Mapped(f, map);
            if (kept.current)
                return false; // a search of the kept texts and the decoded columns costs less
            prefixesOnly &= c.kind == Query::Kind::BeginsWith;
            anyPrefix |= c.kind == Query::Kind::BeginsWith;
            prefixScanned |= kept.prefixScanned;
            if (std::find(texts.begin(), texts.end(), std::make_pair(f, map)) == texts.end())
                texts.push_back({f, map});
            continue;
        }
        others.append(c);
        if (c.kind == Query::Kind::Contains || c.kind == Query::Kind::BeginsWith || !valueField(f)) {
            return false;
        }
    }
    for (const Query::Order& o : orders) {
        if (!valueField(table.FieldIndexOrThrow(o.column)))
            return false;
    }
    if (texts.empty() || (!undecoded && !values.empty()))
        return false;
    if (prefixScanned || (anyPrefix && !prefixesOnly))
        return false; // asked again: worth decoding the columns it reads
    // Prefixes: compared as the records are read, their texts not kept.
    std::vector<Prefix> prefixes;
    bool none = false; // a prefix that no text can begin with
    if (prefixesOnly) {
        for (const Query::Condition& c : conditions) {
            if (!inBytes(c))
                continue;
            Prefix p;
            p.field = &fields[table.FieldIndexOrThrow(c.column)];
            p.map = SearchMap(table, c);
            none |= !p.Set(table, c.low.toString());
            prefixes.push_back(p);
        }
        for (const auto& [f, map] : texts)
            store.Mapped(f, map).prefixScanned = true;
        texts.clear();
    }

    quint32 count = 0;
    std::vector<uchar> match;
    std::vector<ColumnStore::MappedTexts*> arenas;
    table.WithReadLock([&] {
        count = table.Refresh();
        match.resize(count);
        for (auto& [f, column] : values) {
            if (column.kind == CachedColumn::Date)
                column.dates.resize(count);
            else
                column.numbers.resize(count);
        }
        const quint32 parts = ColumnStore::Parts(count);
        for (const auto& [f, map] : texts) {
            arenas.push_back(&store.Mapped(f, map));
            arenas.back()->parts.assign(parts, {});
        }
        const size_t length = size_t(table.RecordLength());
        const bool ok =
            ColumnStore::ScanRecords(table, count, parts, [&](quint32 part, quint32 at, const char* bytes, quint32 n) {
                for (quint32 i = 0; i < n; ++i) {
                    const char* record = bytes + size_t(i) * length;
                    bool live = record[0] != '*' && !none;
                    for (size_t k = 0; k < prefixes.size() && live; ++k)
                        live = prefixes[k].Matches(record);
                    match[at + i] = uchar(live);
                    if (!live && !prefixes.empty())
                        continue; // its values are not needed
                    for (auto& [f, column] : values) {
                        const Field& field = fields[f];
                        if (column.kind == CachedColumn::Date)
                            column.dates[at + i] = ColumnStore::ParseDateBytes(record + field.offset, field.length);
                        else
                            column.numbers[at + i] = ColumnStore::ParseNumberBytes(record + field.offset, field.length);
                    }
                }
                for (size_t k = 0; k < texts.size(); ++k)
                    AppendMapped(arenas[k]->parts[part], fields[texts[k].first], texts[k].second, count / parts, at,
                                 bytes, n, length);
            });
        if (!ok) {
            for (ColumnStore::MappedTexts* arena : arenas)
                arena->parts.clear();
            throw sc::Error(table.Path() +
                            QStringLiteral(": inregistrarile nu pot fi citite (%1)").arg(ColumnStore::ScanFailure()));
        }
    });
    for (ColumnStore::MappedTexts* arena : arenas) {
        for (auto& part : arena->parts)
            part.starts.push_back(quint32(part.arena.size()));
        arena->current = true;
    }
    Narrow(
        table, store, [&](int field) -> CachedColumn& { return values.at(field); },
        prefixes.empty() ? conditions : others, count, match.data());
    size_t matched = 0;
    for (quint32 r = 0; r < count; ++r)
        matched += match[r];
    if (!orders.isEmpty() && matched >= 2 && matched >= count / 8)
        return false;
    MatchedRecords(match, matched, records);
    if (orders.isEmpty())
        return true;
    // Each row's keys side by side, then the rows ordered by them, ties in file order.
    const size_t width = size_t(orders.size());
    std::vector<quint64> keys(records.size() * width);
    for (size_t k = 0; k < width; ++k) {
        const CachedColumn& column = values.at(table.FieldIndexOrThrow(orders[qsizetype(k)].column));
        const bool descending = orders[qsizetype(k)].descending;
        for (size_t i = 0; i < records.size(); ++i)
            keys[i * width + k] = ColumnStore::OrderKeyOf(column, records[i], descending);
    }
    std::vector<quint32> rows(records.size());
    for (quint32 i = 0; i < rows.size(); ++i)
        rows[i] = i;
    std::stable_sort(rows.begin(), rows.end(), [&](quint32 a, quint32 b) {
        return std::lexicographical_compare(
            keys.begin() + qsizetype(a * width), keys.begin() + qsizetype((a + 1) * width),
            keys.begin() + qsizetype(b * width), keys.begin() + qsizetype((b + 1) * width));
    });
    std::vector<quint32> ordered(records.size());
    for (size_t i = 0; i < rows.size(); ++i)
        ordered[i] = records[rows[i]];
    records.swap(ordered);
    return true;
}

} // namespace

void Query::RunInto(Table& table, bool allowCompact, std::vector<quint32>& records,
                    std::shared_ptr<const std::vector<quint32>>& order, std::vector<quint64>& bits) const {
    records.clear();
    order.reset();
    bits.clear();
    QList<int> needed;
    QList<int> orderFields;
    ColumnStore& store = table.Columns();
    if (ScanAnswers(table, store, m_conditions, m_orders, records))
        return;
    for (const Order& o : m_orders) {
        orderFields.append(table.FieldIndexOrThrow(o.column));
        needed.append(orderFields.back());
    }
    // Order fields first: a text searched in a column the order decodes anyway uses it.
    const QList<int> ordered = needed;
    store.Sync(ordered);
    CollectFields(table, store, m_conditions, needed);
    const quint32 count = store.Sync(needed);
    const std::vector<uchar>& deleted = store.Deleted();

    // The rows are then taken in the requested order, from the order the column store keeps
    // when the result is a large part of the table.
    std::vector<uchar> match(count);
    for (quint32 r = 0; r < count; ++r)
        match[r] = uchar(deleted[r] == 0);
    Narrow(
        table, store, [&](int field) -> CachedColumn& { return store.Column(field); }, m_conditions, count,
        match.data());
    size_t matched = 0;
    for (quint32 r = 0; r < count; ++r)
        matched += match[r];

    std::vector<OrderKey> keys;
    for (int k = 0; k < m_orders.size(); ++k)
        keys.push_back({orderFields[k], m_orders[k].descending});
    if (!keys.empty() && matched >= 2 && matched >= count / 8) {
        std::shared_ptr<const std::vector<quint32>> kept = store.Ordered(keys);
        const std::vector<quint32>& ordered = *kept;
        if (allowCompact) {
            // Bit p for the record at place p of the kept order.
            bits.assign((ordered.size() + 63) / 64, 0);
            for (size_t w = 0; w < bits.size(); ++w) {
                const size_t base = w * 64;
                const size_t end = std::min(ordered.size(), base + 64);
                quint64 word = 0;
                for (size_t p = base; p < end; ++p)
                    word |= quint64(match[ordered[p]]) << (p - base);
                bits[w] = word;
            }
            order = std::move(kept);
            return;
        }
        // One slot beyond the rows takes the writes of the records that do not match.
        records.resize(matched + 1);
        size_t n = 0;
        for (const quint32 r : ordered) {
            records[n] = r;
            n += match[r];
        }
        records.pop_back();
        return;
    }
    MatchedRecords(match, matched, records);
    store.Sort(keys, records);
}

// ---------------------------------------------------------------------------------------------

ResultSet::ResultSet(std::shared_ptr<Table> table, Query query) : m_table(std::move(table)), m_query(std::move(query)) {
    Reopen();
}

namespace {
constexpr size_t kWordsPerBlock = 8; // 512 places
}

void ResultSet::Reopen() {
    if (!m_table)
        throw sc::Error(QStringLiteral("the result set has no table"));
    std::vector<quint32> records;
    std::shared_ptr<const std::vector<quint32>> order;
    std::vector<quint64> bits;
    m_query.RunInto(*m_table, true, records, order, bits);
    std::vector<quint32> blockRanks;
    qsizetype count = qsizetype(records.size());
    if (order) {
        blockRanks.reserve(bits.size() / kWordsPerBlock + 2);
        quint32 rows = 0;
        for (size_t w = 0; w < bits.size(); ++w) {
            if (w % kWordsPerBlock == 0)
                blockRanks.push_back(rows);
            rows += quint32(std::popcount(bits[w]));
        }
        blockRanks.push_back(rows);
        count = rows;
    }
    m_records.swap(records);
    m_order = std::move(order);
    m_bits.swap(bits);
    m_blockRanks.swap(blockRanks);
    m_count = count;
    m_lastRow = m_lastPlace = -1;
}

void ResultSet::Close() {
    m_records.clear();
    m_records.shrink_to_fit();
    m_order.reset();
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_blockRanks.clear();
    m_blockRanks.shrink_to_fit();
    m_count = 0;
    m_lastRow = m_lastPlace = -1;
}

// The place in the kept order of a compact result's row.
qsizetype ResultSet::PlaceOf(qsizetype row) const {
    if (row == m_lastRow)
        return m_lastPlace;
    size_t word;
    quint64 bitsLeft;
    qsizetype skip;
    if (m_lastRow >= 0 && row > m_lastRow && row - m_lastRow <= 64) {
        // Onwards from the last row: the bits after its place.
        word = size_t(m_lastPlace) / 64;
        const unsigned bit = unsigned(m_lastPlace % 64);
        bitsLeft = bit == 63 ? 0 : m_bits[word] & (~quint64(0) << (bit + 1));
        skip = row - m_lastRow - 1;
    } else {
        // The block that holds the row, then its words.
        const auto block = std::upper_bound(m_blockRanks.begin(), m_blockRanks.end(), quint32(row)) - 1;
        word = size_t(block - m_blockRanks.begin()) * kWordsPerBlock;
        bitsLeft = m_bits[word];
        skip = row - qsizetype(*block);
    }
    for (;;) {
        const int ones = std::popcount(bitsLeft);
        if (skip < ones)
            break;
        skip -= ones;
        bitsLeft = m_bits[++word];
    }
    for (; skip > 0; --skip)
        bitsLeft &= bitsLeft - 1;
    m_lastRow = row;
    m_lastPlace = qsizetype(word * 64 + size_t(std::countr_zero(bitsLeft)));
    return m_lastPlace;
}

qsizetype ResultSet::RowOfPlace(size_t place) const {
    const size_t word = place / 64;
    const quint64 bit = quint64(1) << (place % 64);
    if (!(m_bits[word] & bit))
        return -1;
    qsizetype row = m_blockRanks[word / kWordsPerBlock];
    for (size_t w = word - word % kWordsPerBlock; w < word; ++w)
        row += std::popcount(m_bits[w]);
    return row + std::popcount(m_bits[word] & (bit - 1));
}

quint32 ResultSet::RecordNumber(qsizetype row) const {
    if (row < 0 || row >= m_count)
        throw std::out_of_range("ResultSet::RecordNumber: no such row");
    if (!m_order)
        return m_records[size_t(row)];
    return (*m_order)[size_t(PlaceOf(row))];
}

qsizetype ResultSet::RowOfRecord(quint32 record) const {
    if (!m_order) {
        const auto at = std::find(m_records.begin(), m_records.end(), record);
        return at == m_records.end() ? -1 : qsizetype(at - m_records.begin());
    }
    const auto at = std::find(m_order->begin(), m_order->end(), record);
    return at == m_order->end() ? -1 : RowOfPlace(size_t(at - m_order->begin()));
}

std::vector<quint32> ResultSet::Records() const {
    if (!m_order)
        return m_records;
    std::vector<quint32> out;
    out.reserve(size_t(m_count));
    for (size_t w = 0; w < m_bits.size(); ++w) {
        for (quint64 b = m_bits[w]; b; b &= b - 1)
            out.push_back((*m_order)[w * 64 + size_t(std::countr_zero(b))]);
    }
    return out;
}

size_t ResultSet::HeldBytes() const {
    return m_records.capacity() * sizeof(quint32) + m_bits.capacity() * sizeof(quint64) +
           m_blockRanks.capacity() * sizeof(quint32);
}

QVariantList ResultSet::Row(qsizetype row) const {
    return m_table->ReadRecord(RecordNumber(row));
}

QVariant ResultSet::Value(qsizetype row, const QString& column) const {
    return m_table->ReadValue(RecordNumber(row), m_table->FieldIndexOrThrow(column));
}

qsizetype ResultSet::Find(const QString& column, const QVariant& value) const {
    const int field = m_table->FieldIndexOrThrow(column);
    bool ok = false;
    ColumnStore::KindOf(m_table->Fields()[field].type, &ok);
    if (!ok) {
        for (qsizetype i = 0; i < Count(); ++i) {
            if (Value(i, column) == value)
                return i;
        }
        return -1;
    }
    ColumnStore& store = m_table->Columns();
    const quint32 count = store.Sync({field});
    CachedColumn& c = store.Column(field);
    Query::Condition condition{Query::Kind::Equals, column, value, {}};
    // The records that hold the value, marked in one pass in file order; then the first row
    // that is one of them.
    RecordBits hits(count);
    bool any = false;
    switch (c.kind) {
    case CachedColumn::Number: {
        const double v = NumberOf(*m_table, condition, value);
        for (quint32 r = 0; r < count; ++r) {
            if (c.numbers[r] == v) {
                hits.Set(r);
                any = true;
            }
        }
        break;
    }
    case CachedColumn::Date: {
        bool open = false;
        const qint32 d = DayOf(*m_table, condition, value, &open);
        for (quint32 r = 0; !open && r < count; ++r) {
            if (c.dates[r] == d) {
                hits.Set(r);
                any = true;
            }
        }
        break;
    }
    case CachedColumn::Text: {
        std::vector<uchar> marks;
        MarkTexts(*m_table, condition, m_table->Fields()[field], c.dictionary, marks);
        for (quint32 r = 0; r < count; ++r) {
            if (marks[c.ids[r]]) {
                hits.Set(r);
                any = true;
            }
        }
        break;
    }
    }
    if (!any)
        return -1;
    if (!m_order) {
        for (qsizetype i = 0; i < Count(); ++i) {
            const quint32 r = m_records[size_t(i)];
            if (r < count && hits.Test(r))
                return i;
        }
        return -1;
    }
    qsizetype row = 0;
    for (size_t w = 0; w < m_bits.size(); ++w) {
        for (quint64 b = m_bits[w]; b; b &= b - 1, ++row) {
            const quint32 r = (*m_order)[w * 64 + size_t(std::countr_zero(b))];
            if (r < count && hits.Test(r))
                return row;
        }
    }
    return -1;
}

namespace {

// The values of a dictionary that some live record holds, blanks left out, in Romanian
// alphabetical order.
void AppendLiveTexts(Table& table, TextDictionary& dictionary, const std::vector<quint32>& live, QVariantList& out) {
    for (quint32 id : dictionary.Sorted(table.Chars())) {
        if (!live[id])
            continue;
        const char* p = dictionary.Data(id);
        const size_t n = dictionary.Length(id);
        bool blank = true;
        for (size_t i = 0; i < n && blank; ++i)
            blank = p[i] == ' ';
        if (!blank)
            out.append(table.Chars().Decode(p, qsizetype(n)));
    }
}

// The distinct values of a text column not decoded, from one pass over the records' bytes: each
// part of the file interns its texts (deleted records' too, so that values the order takes as
// equal fall as in the decoded column) in a dictionary of its own with a count of live records
// per value, merged in part order after. Nothing is decoded; the answer serves again while the
// file stays as it was.
// The distinct values of text columns not decoded, from one pass over the records' bytes for all
// of them: each part of the file interns its texts (deleted records' too, so that values the
// order takes as equal fall as in the decoded column) in a dictionary of its own per column with
// a count of live records per value, merged in part order after. Nothing is decoded; each
// column's answer serves again while the file stays as it was. Columns whose answer is kept for
// the file as it is now are not read again.
void ScanDistinctTexts(Table& table, ColumnStore& store, const std::vector<int>& wanted) {
    table.WithReadLock([&] {
        const ColumnStore::FileState state = store.CurrentState();
        std::vector<int> fields;
        for (int field : wanted) {
            ColumnStore::ScannedValues& kept = store.Scanned(field);
            if (!(kept.valid && kept.state == state) &&
                std::find(fields.begin(), fields.end(), field) == fields.end()) {
                kept.valid = false;
                fields.push_back(field);
            }
        }
        if (fields.empty())
            return;
        ++testing::g_distinctScans;
        const size_t length = size_t(table.RecordLength());
        const quint32 parts = ColumnStore::Parts(state.count);
        struct Part {
            TextDictionary dictionary;
            std::vector<quint32> live;
        };
        // found[part * columns + column]
        const size_t columns = fields.size();
        std::vector<Part> found(parts * columns);
        std::vector<const Field*> defs;
        for (int field : fields)
            defs.push_back(&table.Fields()[field]);
        const bool ok = ColumnStore::ScanRecords(
            table, state.count, parts, [&](quint32 part, quint32, const char* bytes, quint32 n) {
                for (quint32 i = 0; i < n; ++i) {
                    const char* record = bytes + size_t(i) * length;
                    const bool live = record[0] != '*';
                    for (size_t k = 0; k < columns; ++k) {
                        Part& own = found[part * columns + k];
                        const char* p = record + defs[k]->offset;
                        size_t size = size_t(defs[k]->length);
                        while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == '\0'))
                            --size;
                        const quint32 id = own.dictionary.Intern(p, size);
                        if (id >= own.live.size())
                            own.live.resize(size_t(id) + 1, 0);
                        own.live[id] += live;
                    }
                }
            });
        if (!ok)
            throw sc::Error(table.Path() +
                            QStringLiteral(": inregistrarile nu pot fi citite (%1)").arg(ColumnStore::ScanFailure()));
        for (size_t k = 0; k < columns; ++k) {
            TextDictionary all;
            std::vector<quint32> live;
            for (quint32 part = 0; part < parts; ++part) {
                const Part& from = found[part * columns + k];
                for (quint32 id = 0; id < from.dictionary.Size(); ++id) {
                    const quint32 to = all.Intern(from.dictionary.Data(id), from.dictionary.Length(id));
                    if (to >= live.size())
                        live.resize(size_t(to) + 1, 0);
                    live[to] += from.live[id];
                }
            }
            ColumnStore::ScannedValues& kept = store.Scanned(fields[k]);
            kept.values.clear();
            AppendLiveTexts(table, all, live, kept.values);
            kept.state = state;
            kept.valid = true;
        }
    });
}

} // namespace

void PrepareDistinct(Table& table, const QStringList& columns) {
    ColumnStore& store = table.Columns();
    std::vector<int> fields;
    for (const QString& column : columns) {
        const int field = table.FieldIndexOrThrow(column);
        if (table.Fields()[field].type == 'C' && !store.Has(field))
            fields.push_back(field);
    }
    if (!fields.empty())
        ScanDistinctTexts(table, store, fields);
}

QVariantList Distinct(Table& table, const QString& column) {
    const int field = table.FieldIndexOrThrow(column);
    ColumnStore& store = table.Columns();
    if (table.Fields()[field].type == 'C' && !store.Has(field)) {
        ScanDistinctTexts(table, store, {field});
        return store.Scanned(field).values;
    }
    const quint32 count = store.Sync({field});
    const std::vector<uchar>& deleted = store.Deleted();
    CachedColumn& c = store.Column(field);
    QVariantList out;
    switch (c.kind) {
    case CachedColumn::Text:
        // The dictionary's values that some live record holds.
        AppendLiveTexts(table, c.dictionary, store.LiveCounts(field), out);
        break;
    case CachedColumn::Number: {
        std::vector<double> values;
        for (quint32 r = 0; r < count; ++r) {
            if (!deleted[r] && !std::isnan(c.numbers[r]))
                values.push_back(c.numbers[r]);
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        const Field& f = table.Fields()[field];
        for (double v : values) {
            if (f.decimals == 0 && v == std::floor(v) && std::fabs(v) < 9e15)
                out.append(qint64(v));
            else
                out.append(v);
        }
        break;
    }
    case CachedColumn::Date: {
        std::vector<qint32> values;
        for (quint32 r = 0; r < count; ++r) {
            if (!deleted[r] && c.dates[r] != kBlankDate)
                values.push_back(c.dates[r]);
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        for (qint32 v : values)
            out.append(dates::FromDayNumber(v));
        break;
    }
    }
    return out;
}

} // namespace dbase

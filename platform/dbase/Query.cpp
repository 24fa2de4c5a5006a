#include "platform/dbase/Query.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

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
    CachedColumn* column = nullptr;
    std::vector<uchar> ids; // text: 1 for the ids that match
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

// The first occurrence of pattern in text from position `from`; memmem where the C library has
// it (a vectorised search), the standard search elsewhere.
size_t Find(const std::string& text, size_t from, std::string_view pattern) {
#if defined(__GLIBC__)
    const void* hit = memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
    return hit ? size_t(static_cast<const char*>(hit) - text.data()) : std::string::npos;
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
    if (!representable)
        return; // a character the page cannot hold is in no value
    switch (c.kind) {
    case Query::Kind::Equals: {
        qsizetype size = needle.size();
        while (size > 0 && needle[size - 1] == ' ')
            --size;
        const qint64 id = dict.Find(needle.constData(), size_t(size));
        if (id >= 0)
            marks[size_t(id)] = 1;
        return;
    }
    case Query::Kind::BeginsWith: {
        const size_t p = size_t(needle.size());
        if (p > size_t(field.length))
            return;
        for (quint32 id = 0; id < n; ++id) {
            const size_t v = dict.Length(id);
            const size_t common = std::min(p, v);
            if (std::memcmp(dict.Data(id), needle.constData(), common) != 0)
                continue;
            bool match = true;
            for (size_t i = common; i < p && match; ++i)
                match = needle[qsizetype(i)] == ' ';
            marks[id] = match;
        }
        return;
    }
    case Query::Kind::Contains: {
        const uchar* upper = table.Chars().UpperTable();
        for (char& ch : needle)
            ch = char(upper[uchar(ch)]);
        if (needle.isEmpty()) {
            std::fill(marks.begin(), marks.end(), 1);
            return;
        }
        const std::string& arena = dict.Upper();
        const std::vector<quint32>& starts = dict.Starts();
        const std::string_view pattern(needle.constData(), size_t(needle.size()));
        if (pattern.find('\0') != std::string_view::npos)
            return; // values hold no NUL
        size_t at = 0;
        while (true) {
            const size_t found = Find(arena, at, pattern);
            if (found == std::string::npos)
                break;
            // The value holding the match; values end with a NUL, so no match spans two.
            const quint32 id =
                quint32(std::upper_bound(starts.begin(), starts.end(), quint32(found)) - starts.begin()) - 1;
            marks[id] = 1;
            at = starts[id + 1];
        }
        return;
    }
    case Query::Kind::Range:
        throw sc::Error(table.Path() + QStringLiteral(": a range needs a number or date field, not %1").arg(c.column));
    }
}

struct Item {
    quint64 key;
    quint32 record;
};

// Stable least-significant-digit radix sort on 64-bit keys; digits that every key shares are
// skipped, so small keys cost few passes.
void RadixSort(std::vector<Item>& items) {
    const size_t n = items.size();
    if (n < 2)
        return;
    std::vector<size_t> counts(8 * 256, 0);
    for (const Item& it : items) {
        for (int d = 0; d < 8; ++d)
            ++counts[d * 256 + ((it.key >> (8 * d)) & 0xFF)];
    }
    std::vector<Item> other(n);
    for (int d = 0; d < 8; ++d) {
        size_t* c = &counts[d * 256];
        if (*std::max_element(c, c + 256) == n)
            continue;
        size_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            const size_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        for (const Item& it : items)
            other[c[(it.key >> (8 * d)) & 0xFF]++] = it;
        items.swap(other);
    }
}

quint64 NumberKey(double d) {
    if (std::isnan(d))
        return 0;
    if (d == 0)
        d = 0; // -0 and 0 are one value
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    return (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
}

} // namespace

std::vector<quint32> Query::Run(Table& table) const {
    QList<int> needed;
    QList<int> conditionFields, orderFields;
    for (const Condition& c : m_conditions) {
        conditionFields.append(table.FieldIndexOrThrow(c.column));
        needed.append(conditionFields.back());
    }
    for (const Order& o : m_orders) {
        orderFields.append(table.FieldIndexOrThrow(o.column));
        needed.append(orderFields.back());
    }
    ColumnStore& store = table.Columns();
    const quint32 count = store.Sync(needed);
    const std::vector<uchar>& deleted = store.Deleted();

    std::vector<Predicate> predicates;
    bool none = false;
    for (int i = 0; i < m_conditions.size(); ++i) {
        const Condition& c = m_conditions[i];
        const Field& field = table.Fields()[conditionFields[i]];
        Predicate p;
        p.column = &store.Column(conditionFields[i]);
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
            if (c.kind == Kind::Equals) {
                p.low = p.high = NumberOf(table, c, c.low);
                if (std::isnan(p.low))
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
            bool open = false;
            const qint32 lo = DayOf(table, c, c.low, &open);
            if (c.kind == Kind::Equals && open)
                none = true;
            if (!open)
                p.lowDay = lo;
            const qint32 hi = DayOf(table, c, c.kind == Kind::Equals ? c.low : c.high, &open);
            if (!open)
                p.highDay = hi;
            break;
        }
        }
        predicates.push_back(std::move(p));
    }
    // Text sets first: they are usually the narrowest.
    std::stable_sort(predicates.begin(), predicates.end(), [](const Predicate& a, const Predicate& b) {
        return (a.column->kind == CachedColumn::Text) > (b.column->kind == CachedColumn::Text);
    });

    std::vector<quint32> records;
    if (!none) {
        for (quint32 r = 0; r < count; ++r) {
            if (deleted[r])
                continue;
            bool match = true;
            for (const Predicate& p : predicates) {
                switch (p.column->kind) {
                case CachedColumn::Text:
                    match = p.ids[p.column->ids[r]];
                    break;
                case CachedColumn::Number: {
                    const double v = p.column->numbers[r];
                    match = v >= p.low && v <= p.high; // NaN (empty) fails both
                    break;
                }
                case CachedColumn::Date: {
                    const qint32 v = p.column->dates[r];
                    match = v != kBlankDate && v >= p.lowDay && v <= p.highDay;
                    break;
                }
                }
                if (!match)
                    break;
            }
            if (match)
                records.push_back(r);
        }
    }
    if (m_orders.isEmpty() || records.size() < 2)
        return records;

    // One stable pass per key, from the last key to the first.
    std::vector<Item> items(records.size());
    for (int k = int(m_orders.size()) - 1; k >= 0; --k) {
        CachedColumn& column = store.Column(orderFields[k]);
        const bool descending = m_orders[k].descending;
        const std::vector<quint32>* ranks = nullptr;
        if (column.kind == CachedColumn::Text)
            ranks = &column.dictionary.Ranks(table.Chars());
        for (size_t i = 0; i < records.size(); ++i) {
            const quint32 r = records[i];
            quint64 key = 0;
            switch (column.kind) {
            case CachedColumn::Text:
                key = (*ranks)[column.ids[r]];
                break;
            case CachedColumn::Date:
                key = quint32(column.dates[r]) ^ 0x80000000u;
                break;
            case CachedColumn::Number:
                key = NumberKey(column.numbers[r]);
                break;
            }
            items[i] = {descending ? ~key : key, r};
        }
        RadixSort(items);
        for (size_t i = 0; i < records.size(); ++i)
            records[i] = items[i].record;
    }
    return records;
}

// ---------------------------------------------------------------------------------------------

ResultSet::ResultSet(std::shared_ptr<Table> table, Query query) : m_table(std::move(table)), m_query(std::move(query)) {
    Reopen();
}

void ResultSet::Reopen() {
    if (!m_table)
        throw sc::Error(QStringLiteral("the result set has no table"));
    std::vector<quint32> records = m_query.Run(*m_table);
    m_records.swap(records);
}

void ResultSet::Close() {
    m_records.clear();
    m_records.shrink_to_fit();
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
    store.Sync({field});
    CachedColumn& c = store.Column(field);
    Query::Condition condition{Query::Kind::Equals, column, value, {}};
    switch (c.kind) {
    case CachedColumn::Number: {
        const double v = NumberOf(*m_table, condition, value);
        for (qsizetype i = 0; i < Count(); ++i) {
            if (c.numbers[m_records[size_t(i)]] == v)
                return i;
        }
        return -1;
    }
    case CachedColumn::Date: {
        bool open = false;
        const qint32 d = DayOf(*m_table, condition, value, &open);
        for (qsizetype i = 0; !open && i < Count(); ++i) {
            if (c.dates[m_records[size_t(i)]] == d)
                return i;
        }
        return -1;
    }
    case CachedColumn::Text: {
        std::vector<uchar> marks;
        MarkTexts(*m_table, condition, m_table->Fields()[field], c.dictionary, marks);
        for (qsizetype i = 0; i < Count(); ++i) {
            if (marks[c.ids[m_records[size_t(i)]]])
                return i;
        }
        return -1;
    }
    }
    return -1;
}

QVariantList Distinct(Table& table, const QString& column) {
    const int field = table.FieldIndexOrThrow(column);
    ColumnStore& store = table.Columns();
    const quint32 count = store.Sync({field});
    const std::vector<uchar>& deleted = store.Deleted();
    CachedColumn& c = store.Column(field);
    QVariantList out;
    switch (c.kind) {
    case CachedColumn::Text: {
        std::vector<uchar> used(c.dictionary.Size(), 0);
        for (quint32 r = 0; r < count; ++r) {
            if (!deleted[r])
                used[c.ids[r]] = 1;
        }
        for (quint32 id : c.dictionary.Sorted(table.Chars())) {
            if (!used[id])
                continue;
            const char* p = c.dictionary.Data(id);
            const size_t n = c.dictionary.Length(id);
            bool blank = true;
            for (size_t i = 0; i < n && blank; ++i)
                blank = p[i] == ' ';
            if (!blank)
                out.append(table.Chars().Decode(p, qsizetype(n)));
        }
        break;
    }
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

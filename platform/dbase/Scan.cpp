#include "platform/dbase/QueryParts.h"

#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace dbase::detail {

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

namespace {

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

// Reads the records' bytes once: marks in match the live records that meet the prefixes (none of
// them when `none`), reads the dates and numbers of `values` for the records still wanted, and
// fills the arenas of `texts` in the store. Returns the number of records.
quint32 ScanBytes(Table& table, ColumnStore& store, const std::vector<Prefix>& prefixes, bool none,
                  const std::vector<std::pair<int, const uchar*>>& texts, std::map<int, CachedColumn>& values,
                  std::vector<uchar>& match) {
    const QList<Field>& fields = table.Fields();
    quint32 count = 0;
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
            throw sc::Error(QCoreApplication::translate("dbase", "%1: inregistrarile nu pot fi citite (%2)")
                                .arg(table.Path(), ColumnStore::ScanFailure()));
        }
    });
    for (ColumnStore::MappedTexts* arena : arenas) {
        for (auto& part : arena->parts)
            part.starts.push_back(quint32(part.arena.size()));
        arena->current = true;
    }
    return count;
}

// Orders the records by the dates and numbers of `values` the orders name, ties in file order.
void SortByValues(Table& table, const std::map<int, CachedColumn>& values, const QList<Query::Order>& orders,
                  std::vector<quint32>& records) {
    // Each row's keys side by side, then the rows ordered by them.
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
}

} // namespace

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

    std::vector<uchar> match;
    const quint32 count = ScanBytes(table, store, prefixes, none, texts, values, match);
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
    SortByValues(table, values, orders, records);
    return true;
}

} // namespace dbase::detail

#include "platform/dbase/QueryParts.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dbase::detail {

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

} // namespace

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

namespace {

// Marks the records (below count) whose number is one of the condition's, looked up in them.
void MarkNumbers(const Table& table, const Query::Condition& c, const CachedColumn& column, quint32 count,
                 std::vector<uchar>& records) {
    if (column.kind != CachedColumn::Number)
        throw sc::Error(table.Path() + QStringLiteral(": %1 is not a number field").arg(c.column));
    records.assign(count, 0);
    if (!c.numbers || c.numbers->empty())
        return;
    const std::vector<qint64>& wanted = *c.numbers;
    const double* v = column.numbers.data();
    const double lowest = double(wanted.front()), highest = double(wanted.back());
    for (quint32 r = 0; r < count; ++r) {
        const double value = v[r]; // NaN (empty) fails the bounds
        if (!(value >= lowest && value <= highest))
            continue;
        const qint64 whole = qint64(value);
        records[r] = uchar(double(whole) == value && std::binary_search(wanted.begin(), wanted.end(), whole));
    }
}

// The conditions made ready for the scan, in their order; true when one of them can match no
// record at all (the others are still checked, so that their faults are told).
bool MakePredicates(Table& table, ColumnStore& store, const ColumnOf& columnOf,
                    const QList<Query::Condition>& conditions, quint32 count, std::vector<Predicate>& predicates) {
    using Kind = Query::Kind;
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
        if (c.kind == Kind::AnyNumber) {
            MarkNumbers(table, c, columnOf(fieldIndex), count, p.records);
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
    return none;
}

// Clears the mark of every record (below count) that fails the predicate, in file order and
// without branches.
void Apply(const Predicate& p, quint32 count, uchar* m) {
    if (!p.column) {
        const uchar* any = p.records.data();
        for (quint32 r = 0; r < count; ++r)
            m[r] &= any[r];
        return;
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

} // namespace

void Narrow(Table& table, ColumnStore& store, const ColumnOf& columnOf, const QList<Query::Condition>& conditions,
            quint32 count, uchar* m) {
    std::vector<Predicate> predicates;
    if (MakePredicates(table, store, columnOf, conditions, count, predicates)) {
        std::fill(m, m + count, uchar(0));
        return;
    }
    // Text sets first: they are usually the narrowest.
    auto rank = [](const Predicate& p) { return !p.column ? 2 : p.column->kind == CachedColumn::Text ? 0 : 1; };
    std::stable_sort(predicates.begin(), predicates.end(),
                     [&](const Predicate& a, const Predicate& b) { return rank(a) < rank(b); });
    // Each condition in turn narrows one mark per record.
    for (const Predicate& p : predicates)
        Apply(p, count, m);
}

} // namespace dbase::detail

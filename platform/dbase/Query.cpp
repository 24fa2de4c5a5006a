/*
 * Collects conditions and order columns in two lists, then runs them against a table to get the
 * record numbers that match. The building calls append to those lists and return the query, so
 * they chain; column names are looked up only when the query runs. A run first tries to answer
 * from the records' bytes. Failing that, it decodes the columns it needs, keeps one mark per
 * record, clears the marks of records that fail a condition, and puts the rest in order.
 */
#include "platform/dbase/Query.h"

#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/QueryParts.h"
#include "platform/dbase/Table.h"

#include <algorithm>

namespace dbase {

using namespace detail;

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
    // The trailing true sets folded; the empty braces before it fill the unused upper bound.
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
    // The list is const and shared, so copies of the condition, such as those made through Where,
    // point to the same alternatives.
    c.alternatives = std::make_shared<const std::vector<Query>>(std::move(alternatives));
    m_conditions.append(c);
    return *this;
}
Query& Query::AnyNumber(const QString& column, std::shared_ptr<const std::vector<qint64>> ascending) {
    Condition c{Kind::AnyNumber, column, {}, {}};
    c.numbers = std::move(ascending);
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
std::vector<quint32> Query::Run(Table& table) const {
    std::vector<quint32> records;
    std::shared_ptr<const std::vector<quint32>> order;
    std::vector<quint64> bits;
    // With compact results refused, order and bits stay empty and the rows are all in records.
    RunInto(table, false, records, order, bits);
    return records;
}

void Query::RunInto(Table& table, bool allowCompact, std::vector<quint32>& records,
                    std::shared_ptr<const std::vector<quint32>>& order, std::vector<quint64>& bits) const {
    records.clear();
    order.reset();
    bits.clear();
    QList<int> needed;
    QList<int> orderFields;
    ColumnStore& store = table.Columns();
    // An answer found here is in records even when allowCompact is true, so callers must test
    // order to know which form they got.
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
    // Marks are exactly 0 or 1, since they are later summed, shifted into bits and added to an
    // index. Deleted records start at 0, and Narrow only clears marks.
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
    // With 1000 records, 125 matches take the kept order and 124 are sorted on their own. Below 16
    // records the division gives 0 or 1, so the test for two matches decides.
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
        // Every record is written and n advances only past a match, so the next write replaces a
        // miss. With kept order 3, 0, 2, 1 and matches 0 and 2, record 1 lands in the third slot,
        // which is then dropped, leaving 0, 2.
        size_t n = 0;
        for (const quint32 r : ordered) {
            records[n] = r;
            n += match[r];
        }
        records.pop_back();
        return;
    }
    // Sorting starts from file order, the order that tied records must keep.
    MatchedRecords(match, matched, records);
    store.Sort(keys, records);
}

} // namespace dbase

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace dbase {

class Table;

// A typed query over one table: conditions on columns, all of which a record must meet, and an
// order. There is no query text: a value is only ever compared with the column's values, so
// "%", "_", quotes and brackets in it match themselves. Deleted records never match; an empty
// field matches no equality or range.
class Query {
public:
    enum class Kind { Equals, Range, BeginsWith, Contains, NotEquals, AnyOf, AnyNumber };
    struct Condition {
        Kind kind;
        QString column;
        QVariant low;  // the value, the prefix, the text, or the range's lower bound
        QVariant high; // the range's upper bound
        // Texts compared in the table's folded form (Charset::FoldTable): case and the Romanian
        // diacritics ignored.
        bool folded = false;
        // AnyOf: the record meets all the conditions of at least one of these.
        std::shared_ptr<const std::vector<Query>> alternatives;
        // AnyNumber: the whole numbers the column's value is one of, ascending.
        std::shared_ptr<const std::vector<qint64>> numbers;
    };
    struct Order {
        QString column;
        bool descending = false;
    };

    // Texts compare without their trailing blanks, case and accents counting.
    Query& Equals(const QString& column, const QVariant& value);
    // Numbers or dates from low to high, both included; a null bound leaves that side open.
    Query& Range(const QString& column, const QVariant& low, const QVariant& high);
    // Texts that begin with prefix, case counting; a prefix longer than the text goes on
    // against the blanks that fill the field.
    Query& BeginsWith(const QString& column, const QString& prefix);
    // Texts that contain text, both upper-cased (Romanian letters included).
    Query& Contains(const QString& column, const QString& text);
    // The same three text comparisons with both sides folded: "scoala" finds "ŞCOALA".
    Query& EqualsFolded(const QString& column, const QString& value);
    Query& BeginsWithFolded(const QString& column, const QString& prefix);
    Query& ContainsFolded(const QString& column, const QString& text);
    // Texts other than value (an empty field included); numbers and dates other than value.
    Query& NotEquals(const QString& column, const QVariant& value);
    // Records that meet all the conditions of at least one alternative (their orders unused).
    Query& AnyOf(std::vector<Query> alternatives);
    // Numbers that are one of `ascending` (sorted, whole numbers); an empty field is none of them.
    // Usable inside AnyOf.
    Query& AnyNumber(const QString& column, std::shared_ptr<const std::vector<qint64>> ascending);
    // A condition as another query holds it.
    Query& Where(const Condition& condition);
    // Texts in Romanian alphabetical order, numbers and dates by value, empty fields first;
    // records that tie keep their order in the file.
    Query& OrderBy(const QString& column, bool descending = false);
    Query& ClearOrder();

    const QList<Condition>& Conditions() const { return m_conditions; }
    const QList<Order>& Orders() const { return m_orders; }

    // The record numbers that match, in order, from the table as it is on disk now.
    std::vector<quint32> Run(Table& table) const;
    // The same rows, either as record numbers or, when allowed and the result is a large part of
    // the table, as the kept order and one bit per place in it (records is then left empty).
    void RunInto(Table& table, bool allowCompact, std::vector<quint32>& records,
                 std::shared_ptr<const std::vector<quint32>>& order, std::vector<quint64>& bits) const;

private:
    QList<Condition> m_conditions;
    QList<Order> m_orders;
};

// The rows of a query: record numbers and the table. A row's fields are read from the file when
// asked; Reopen runs the query again and so shows other stations' changes.
//
// A large result read off the order the column store keeps is held as one bit per place in that
// order (with a count of the rows before every 512 places) and a share of the order itself,
// which the store never changes once handed out; smaller results hold their record numbers.
class ResultSet {
public:
    ResultSet() = default;
    ResultSet(std::shared_ptr<Table> table, Query query);

    void Reopen();
    void Close();
    bool IsOpen() const { return m_table != nullptr; }
    qsizetype Count() const { return m_count; }
    // Throws std::out_of_range for a row outside 0..Count()-1.
    quint32 RecordNumber(qsizetype row) const;
    // The row that lists the record, or -1.
    qsizetype RowOfRecord(quint32 record) const;
    // The record numbers in row order; a compact result builds them on each call.
    std::vector<quint32> Records() const;
    // Heap the rows take, the shared order not counted.
    size_t HeldBytes() const;
    bool IsCompact() const { return m_order != nullptr; }
    const std::shared_ptr<Table>& TableRef() const { return m_table; }
    Query& QueryRef() { return m_query; }

    QVariantList Row(qsizetype row) const;
    QVariant Value(qsizetype row, const QString& column) const;
    // First row whose column equals value, or -1.
    qsizetype Find(const QString& column, const QVariant& value) const;

private:
    qsizetype PlaceOf(qsizetype row) const;
    qsizetype RowOfPlace(size_t place) const;

    std::shared_ptr<Table> m_table;
    Query m_query;
    std::vector<quint32> m_records;
    std::shared_ptr<const std::vector<quint32>> m_order;
    std::vector<quint64> m_bits;
    std::vector<quint32> m_blockRanks;
    qsizetype m_count = 0;
    // The last row asked for and its place, so that reading rows one after the other does not
    // search the counts each time.
    mutable qsizetype m_lastRow = -1;
    mutable qsizetype m_lastPlace = -1;
};

// The distinct non-blank values of a column over the live records, in ascending order (texts
// without their trailing blanks, in Romanian alphabetical order).
QVariantList Distinct(Table& table, const QString& column);
// Makes ready, in one pass over the records, the distinct values of those of `columns` that a
// later Distinct would read from the records' bytes (text columns not decoded), so that a window
// filling several lists reads the file once. Does nothing for the others.
void PrepareDistinct(Table& table, const QStringList& columns);

} // namespace dbase

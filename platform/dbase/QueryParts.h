#pragma once

#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Query.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <vector>

// The parts of a query's run, shared by the engine's query files: matching texts, narrowing the
// records by conditions, and answering a query from one pass over the records' bytes.
namespace dbase {

class Table;
struct Field;

namespace detail {

// A condition's value as a number (NaN for none) or a day number (open for none); throws
// sc::Error naming the table when it is not one.
double NumberOf(const Table& table, const Query::Condition& c, const QVariant& v);
qint32 DayOf(const Table& table, const Query::Condition& c, const QVariant& v, bool* open);

// Marks (1) the ids of the dictionary whose value meets a text condition on `field`.
void MarkTexts(Table& table, const Query::Condition& c, const Field& field, TextDictionary& dict,
               std::vector<uchar>& marks);
// The mapping the texts of a byte search go through: folded, upper case for contains, as stored
// for begins-with.
const uchar* SearchMap(const Table& table, const Query::Condition& c);
// Adds the text of `field` in each of n records (from record `at`) to a part of mapped texts:
// trailing blanks removed, mapped through `map`, followed by a NUL. `expected` records in all
// size the part on its first call.
void AppendMapped(ColumnStore::MappedTexts::Part& out, const Field& field, const uchar* map, quint32 expected,
                  quint32 at, const char* bytes, quint32 n, size_t length);
// Marks the records (below count) whose text in `field` holds the condition's text, searched in
// the records' bytes.
void SearchBytes(Table& table, ColumnStore& store, const Query::Condition& c, const Field& field, quint32 count,
                 std::vector<uchar>& records);
// Whether a condition is answered from the records' bytes instead of a decoded column.
bool SearchesBytes(Table& table, ColumnStore& store, const Query::Condition& c);

// The fields that conditions read, those of alternatives included.
void CollectFields(Table& table, ColumnStore& store, const QList<Query::Condition>& conditions, QList<int>& needed);
// The decoded column of a field: the store's, or one a scan of the records' bytes filled.
using ColumnOf = std::function<CachedColumn&(int)>;
// Clears the mark of every record that fails one of the conditions. The columns are synced.
void Narrow(Table& table, ColumnStore& store, const ColumnOf& columnOf, const QList<Query::Condition>& conditions,
            quint32 count, uchar* m);

// The records marked in match (`matched` of them), in file order.
void MatchedRecords(const std::vector<uchar>& match, size_t matched, std::vector<quint32>& records);
// Answers a narrow query on columns not decoded yet from one pass over the records' bytes;
// false when the query is not one it serves.
bool ScanAnswers(Table& table, ColumnStore& store, const QList<Query::Condition>& conditions,
                 const QList<Query::Order>& orders, std::vector<quint32>& records);

} // namespace detail
} // namespace dbase

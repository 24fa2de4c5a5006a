#pragma once

#include <QString>

#include <QtGlobal>

#include <memory>
#include <vector>

namespace dbase {

class ColumnStore;
class Table;
struct CachedColumn;

// The decoded columns of a large table, kept in a side file beside it ("REGIS.COL" beside
// "REGIS.DBF") when the table is closed, so that a program started later reads them instead of
// decoding the whole table. The side file is a shortcut and never the truth: it is taken only
// when it is whole (its digests match), was made of a table of the same layout, and the hashes it
// holds of sampled records match those records in the table now; a table changed since (by any
// program) is then followed record by record through the kept hashes, as for another station's
// changes. Anything else, and a missing side file, means decoding from the table as before. It is
// no data: backups leave it out.
namespace columnfile {

// The side file of the table at `tablePath`: the same name with the extension "COL" (in the
// extension's case).
QString PathFor(const QString& tablePath);

// Whether the file at `path` is a side file of a table beside it (its columns or its changes).
bool IsSideFile(const QString& path);

// The change steps of a large table, kept in a second side file ("REGIS.CHG"): the record each of
// the last kChangeSlots change steps wrote, by its change counter, so that a reader that last saw
// the table at an older counter reads those records again rather than comparing every record. A
// step whose entry is missing (a writer stopped between its two writes, the file gone or spoilt)
// sends the reader back to the comparison.
constexpr quint32 kChangeSlots = 4096;
QString ChangesPathFor(const QString& tablePath);
// Notes that the change step that set the counter to `counter` wrote `record`; called under the
// table's exclusive write lock. A failure is left to the readers' comparison.
void NoteChange(const QString& tablePath, quint32 counter, quint32 record);
// The records (below `count`) that the change steps after `from` up to `to` wrote, added to
// `records` in file order; false when the side file does not hold every one of those steps.
bool ChangedSince(const QString& tablePath, quint32 from, quint32 to, quint32 count, std::vector<quint32>& records);

// The store kept in the table's side file, checked against the table as described above, or
// nullptr. Runs under the table's read lock. Never throws: a side file that cannot be read or does
// not match is not taken.
std::unique_ptr<ColumnStore> Load(Table& table);

// Reads the column of `column.field` from the side file the store was read from and brings it up
// to date with the store's records; false when the side file does not hold it whole (the column is
// then decoded from the table). Sync calls it under the table's read lock.
bool ReadColumn(ColumnStore& store, CachedColumn& column);

// Whether the side file the store was read from holds the column of `field`, not read yet.
bool Holds(const ColumnStore& store, int field);

// Writes the store to the table's side file (a new file put in place in one step); false when it
// could not be written, which changes nothing else. A store its side file already holds is not
// written again.
bool Save(ColumnStore& store, const QString& tablePath);

} // namespace columnfile

} // namespace dbase

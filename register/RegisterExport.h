#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class ListingSource;

// The register's rows written out for other programs: a .csv table or an .xlsx workbook, one line
// per registration with the listing's columns. Logic only; the browser and the companion tool both
// call it.
namespace registerexport {

enum class Kind { Csv, Xlsx };

// The kind a file name asks for by its extension (any case); false for any other name.
bool KindOf(const QString& path, Kind* kind);

// The titles of the exported columns, in their order.
QStringList Titles();

// Told after each row written with the rows written so far; false stops the export.
using RowDone = std::function<bool(qint64 written)>;

struct Outcome {
    qint64 rows = 0;
    bool cancelled = false; // stopped by RowDone: no file was written
};

// Writes the rows of `rows` from its current one to the end into `path`, in the kind its
// extension names. The file is written beside under a scratch name and put in place whole, so a
// failure or a cancel leaves the old file (or none) and no half file. Throws sc::Error with the
// reason when it cannot be written.
Outcome Export(ListingSource& rows, const QString& path, const RowDone& rowDone = {});

} // namespace registerexport

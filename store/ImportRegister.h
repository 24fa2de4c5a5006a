// Bringing in a register kept elsewhere (a spreadsheet): its columns matched to the register's,
// every row checked before anything is written, and the rows that pass added in one step.
#pragma once

#include "store/AddRegistration.h"
#include "store/ImportSource.h"
#include "store/Journal.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class SettingsFiles;

namespace dbase {
class Engine;
}

namespace importing {

// The register's columns a file's column can be matched to, in the dialog's order.
QStringList TargetColumns();
// The register's caption of a column ("Nr.", "Din data", "Emitent").
QString Caption(const QString& column);

// Which file column (by its head) fills which register column.
using Mapping = QMap<QString, QString>; // register column -> file head

// The mapping file: one "COLUMN=head" line per matched column, UTF-8. The dialog keeps its
// mapping in the data folder under this name, so that the same file serves the companion tool.
inline const QString kMappingFile = QStringLiteral("Import.map");
Mapping ReadMapping(const QString& path); // throws sc::Error
void WriteMapping(const QString& path, const Mapping& mapping);
// A head matched to a column by its caption or name when nothing was remembered for it.
Mapping GuessMapping(const QStringList& heads);

struct Refusal {
    int row = 0; // the file's row number, the heads being row 1
    QString reason;
};

struct Report {
    QList<Refusal> refused;
    int added = 0;          // rows written (or, on a dry run, that would be)
    int present = 0;        // rows the register already holds
    bool cancelled = false; // the person gave up before the write: nothing was written
};

// Checks every row of `sheet` against the register in the data folder and, unless dryRun, adds
// the rows that pass in one step: their journal rows (by `author`), then every row with one append
// whose record count goes in last, so a failure leaves the register as it was. Rows keep their own
// numbers and dates; INDEX/IDREGIS gives the identifiers; each number counter is then set past the
// largest number of its register in the latest year imported. A row is already there when the
// register has a registration of the same year, register and number with the same date, issuer and
// content; another one with that number is refused.
// The register is opened through `engine` (the program's when null). `progress`, when given, hears
// of the rows read and checked and may stop the work before the write (the report says cancelled).
// Throws sc::Error for a mapping without the columns every row needs.
Report Import(const QString& dataFolder, const SettingsFiles& settings, const Sheet& sheet, const Mapping& mapping,
              bool dryRun, const journal::Author& author = {}, dbase::Engine* engine = nullptr,
              ImportProgress* progress = nullptr);

} // namespace importing

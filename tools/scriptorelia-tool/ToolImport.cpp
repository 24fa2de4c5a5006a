// import DATA_DIR IN.xls|IN.xlsx|IN.csv --map FILE [--dry-run]: the import of the administration
// window, for an administrator's scripts.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Folders.h"
#include "core/Settings.h"
#include "store/ImportRegister.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace tool {

// Takes its arguments up to ExpectEnd before it touches the data folder, then reads the mapping
// and the sheet and hands both to importing::Import. The refused rows are printed one by one,
// followed by a line of totals.
int Import(QStringList args) {
    Options options(args);
    const QString mapPath = options.TakeValue(QStringLiteral("--map"));
    const bool dryRun = options.TakeFlag(QStringLiteral("--dry-run"));
    const QString dataDir = options.TakePositional(QStringLiteral("DATA_DIR"));
    const QString in = options.TakePositional(QStringLiteral("IN"));
    options.ExpectEnd();
    if (mapPath.isEmpty())
        Usage(QStringLiteral("import DATA_DIR IN.xls|IN.xlsx|IN.csv --map FILE [--dry-run]"));

    const Folders folders = FoldersOf(dataDir);
    const SettingsFiles settings(folders.data, folders.localData);
    regis::CreateRegistrationsTable(folders);
    const importing::Mapping mapping = importing::ReadMapping(mapPath);
    const importing::Sheet sheet = importing::ReadSheet(in);
    // The entry is signed with the tool's name, with the next two fields left empty; notices go to
    // Warn, apart from the rows and totals printed below.
    journal::Author author{QStringLiteral("scriptorelia-tool"), QString(), QDateTime(),
                           [](const QString& notice) { Warn(notice); }};
    const importing::Report report = importing::Import(folders.data, settings, sheet, mapping, dryRun, author);
    // Row number and reason go into one arg call, so a reason that itself contains %1 is printed
    // as it stands.
    for (const importing::Refusal& r : report.refused)
        //: a row of the file that is not imported, and why
        Print(QCoreApplication::translate("tool", "randul %1: %2").arg(QString::number(r.row), r.reason));
    Print((dryRun ? QCoreApplication::translate("tool", "s-ar adauga %1, exista deja %2, refuzate %3")
                  : QCoreApplication::translate("tool", "adaugate %1, exista deja %2, refuzate %3"))
              .arg(QString::number(report.added), QString::number(report.present),
                   QString::number(report.refused.size())));
    // One refusal is enough for 2: 40 rows added and 1 refused still returns 2. Rows already
    // present are not refusals and leave the result at 0.
    return report.refused.isEmpty() ? 0 : 2;
}

} // namespace tool

// export DATA_DIR OUT.csv|OUT.xlsx [--from DATE] [--to DATE] [--mode N]
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "register/RegisterExport.h"
#include "register/RegisterTexts.h"
#include "store/AdminSettings.h"

#include <QCoreApplication>
#include <QDate>

namespace tool {

// The registrations of the period (and mode) in the order of date and number, as the browser
// lists them with only these criteria, exported by the browser's own code.
int Export(QStringList args) {
    Options options(args);
    // Read once, so both default dates come from the same day even if midnight passes meanwhile.
    const QDate today = QDate::currentDate();
    const QString fromText = options.TakeValue(QStringLiteral("--from"));
    const QString toText = options.TakeValue(QStringLiteral("--to"));
    const QDate from = fromText.isEmpty() ? QDate(today.year(), 1, 1) : ParseDate(fromText, QStringLiteral("--from"));
    const QDate to = toText.isEmpty() ? today : ParseDate(toText, QStringLiteral("--to"));
    // ParseInt refuses negative numbers and the check below refuses anything over 2, which leaves
    // 0, 1 and 2.
    const qint64 mode =
        ParseInt(options.TakeValue(QStringLiteral("--mode"), QStringLiteral("0")), QStringLiteral("--mode"), 0);
    if (mode > 2)
        throw sc::Error(
            QCoreApplication::translate("tool", "--mode: expected 0, 1 or 2, not \"%1\"").arg(QString::number(mode)));
    // The plain words are taken after the options, because in "--mode 1 DATA_DIR OUT.csv" the "1"
    // would otherwise be read as the data folder.
    const QString dataDir = options.TakePositional(QStringLiteral("DATA_DIR"));
    const QString out = options.TakePositional(QStringLiteral("OUT.csv|OUT.xlsx"));
    options.ExpectEnd();
    registerexport::Kind kind;
    // The output name is checked before the table is opened. Usage throws, so kind is not needed
    // past this point and the code below runs only for a name that KindOf accepted.
    if (!registerexport::KindOf(out, &kind))
        Usage(QCoreApplication::translate("tool", "export DATA_DIR OUT.csv|OUT.xlsx [--from DATE] [--to DATE] "
                                                  "[--mode 0|1|2]"));

    dbase::Query query;
    query.Range(QStringLiteral("DINDATA"), from, to);
    // Mode 0 adds no condition, so registrations of every mode are listed.
    if (mode > 0)
        query.Equals(QStringLiteral("MODINR"), mode);
    query.OrderBy(QStringLiteral("DINDATA")).OrderBy(QStringLiteral("NR"));
    const dbase::ResultSet rows(dbase::Table::Open(filenames::Resolve(dataDir, QStringLiteral("REGIS.DBF"))), query);
    QStringList types;
    // An unreadable types list does not stop the export; the built-in types take its place.
    if (!admin::ReadTypes(admin::TypesPath(dataDir), &types))
        types = AdminSettings::BuiltInTypes();
    RegisterListingSource source(rows, types);
    const registerexport::Outcome done = registerexport::Export(source, out);
    Print(QStringLiteral("%1: %2 registrations").arg(out, QString::number(done.rows)));
    return 0;
}

} // namespace tool

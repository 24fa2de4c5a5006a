/*
 * Fills the register listing into a workbook made from the data folder's template, and can write
 * the built-in template out on its own. The listing command turns its options into a filter, the
 * filter into a query over REGIS.DBF, and feeds the resulting rows to the exporter after the
 * heading tags are replaced. The filter, the query and the list of types are separate functions
 * outside the unnamed namespace, because the PDF command uses them too and so selects and orders
 * the same registrations. Bad options and failed writes end in an sc::Error.
 */
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "store/AdminSettings.h"
#include "core/Desktop.h"
#include "core/Settings.h"
#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "register/ExportXLSModelU.h"
#include "register/RegisterTexts.h"
#include "resources/ListingTemplate.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tool {

namespace {

// QSaveFile writes to a temporary file and replaces the target only in commit, so a failed or
// short write leaves an existing file as it was.
void WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw sc::Error(QCoreApplication::translate("tool", "Fisierul \"%1\" nu poate fi scris: %2")
                            .arg(path, sc::FileErrorText(file)));
}

// An option that is absent or empty gives the fallback; a text that does not parse as a date is an
// error and never falls back.
QDate DateOption(Options& options, const QString& name, const QDate& fallback) {
    const QString text = options.TakeValue(name);
    if (text.isEmpty())
        return fallback;
    const QDate d = dates::Parse(text);
    if (!d.isValid())
        throw sc::Error(
            QCoreApplication::translate("tool", "%1: data \"%2\" nu este de forma zz.ll.aaaa").arg(name, text));
    return d;
}

} // namespace

// A file of types that cannot be read gives an empty list, not an error. Only empty lines at the
// end are dropped: A, empty, B, empty becomes A, empty, B, so the remaining types keep their
// positions.
QStringList TypesList(const QString& dataDir) {
    QStringList lines;
    if (!admin::ReadTypes(admin::TypesPath(dataDir), &lines))
        return {};
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Takes only its own options and leaves the rest, with the ExpectEnd call, to the caller. Without
// options on 15.03.2024 the period is 01.01.2024 to 15.03.2024. Each end has its own default, so
// --from alone still ends today.
ListingFilter TakeListingFilter(Options& options) {
    const QDate today = QDate::currentDate();
    ListingFilter filter;
    filter.from = DateOption(options, QStringLiteral("--from"), QDate(today.year(), 1, 1));
    filter.to = DateOption(options, QStringLiteral("--to"), today);
    const QString modeText = options.TakeValue(QStringLiteral("--mode"), QStringLiteral("0"));
    bool ok = false;
    filter.mode = modeText.toInt(&ok);
    // The check of ok is needed because toInt gives 0 for a text that is no number, and 0 is a
    // valid mode.
    if (!ok || filter.mode < 0 || filter.mode > 2)
        throw sc::Error(QCoreApplication::translate("tool", "--mode: expected 0, 1 or 2, not \"%1\"").arg(modeText));
    return filter;
}

dbase::Query ListingQuery(const ListingFilter& filter) {
    dbase::Query query;
    query.Range(QStringLiteral("DINDATA"), filter.from, filter.to);
    // Mode 0 adds no condition, so registrations of every mode are selected; 1 and 2 must match
    // MODINR.
    if (filter.mode > 0)
        query.Equals(QStringLiteral("MODINR"), filter.mode);
    // The order of the calls matters: the date comes first, and NR decides between registrations
    // of the same date.
    query.OrderBy(QStringLiteral("DINDATA")).OrderBy(QStringLiteral("NR"));
    return query;
}

int Template(QStringList args) {
    Options options(args);
    // The word write is itself the first positional argument, so it has to be taken before
    // OUT.xls.
    if (options.TakePositional(QStringLiteral("write")) != QLatin1String("write"))
        Usage(QCoreApplication::translate("tool", "template write OUT.xls"));
    const QString out = options.TakePositional(QStringLiteral("OUT.xls"));
    options.ExpectEnd();
    const QByteArray bytes = resources::ListingTemplateBytes();
    if (bytes.isEmpty())
        throw sc::Error(QCoreApplication::translate("tool", "the built-in template is missing from this program"));
    WriteWhole(out, bytes);
    Print(QCoreApplication::translate("tool", "%1: %2 bytes").arg(out, QString::number(bytes.size())));
    return 0;
}

// The listing as the browser makes it: the registrations of the period (and mode) in the order
// of date and number, filled into the data folder's template.
int List(QStringList args) {
    Options options(args);
    const ListingFilter filter = TakeListingFilter(options);
    const QDate from = filter.from, to = filter.to;
    const int mode = filter.mode;
    const QString dataDir = options.TakePositional(QStringLiteral("DATA_DIR"));
    const QString out = options.TakePositional(QStringLiteral("OUT.xls"));
    options.ExpectEnd();

    // The built-in template is written only when the folder has no ModelR.xls; an existing one is
    // used as it is, with whatever changes it holds.
    const QString model = filenames::Resolve(dataDir, QStringLiteral("ModelR.xls"));
    if (!QFileInfo::exists(model))
        WriteWhole(model, resources::ListingTemplateBytes());

    dbase::ResultSet rows(dbase::Table::Open(filenames::Resolve(dataDir, QStringLiteral("REGIS.DBF"))),
                          ListingQuery(filter));
    RegisterListingSource source(rows, TypesList(dataDir));

    const SettingsFiles settings(dataDir, dataDir);
    SilentDesktop desktop;
    TExportXLSModel exporter(desktop, QFileInfo(out).absolutePath());
    if (!exporter.OpenModel(model))
        throw sc::Error(QCoreApplication::translate("tool", "Modelul de listare \"%1\" lipseste").arg(model));
    exporter.ReplaceTag(QStringLiteral("#PERIOADA"), listing::ListingPeriod(from, to));
    exporter.ReplaceTag(QStringLiteral("#UNITATE"),
                        settings.ReadSetting(QStringLiteral("CONST"), QStringLiteral("SocDenum")));
    exporter.ReplaceTag(QStringLiteral("#Detalii"),
                        settings.ReadSetting(QStringLiteral("CONST"), QStringLiteral("SocDetalii")));
    exporter.ReplaceTag(QStringLiteral("#REGISTRU"), listing::ListingTitle(mode));
    exporter.FillRows(source);
    // Read after FillRows, since the number of sheets depends on the rows filled in.
    const int sheets = exporter.FilledSheets();
    exporter.SaveAs(out);
    // Literal: the listing benchmark reads the sheets from this line.
    const QString count = QString::number(rows.Count());
    Print(sheets > 1 ? QStringLiteral("%1: %2 registrations on %3 sheets").arg(out, count, QString::number(sheets))
                     : QStringLiteral("%1: %2 registrations").arg(out, count));
    return 0;
}

} // namespace tool

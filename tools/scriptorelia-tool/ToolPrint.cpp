#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Settings.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "register/ExportXLSModelU.h"
#include "register/RegisterPrint.h"
#include "register/RegisterTexts.h"

#include <QCoreApplication>

namespace tool {

// The printed register as the browser saves it: the registrations of the period (and mode) in
// the order of date and number, on A4 landscape pages of a PDF file.
int PrintPdf(QStringList args) {
    Options options(args);
    const ListingFilter filter = TakeListingFilter(options);
    const QString dataDir = options.TakePositional(QStringLiteral("DATA_DIR"));
    const QString out = options.TakePositional(QStringLiteral("OUT.pdf"));
    options.ExpectEnd();

    dbase::ResultSet rows(dbase::Table::Open(filenames::Resolve(dataDir, QStringLiteral("REGIS.DBF"))),
                          ListingQuery(filter));
    RegisterListingSource source(rows, TypesList(dataDir));
    const SettingsFiles settings(dataDir, dataDir);
    const registerprint::Heading heading{settings.ReadSetting(QStringLiteral("CONST"), QStringLiteral("SocDenum")),
                                         listing::ListingTitle(filter.mode),
                                         listing::ListingPeriod(filter.from, filter.to)};
    int pages = 0;
    registerprint::WritePdf(out, source, heading, nullptr, {}, &pages);
    // Literal: tests and the benchmark read the count from this line.
    Print(QStringLiteral("%1: %2 registrations on %3 pages")
              .arg(out, QString::number(rows.Count()), QString::number(pages)));
    return 0;
}

} // namespace tool

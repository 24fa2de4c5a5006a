// stats DATA_DIR [--year Y | --month YYYY-MM | --from DATE --to DATE] [--mode N] [--type N] [--today DATE]
// [--xls OUT.xls]:
// the figures of the statistics window, one table after the other.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "store/AdminSettings.h"
#include "core/Settings.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "store/Deadlines.h"
#include "store/Registrations.h"
#include "store/Statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tool {

namespace {

// Both bounds are included: with 0 and 2, as for --mode, "2" passes and "3" is refused. The
// option's name serves only the error message.
int Number(const QString& text, const QString& option, int min, int max) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        throw sc::Error(QCoreApplication::translate("tool", "%1: \"%2\" nu este un numar intre %3 si %4")
                            .arg(option, text, QString::number(min), QString::number(max)));
    return v;
}

// Has no default for an absent option, so the callers test for an empty text first.
QDate Date(const QString& text, const QString& option) {
    const QDate d = dates::Parse(text);
    if (!d.isValid())
        throw sc::Error(
            QCoreApplication::translate("tool", "%1: data \"%2\" nu este de forma zz.ll.aaaa").arg(option, text));
    return d;
}

} // namespace

// Works in three stages: the options become a request with a period, the figures are computed once
// from the register, and that one result goes to the optional workbook and to the printed tables,
// so the two agree.
int Stats(QStringList args) {
    Options o(std::move(args));
    const QString yearText = o.TakeValue(QStringLiteral("--year"));
    const QString monthText = o.TakeValue(QStringLiteral("--month"));
    const QString fromText = o.TakeValue(QStringLiteral("--from"));
    const QString toText = o.TakeValue(QStringLiteral("--to"));
    const QString todayText = o.TakeValue(QStringLiteral("--today"));
    const QString xlsPath = o.TakeValue(QStringLiteral("--xls"));
    StatisticsRequest request;
    request.mode = Number(o.TakeValue(QStringLiteral("--mode"), QStringLiteral("0")), QStringLiteral("--mode"), 0, 2);
    request.type =
        Number(o.TakeValue(QStringLiteral("--type"), QStringLiteral("0")), QStringLiteral("--type"), 0, 999999);
    const QString data = QDir::fromNativeSeparators(o.TakePositional(QStringLiteral("DATA_DIR")));
    o.ExpectEnd();

    // Besides being passed to the computation, this day decides the default year below, so --today
    // 10.02.2022 without a period gives the figures of 2022.
    const QDate today = todayText.isEmpty() ? QDate::currentDate() : Date(todayText, QStringLiteral("--today"));
    // --from and --to count as one way together, and either of them alone is enough to count. So
    // --year 2023 with only --from gives 2 and is refused here, before the check that the pair is
    // complete.
    const int ways =
        int(!yearText.isEmpty()) + int(!monthText.isEmpty()) + int(!fromText.isEmpty() || !toText.isEmpty());
    if (ways > 1)
        throw sc::Error(
            QCoreApplication::translate("tool", "Alegeti perioada o singura data: --year, --month sau --from si --to"));
    if (!yearText.isEmpty()) {
        // The lower bound is 1 because QDate has no year 0.
        const int year = Number(yearText, QStringLiteral("--year"), 1, 9999);
        request.from = QDate(year, 1, 1);
        request.to = QDate(year, 12, 31);
    } else if (!monthText.isEmpty()) {
        // The month is completed to its first day, and its last day is found as the day before the
        // next month begins: 2024-02 gives 01.02.2024, then 01.03.2024, then 29.02.2024. Leap
        // years and December need no case of their own.
        const QDate first = QDate::fromString(monthText + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        if (!first.isValid())
            throw sc::Error(
                QCoreApplication::translate("tool", "--month: \"%1\" nu este de forma aaaa-ll").arg(monthText));
        request.from = first;
        request.to = first.addMonths(1).addDays(-1);
    } else if (!fromText.isEmpty() || !toText.isEmpty()) {
        if (fromText.isEmpty() || toText.isEmpty())
            throw sc::Error(QCoreApplication::translate("tool", "--from si --to se dau impreuna"));
        request.from = Date(fromText, QStringLiteral("--from"));
        request.to = Date(toText, QStringLiteral("--to"));
    } else {
        // The default period is the whole calendar year up to 31 December, unlike the listing,
        // whose default ends today.
        request.from = QDate(today.year(), 1, 1);
        request.to = QDate(today.year(), 12, 31);
    }
    if (!QFileInfo(data).isDir())
        throw sc::Error(QCoreApplication::translate("tool", "Folderul \"%1\" nu exista.").arg(data));

    QStringList types;
    // Falls back to the built-in types when the file cannot be read, where TypesList would return
    // an empty list.
    if (!admin::ReadTypes(admin::TypesPath(data), &types))
        types = AdminSettings::BuiltInTypes();
    auto table = dbase::Table::Open(regis::TablePath(data));
    const WorkCalendar calendar = deadlines::LoadWorkCalendar(data);
    // A problem with the calendar is only a warning; the figures are still computed with the
    // calendar that was loaded.
    if (!calendar.Problem().isEmpty())
        Warn(calendar.Problem());
    const Statistics s = statistics::ComputeStatistics(table, request, calendar, today, types);
    if (!xlsPath.isEmpty()) {
        // The workbook of "Listeaza", headed by the organisation of the data folder's settings.
        const SettingsFiles settings(data, data);
        // The workbook is written before the first table is printed, from the same tables and the
        // same period text.
        statistics::WriteStatisticsWorkbook(statistics::StatisticsTables(s),
                                            settings.ReadSetting(QStringLiteral("CONST"), QStringLiteral("SocDenum")),
                                            statistics::StatisticsPeriodText(s, types), xlsPath);
    }
    Print(statistics::StatisticsPeriodText(s, types));
    Print(QCoreApplication::translate("tool", "Total: %1").arg(QString::number(s.total)));
    for (const StatisticsTable& t : statistics::StatisticsTables(s)) {
        Print(QString());
        Print(QStringLiteral("== %1 ==").arg(t.title));
        Print(t.heads.join(QStringLiteral(" | ")));
        for (const QVariantList& row : t.rows) {
            QStringList cells;
            // A null value is shown as "-", so it can be told from an empty text, and each value
            // of the row keeps its column.
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("-") : v.toString());
            Print(cells.join(QStringLiteral(" | ")));
        }
    }
    return 0;
}

} // namespace tool

// The statistics window on a large register: opening, and each change of period redrawn.
// usage: bench_statistics [--rows N] [--screenshot OUT.png [--page N]]
#include "store/AdminSettings.h"
#include "bench/browser/SyntheticRegister.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "register/EvidenteU.h"
#include "register/RegisterModel.h"
#include "register/StatisticsU.h"
#include "store/UsersStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

// Times the statistics window on a generated register in a temporary folder: opened by itself,
// then opened over the table a register browser already holds, then redrawn after each step of a
// list of changed selections. Pending events are processed before the clock is read, so painting
// counts in every figure. With --screenshot the run ends after the first opening, with one page of
// the window saved as an image.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype rowsAt = args.indexOf(QStringLiteral("--rows"));
    const qsizetype shotAt = args.indexOf(QStringLiteral("--screenshot"));
    const QString shot = shotAt > 0 ? args.value(shotAt + 1) : QString();
    // Position 0 is the program itself and -1 means absent, so > 0 covers both. A --rows without a
    // value gives an empty string and so 0 rows. A --screenshot without a path leaves shot empty,
    // and the full benchmark runs on 1000000 rows.
    const int rows = rowsAt > 0 ? args.value(rowsAt + 1).toInt() : (shot.isEmpty() ? 1000000 : 6000);
    QTemporaryDir dir;
    Folders folders = Folders::ForProgramFolder(dir.path());
    QDir().mkpath(folders.data);
    synthetic::Generate(folders.data + QStringLiteral("/REGIS.DBF"), rows);
    AdminSettings settings;
    settings.socDenum = QStringLiteral("PRIMĂRIA ORAŞULUI");
    SilentDesktop desktop(MessageResult::Ok);
    TStatistici w(desktop, folders, settings);

    QElapsedTimer t;
    t.start();
    w.PrepareStatistics();
    // Read before show(), so the total printed below minus this figure is the cost of showing and
    // painting.
    const qint64 prepared = t.elapsed();
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    QApplication::processEvents();
    std::printf("rows %d: open and draw %lld ms, of which counted and charts built %lld ms (total %lld)\n", rows,
                t.elapsed(), prepared, qlonglong(w.Figures().total));
    if (!shot.isEmpty()) {
        // Pages are counted from 1 on the command line and from 0 in the widget: --page 2 selects
        // index 1.
        const qsizetype pageAt = args.indexOf(QStringLiteral("--page"));
        if (pageAt > 0)
            w.StatPagini->setCurrentIndex(args.value(pageAt + 1).toInt() - 1);
        QTest::qWait(200);
        return w.grab().save(shot) ? 0 : 1;
    }
    // As the clerk opens it: from the browser, over the browser's open table.
    {
        SettingsFiles files(folders.data, folders.localData);
        UserRecord account;
        account.name = QStringLiteral("OPERATOR");
        account.rank = users::kOperator;
        TEvidente browser(desktop, folders, files, settings, account);
        browser.PrepareRegister();
        TStatistici fromBrowser(desktop, folders, settings);
        // Restarted once the browser is ready, so its own opening stays out of the figure.
        t.restart();
        fromBrowser.PrepareStatistics(browser.Rx().Result().TableRef());
        fromBrowser.show();
        if (!QTest::qWaitForWindowExposed(&fromBrowser))
            return 1;
        QApplication::processEvents();
        std::printf("from the browser: open and draw %lld ms\n", t.elapsed());
        browser.CloseRegister();
    }
    const QDate today = QDate::currentDate();
    // The steps run in this order on the same window, each starting from the selections the
    // earlier ones left: the month changes while period 1 is chosen, the start date while period 2
    // is. (month + 5) % 12 lies six places from month - 1, so March gives 8 and October gives 3.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"month", [&] { w.StatPerioada->setCurrentIndex(1); }},
        {"other month", [&] { w.StatLuna->setCurrentIndex((today.month() + 5) % 12); }},
        {"between dates", [&] { w.StatPerioada->setCurrentIndex(2); }},
        {"from a year back", [&] { w.StatDe->setDate(today.addYears(-1)); }},
        {"mode iesire", [&] { w.StatModInr->setCurrentIndex(2); }},
        {"type 3", [&] { w.StatTipul->setCurrentIndex(3); }},
        {"year", [&] { w.StatPerioada->setCurrentIndex(0); }},
        {"previous year", [&] { w.StatAn->setValue(today.year() - 1); }},
    };
    for (const auto& [name, step] : steps) {
        t.restart();
        step();
        QApplication::processEvents();
        std::printf("  %-18s %4lld ms (total %lld)\n", name, t.elapsed(), qlonglong(w.Figures().total));
    }
    return 0;
}

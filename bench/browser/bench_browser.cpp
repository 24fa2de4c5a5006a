// Times the register browser on a large register through the real window under the offscreen
// platform: the opening (lists filled, result set open, filter applied, window shown) and a
// keystroke in "Emitent" and in "Continut" (refresh, model reset and repaint of the visible rows).
#include "store/AdminSettings.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/ColumnFile.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "register/AddRegis.h"
#include "register/EvidenteU.h"
#include "register/RegisterModel.h"
#include "register/StatisticsU.h"
#include "store/Deadlines.h"
#include "store/UsersStore.h"
#include "bench/browser/SyntheticRegister.h"
#include "tests/support/Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using controls::Find;

namespace {

// Heap bytes in use (what is held, unlike the resident size, which keeps freed pages).
qint64 HeapBytes() {
    // glibc counts large blocks, which it maps separately, in hblkhd and not in uordblks. Big
    // column arrays would be missed without the sum.
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// The second number in statm is the resident page count, turned into bytes for 4 KiB pages. An
// unreadable file gives 0, so the differences taken from it come out as 0 too.
qint64 ResidentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLongLong() * 4096 : 0;
}

// The day the benchmark takes for today (--today): the default filter runs from the first of its
// year, so a day late in the year lists most of a register of the last twelve months.
QDate g_today;

// A desktop whose next modal window is handed to a clerk's hands (the editor of a new
// registration, filled and accepted); every other window and question as SilentDesktop.
class ClerkDesktop : public SilentDesktop {
public:
    ClerkDesktop() : SilentDesktop(MessageResult::Ok) {}
    QDate Today() const override { return today.isValid() ? today : QDate::currentDate(); }
    QDate today = g_today;
    std::function<void(QDialog*)> next;
    int ExecModal(QDialog* dialog) override {
        if (!next)
            return int(MessageResult::Cancel);
        std::function<void(QDialog*)> hands = std::move(next);
        next = nullptr;
        QTimer::singleShot(0, dialog, [dialog, hands] { hands(dialog); });
        return dialog->exec();
    }
};

// Opens the register in the window as the program does (statement, lists, last row current) and
// shows and paints it; returns the milliseconds that took.
double OpenRegisterWindow(TEvidente& c) {
    QElapsedTimer t;
    t.start();
    c.PrepareRegister();
    c.show();
    // Handles events until the window is exposed or the wait times out. A timeout is only
    // reported, and its wait stays in the returned time.
    if (!QTest::qWaitForWindowExposed(&c))
        std::printf("window not exposed\n");
    // repaint() paints before it returns, whereas update() would leave the painting to a later
    // event, outside the time measured.
    c.repaint();
    return t.nsecsElapsed() / 1e6;
}

// Takes the data folder's files out of the page cache, so that the next read goes to the disk
// (an unprivileged hint; the pages are clean, so the kernel drops them).
void EvictFolder(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString& name : names) {
        const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Takes a copy, since sorting would otherwise disturb the caller's order of times. An even count
// gives the upper of the two middle values: 1, 2, 3, 4 gives 3. No times give 0.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// The other station: changes `count` registrations spread over the table, each its own write
// step, as clerks at other desks would.
int ChangeRegistrations(const QString& table, int count) {
    const auto t = dbase::Table::Open(table);
    const quint32 records = t->Refresh();
    // Steps evenly through the table with a small shift. With 1000000 records and a count of 100,
    // k = 8 gives 80000 + 1 = 80001. The product needs 64 bits, and the table must hold far more
    // records than count, or the shift could pass its end.
    for (int k = 0; k < count; ++k)
        t->Update(quint32(quint64(records) * k / count + k % 7),
                  {{QStringLiteral("CONTINUT"), QStringLiteral("MODIFICAT DE ALTA STATIE %1").arg(k)}});
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--change") {
        QCoreApplication app(argc, argv);
        return ChangeRegistrations(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    int rows = 1000000;
    int keys = 15;
    bool coldDisk = false;
    bool coldOnly = false;
    QString dir = QDir::tempPath() + QStringLiteral("/bench-browser");
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--keys") && i + 1 < args.size())
            keys = args[++i].toInt();
        else if (args[i] == QLatin1String("--cold-disk"))
            coldDisk = true;
        else if (args[i] == QLatin1String("--cold-only"))
            coldOnly = true;
        else if (args[i] == QLatin1String("--today") && i + 1 < args.size())
            g_today = QDate::fromString(args[++i], Qt::ISODate);
        else
            dir = args[i];
    }
    QDir().mkpath(dir + QStringLiteral("/Data"));
    const QString data = dir + QStringLiteral("/Data");
    const QString table = data + QStringLiteral("/REGIS.DBF");
    if (!QFile::exists(table)) {
        QElapsedTimer t;
        t.start();
        QProcess tool;
        tool.start(QStringLiteral(SC_TOOL_PATH),
                   {QStringLiteral("generate"), data, QStringLiteral("--rows"), QString::number(rows)});
        const bool ok = tool.waitForFinished(-1) && tool.exitCode() == 0 && QFile::exists(table);
        if (!ok) {
            std::printf("companion tool could not generate (%s); using the built-in generator\n",
                        tool.readAllStandardError().trimmed().constData());
            QFile::remove(table);
            synthetic::Generate(table, rows);
        }
        std::printf("generated %d rows in %.1f s\n", rows, t.elapsed() / 1000.0);
    }

    Folders folders = Folders::ForProgramFolder(dir);
    SettingsFiles files(folders.data, folders.localData);
    AdminSettings settings;
    settings.socDenum = QStringLiteral("BENCH");
    UserRecord account;
    account.name = QStringLiteral("ADMIN");
    account.rank = users::kAdministrator;
    ClerkDesktop desktop;
    // With --cold-disk every cold operation below starts with the data folder out of the page cache.
    const char* disk = coldDisk ? "cold disk" : "cached";
    auto evict = [&] {
        if (coldDisk)
            EvictFolder(data);
    };
    std::printf("cold: data folder %s, side file %s\n", disk,
                QFileInfo::exists(dbase::columnfile::PathFor(table)) ? "present" : "absent");

    // The overdue count at sign-in: the main window's panel over a table nothing has decoded.
    {
        dbase::Engine::Default().DropKeptColumns();
        evict();
        QElapsedTimer t;
        t.start();
        const auto signIn = dbase::Table::Open(table);
        const DeadlineCounts counted =
            deadlines::CountDeadlines(*signIn, deadlines::LimitsOn(WorkCalendar(), desktop.Today()));
        std::printf("cold: sign-in overdue count (%lld overdue):          %8.1f ms\n",
                    static_cast<long long>(counted.overdue), t.nsecsElapsed() / 1e6);
    }

    // What a clerk meets, nothing decoded beforehand: each opening of the window, the first key
    // in each criterion, the first sort by each column, a refresh after another station changed
    // registrations.
    {
        dbase::Engine::Default().DropKeptColumns();
        TEvidente c(desktop, folders, files, settings, account);
        auto openWindow = [&] {
            evict();
            return OpenRegisterWindow(c);
        };
        const double first = openWindow();
        std::printf("cold: first opening (%d rows listed):           %8.1f ms\n", c.Rx().Count(), first);
        for (int k = 2; k <= 4; ++k) {
            c.hide();
            c.CloseRegister();
            std::printf("cold: opening %d:                                    %8.1f ms\n", k, openWindow());
        }
        auto firstKey = [&](const char* name, QWidget* edit) {
            edit->setFocus();
            evict();
            QElapsedTimer t;
            t.start();
            QTest::keyClick(edit, 'a');
            Find<RegisterGridView>(c, "SMDBGrid3")->viewport()->repaint();
            const double ms = t.nsecsElapsed() / 1e6;
            QTest::keyClick(edit, Qt::Key_Backspace);
            Find<RegisterGridView>(c, "SMDBGrid3")->viewport()->repaint();
            std::printf("cold: first key in %-12s                     %8.1f ms\n", name, ms);
        };
        firstKey("Emitent", Find<QComboBox>(c, "Partener")->lineEdit());
        firstKey("Continut", Find<QLineEdit>(c, "Continut"));
        firstKey("Lin2", Find<QLineEdit>(c, "Lin2"));
        if (Find<QComboBox>(c, "Destinatar")->isEditable())
            firstKey("Destinatar", Find<QComboBox>(c, "Destinatar")->lineEdit());
        if (Find<QComboBox>(c, "Lucrare")->isEditable())
            firstKey("Lucrare", Find<QComboBox>(c, "Lucrare")->lineEdit());
        QHeaderView* titles = Find<RegisterGridView>(c, "SMDBGrid3")->horizontalHeader();
        const qint64 heapBeforeSorts = HeapBytes();
        for (int col = 0; col < titles->count(); ++col) {
            if (titles->isSectionHidden(col))
                continue;
            evict();
            QElapsedTimer t;
            t.start();
            emit titles->sectionClicked(col);
            Find<RegisterGridView>(c, "SMDBGrid3")->viewport()->repaint();
            std::printf(
                "cold: first sort by %-28s %8.1f ms\n",
                qPrintable(Find<RegisterGridView>(c, "SMDBGrid3")->model()->headerData(col, Qt::Horizontal).toString()),
                t.nsecsElapsed() / 1e6);
        }
        std::printf("cold: heap the first sorts left held (orders, sorted dictionaries): %.1f MB\n",
                    (HeapBytes() - heapBeforeSorts) / 1e6);
        for (const int changed : {2, 100}) {
            QProcess::execute(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--change"), table, QString::number(changed)});
            evict();
            QElapsedTimer t;
            t.start();
            c.Filtreaza();
            Find<RegisterGridView>(c, "SMDBGrid3")->viewport()->repaint();
            std::printf("cold: refresh after another station changed %3d:   %8.1f ms\n", changed,
                        t.nsecsElapsed() / 1e6);
        }
        c.hide();
        QElapsedTimer closing;
        closing.start();
        c.CloseRegister();
        std::printf("cold: closing the register (side file written):      %8.1f ms\n", closing.nsecsElapsed() / 1e6);
        dbase::Engine::Default().DropKeptColumns();
    }

    // The first add of a registration after the first opening, as a clerk makes it: the add button,
    // the editor filled and accepted, the grid back on the new row. The clerk's typing is not
    // counted: the wait is the editor's opening plus everything from the accepting click on.
    {
        dbase::Engine::Default().DropKeptColumns();
        if (!QFileInfo::exists(admin::TypesPath(folders.data)))
            admin::WriteTypes(admin::TypesPath(folders.data), {QStringLiteral("Cerere"), QStringLiteral("Adresa")});
        // Today is the system's here: a new registration may not come before the register's last.
        // The filter is then set to the last twelve months, as with --today above.
        ClerkDesktop clerk;
        clerk.today = QDate();
        TEvidente c(clerk, folders, files, settings, account);
        evict();
        std::printf("cold add: first opening:                            %8.1f ms\n", OpenRegisterWindow(c));
        Find<QDateEdit>(c, "Data1")->setDate(QDate::currentDate().addYears(-1));
        std::printf("cold add: rows listed before the add: %d\n", c.Rx().Count());
        evict();
        QElapsedTimer t;
        t.start();
        // The third finds the identifier counter gone back (settings restored without the
        // register): the add moves it past the largest identifier in the table.
        for (const char* which : {"first", "second", "behind"}) {
            if (std::string(which) == "behind")
                files.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("1"));
            double shown = 0, typed = 0;
            bool refused = false;
            clerk.next = [&](QDialog* dialog) {
                shown = t.nsecsElapsed() / 1e6;
                TAddReg& editor = *static_cast<TAddReg*>(dialog);
                QTest::keyClicks(Find<QComboBox>(editor, "Partener")->lineEdit(), QStringLiteral("SC BENCH SRL"));
                QTest::keyClicks(Find<QPlainTextEdit>(editor, "Continut"), QStringLiteral("Cerere de test"));
                typed = t.nsecsElapsed() / 1e6;
                QTest::mouseClick(Find<QPushButton>(editor, "AddBut"), Qt::LeftButton);
                if (dialog->isVisible()) {
                    refused = true;
                    dialog->reject();
                }
            };
            const qint64 newest = c.CurrentId();
            t.restart();
            QTest::mouseClick(Find<QPushButton>(c, "AddBut"), Qt::LeftButton);
            Find<RegisterGridView>(c, "SMDBGrid3")->viewport()->repaint();
            const double end = t.nsecsElapsed() / 1e6;
            if (refused || c.CurrentId() <= newest)
                std::printf("cold add: the %s add did not land on a new row\n", which);
            std::printf("cold add: %-6s add (editor opened %.1f ms, stored and back on the row %.1f ms): %8.1f ms\n",
                        which, shown, end - typed, shown + end - typed);
        }
        c.hide();
        c.CloseRegister();
        dbase::Engine::Default().DropKeptColumns();
    }

    // "Restante" ticked and the statistics of this year on a register just opened, each first.
    {
        dbase::Engine::Default().DropKeptColumns();
        ClerkDesktop clerk;
        TEvidente c(clerk, folders, files, settings, account);
        evict();
        std::printf("cold other: first opening:                          %8.1f ms\n", OpenRegisterWindow(c));
        QCheckBox* overdue = Find<QCheckBox>(c, "Restante");
        for (const char* which : {"ticked", "cleared"}) {
            evict();
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(overdue, Qt::LeftButton, Qt::NoModifier, QPoint(6, overdue->height() / 2));
            Find<RegisterGridView>(c, "SMDBGrid3")->viewport()->repaint();
            std::printf("cold other: first Restante %-8s (%d rows):      %8.1f ms\n", which, c.Rx().Count(),
                        t.nsecsElapsed() / 1e6);
        }
        // The statistics window from its button: the wait until it is shown and painted.
        double shown = 0;
        QElapsedTimer t;
        clerk.next = [&](QDialog* dialog) {
            if (!QTest::qWaitForWindowExposed(dialog))
                std::printf("statistics window not exposed\n");
            dialog->repaint();
            shown = t.nsecsElapsed() / 1e6;
            dialog->reject();
        };
        evict();
        t.start();
        QTest::mouseClick(Find<QPushButton>(c, "StatBut"), Qt::LeftButton);
        std::printf("cold other: statistics of this year, window shown:  %8.1f ms\n", shown);
        c.hide();
        c.CloseRegister();
        dbase::Engine::Default().DropKeptColumns();
    }

    if (coldOnly)
        return 0;
    const qint64 tableBytes = QFileInfo(table).size();
    const qint64 before = ResidentBytes();
    const qint64 heapBefore = HeapBytes();
    // The engine's own share: the table and the decoded columns the browser's statements use.
    QElapsedTimer engineTimer;
    engineTimer.start();
    const auto engine = dbase::Table::Open(table);
    for (const char* column : {"PARTENER", "DESTINATAR", "LUCRARE"})
        dbase::Distinct(*engine, QString::fromLatin1(column));
    {
        QList<int> fields;
        for (const char* column : {"DINDATA", "NR", "IDREGIS", "PARTENER", "CONTINUT"})
            fields.append(engine->FieldIndexOrThrow(QString::fromLatin1(column)));
        engine->Columns().Sync(fields);
        // The order the browser's statement asks for, which the column store keeps between
        // refreshes (one record number per record).
        dbase::Query q;
        q.OrderBy(QStringLiteral("DINDATA")).OrderBy(QStringLiteral("NR"));
        dbase::ResultSet warm(engine, q);
    }
    const double engineMs = engineTimer.nsecsElapsed() / 1e6;
    const qint64 engineBytes = ResidentBytes() - before;
    const qint64 engineHeap = HeapBytes() - heapBefore;
    TEvidente w(desktop, folders, files, settings, account);
    const qint64 heapWindow = HeapBytes() - heapBefore - engineHeap;
    qint64 heapPrepared = 0;
    auto open = [&] {
        QElapsedTimer t;
        t.start();
        w.PrepareRegister();
        heapPrepared = HeapBytes();
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            std::printf("window not exposed\n");
        w.repaint();
        return t.nsecsElapsed() / 1e6;
    };
    const double coldOpen = open();
    const qint64 heapShown = HeapBytes() - heapPrepared;
    const int listed = w.Rx().Count();
    const qint64 afterOpen = ResidentBytes() - before - engineBytes;
    const qint64 heapOpen = HeapBytes() - heapBefore - engineHeap;
    w.hide();
    w.CloseRegister();
    const double warmOpen = open();
    const qint64 afterSecond = ResidentBytes() - before - engineBytes;
    const qint64 heapSecond = HeapBytes() - heapBefore - engineHeap;

    // Keystrokes: each one refreshes; time from the key to the grid painted again.
    auto typing = [&](QLineEdit* edit, const QString& word) {
        std::vector<double> times;
        edit->setFocus();
        for (int k = 0; k < keys; ++k) {
            for (const QChar ch : word) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(edit, ch.toLatin1());
                Find<RegisterGridView>(w, "SMDBGrid3")->viewport()->repaint();
                times.push_back(t.nsecsElapsed() / 1e6);
            }
            for (qsizetype i = 0; i < word.size(); ++i) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(edit, Qt::Key_Backspace);
                Find<RegisterGridView>(w, "SMDBGrid3")->viewport()->repaint();
                times.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        return times;
    };
    const std::vector<double> issuer = typing(Find<QComboBox>(w, "Partener")->lineEdit(), QStringLiteral("POP"));
    const std::vector<double> content = typing(Find<QLineEdit>(w, "Continut"), QStringLiteral("cer"));
    // The same with "Text document" ticked: each key also takes in the texts' file of the data
    // folder (when there is one, made by scan-text) and searches it.
    Find<QCheckBox>(w, "TextDocument")->setChecked(true);
    const std::vector<double> contentInDocuments = typing(Find<QLineEdit>(w, "Continut"), QStringLiteral("cer"));
    Find<QCheckBox>(w, "TextDocument")->setChecked(false);
    const QFileInfo textsFile(data + QStringLiteral("/TEXTDOC.DAT"));
    // "Restante" ticked and cleared with the mouse: each is a refresh and a repaint.
    std::vector<double> overdueOn, overdueOff;
    for (int k = 0; k < keys; ++k) {
        for (std::vector<double>* times : {&overdueOn, &overdueOff}) {
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(Find<QCheckBox>(w, "Restante"), Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, Find<QCheckBox>(w, "Restante")->height() / 2));
            Find<RegisterGridView>(w, "SMDBGrid3")->viewport()->repaint();
            times->push_back(t.nsecsElapsed() / 1e6);
        }
    }
    // Where a ticked refresh goes: the statement alone, and the refresh without a click.
    std::vector<double> overdueRuns, overdueRefreshes;
    Find<QCheckBox>(w, "Restante")->setChecked(true);
    for (int k = 0; k < 9; ++k) {
        QElapsedTimer t;
        t.start();
        w.Rx().Open();
        overdueRuns.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        w.Filtreaza();
        overdueRefreshes.push_back(t.nsecsElapsed() / 1e6);
    }
    Find<QCheckBox>(w, "Restante")->setChecked(false);
    // The main window's status bar panel over the same table: the first count decodes the
    // deadline columns, later ones find them kept.
    std::vector<double> counts;
    DeadlineCounts counted;
    double firstCount = 0;
    for (int k = 0; k < 10; ++k) {
        QElapsedTimer t;
        t.start();
        counted = deadlines::CountDeadlines(*engine, deadlines::LimitsOn(WorkCalendar(), desktop.Today()));
        const double ms = t.nsecsElapsed() / 1e6;
        if (k == 0)
            firstCount = ms;
        else
            counts.push_back(ms);
    }
    // The grid's mark of the rows found in their attached documents: a repaint of the grid moved
    // to another place each time, without matches (the box not ticked) and with every other
    // registration of the register found.
    auto repaints = [&] {
        std::vector<double> times;
        RegisterGridView* grid = Find<RegisterGridView>(w, "SMDBGrid3");
        for (int k = 0; k < 9; ++k) {
            grid->scrollTo(w.Rx().index(int((qint64(k) * 7919 * 37) % std::max(1, w.Rx().Count())), 0));
            QElapsedTimer t;
            t.start();
            grid->viewport()->repaint();
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        return times;
    };
    const std::vector<double> unmarkedPaints = repaints();
    std::vector<qint64> found;
    for (qint64 id = 2; id <= qint64(engine->RecordCount()); id += 2)
        found.push_back(id);
    const size_t foundCount = found.size();
    w.Rx().SetDocumentMatches(std::make_shared<const std::vector<qint64>>(std::move(found)));
    const std::vector<double> markedPaints = repaints();
    w.Rx().SetDocumentMatches(nullptr);
    if (qEnvironmentVariableIsSet("SC_BENCH_VERBOSE")) {
        for (double v : issuer)
            std::printf("%.1f ", v);
        std::printf("\n");
        for (double v : content)
            std::printf("%.1f ", v);
        std::printf("\n");
    }

    // Where a refresh goes: the engine's run of the statement alone, and the whole refresh without
    // a key.
    std::vector<double> engineRuns, refreshes;
    for (int k = 0; k < 9; ++k) {
        QElapsedTimer t;
        t.start();
        w.Rx().Open();
        engineRuns.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        w.Filtreaza();
        refreshes.push_back(t.nsecsElapsed() / 1e6);
    }
    std::vector<double> bare, unsorted;
    for (int k = 0; k < 9; ++k) {
        dbase::Query q;
        q.Range(QStringLiteral("DINDATA"), Find<QDateEdit>(w, "Data1")->date(), Find<QDateEdit>(w, "Data2")->date());
        dbase::Query plain = q;
        q.OrderBy(QStringLiteral("DINDATA")).OrderBy(QStringLiteral("NR"));
        QElapsedTimer t;
        t.start();
        dbase::ResultSet rs(engine, q);
        bare.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        dbase::ResultSet rs2(engine, plain);
        unsorted.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("engine alone, year range sorted / unsorted:         %8.1f / %.1f ms\n", Median(bare),
                Median(unsorted));
    for (const char* text : {"C", "CE", "CER"}) {
        for (const bool folded : {false, true}) {
            std::vector<double> runs;
            for (int k = 0; k < 9; ++k) {
                dbase::Query q;
                q.Range(QStringLiteral("DINDATA"), Find<QDateEdit>(w, "Data1")->date(),
                        Find<QDateEdit>(w, "Data2")->date());
                if (folded)
                    q.ContainsFolded(QStringLiteral("CONTINUT"), QString::fromLatin1(text));
                else
                    q.Contains(QStringLiteral("CONTINUT"), QString::fromLatin1(text));
                q.OrderBy(QStringLiteral("DINDATA")).OrderBy(QStringLiteral("NR"));
                QElapsedTimer t;
                t.start();
                dbase::ResultSet rs(engine, q);
                runs.push_back(t.nsecsElapsed() / 1e6);
            }
            std::printf("engine alone, year range, contents contain %-4s %s %8.1f ms\n", text,
                        folded ? "folded" : "plain ", Median(runs));
        }
    }
    std::printf("statement run (model reset included), median:      %8.1f ms\n", Median(engineRuns));
    std::printf("Filtreaza without a key, median:                    %8.1f ms\n", Median(refreshes));
    const size_t ids = w.Rx().Result().HeldBytes();
    std::printf("register: %u rows, table file %.1f MB; rows listed after opening: %d\n", engine->RecordCount(),
                tableBytes / 1e6, listed);
    std::printf("ShowRegister, first opening (column caches built):  %8.1f ms\n", coldOpen);
    std::printf("ShowRegister, later opening:                        %8.1f ms\n", warmOpen);
    std::printf("keystroke in Emitent,  median / max:                %8.1f / %.1f ms (%zu keys)\n", Median(issuer),
                *std::max_element(issuer.begin(), issuer.end()), issuer.size());
    std::printf("keystroke in Continut, median / max:                %8.1f / %.1f ms (%zu keys)\n", Median(content),
                *std::max_element(content.begin(), content.end()), content.size());
    std::printf("keystroke in Continut, Text document ticked, median / max: %8.1f / %.1f ms (texts file %.1f MB)\n",
                Median(contentInDocuments), *std::max_element(contentInDocuments.begin(), contentInDocuments.end()),
                textsFile.exists() ? textsFile.size() / 1e6 : 0.0);
    std::printf("Restante ticked / cleared, median / max:            %8.1f / %.1f  %.1f / %.1f ms\n", Median(overdueOn),
                *std::max_element(overdueOn.begin(), overdueOn.end()), Median(overdueOff),
                *std::max_element(overdueOff.begin(), overdueOff.end()));
    std::printf("Restante: statement run / Filtreaza, median:        %8.1f / %.1f ms\n", Median(overdueRuns),
                Median(overdueRefreshes));
    std::printf("grid repaint, no document matches / %zu found in documents, median: %.1f / %.1f ms\n", foundCount,
                Median(unmarkedPaints), Median(markedPaints));
    std::printf("status bar count, first / later median:             %8.1f / %.1f ms (%lld overdue, %lld due soon)\n",
                firstCount, Median(counts), static_cast<long long>(counted.overdue),
                static_cast<long long>(counted.dueSoon));
    std::printf("result set held by the window: %.2f bytes per listed row\n", listed ? double(ids) / listed : 0.0);
    std::printf("engine share (table, decoded columns), built before the window in %.0f ms: %.1f MB\n", engineMs,
                engineBytes / 1e6);
    std::printf("window beyond the engine: %.1f MB after the first opening (%.2f bytes per listed row, widgets "
                "included), %.1f MB after the second\n",
                afterOpen / 1e6, listed ? double(afterOpen) / listed : 0.0, afterSecond / 1e6);
    std::printf("heap held by the window beyond the engine: %.1f MB after the first opening (%.2f bytes per listed "
                "row), %.1f MB after the second\n",
                heapOpen / 1e6, listed ? double(heapOpen) / listed : 0.0, heapSecond / 1e6);
    std::printf("  of which the window made, before any opening: %.1f MB; the opening adds %.2f bytes per listed row\n",
                heapWindow / 1e6, listed ? double(heapOpen - heapWindow) / listed : 0.0);
    std::printf("  showing and painting the window (backing store, fonts): %.1f MB\n", heapShown / 1e6);
    std::printf("engine heap share (table, decoded columns, kept order): %.1f MB\n", engineHeap / 1e6);
    std::printf("  the engine's share includes the kept order: %.1f MB (4 bytes per record)\n",
                engine->RecordCount() * 4 / 1e6);
    return 0;
}

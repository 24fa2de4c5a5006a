// The register's statistics: scriptorelia-tool stats against an independent count of the same
// table (dbfread), and their workbook read back by xlrd.
#include "platform/base/CodePage.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"
#include "store/Statistics.h"
#include "tests/support/Witness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Takes dates the way the tool writes them, which keeps the planted rows readable beside its
// output.
QDate D(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

// Written in code page 1250 because the lists contain Romanian letters, such as the ă of adresă.
void WriteFile(const QString& path, const QString& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(codepage::Encode1250(text));
}

// A record to be appended directly, without the checks of AddRegistration; a solution dated before
// its registration can be planted this way. Each deadline flag follows from its date: D if one is
// given, otherwise N. The id serves as the number too.
QVariantMap Row(qint64 id, const QDate& date, int mode, const char* solut, const QDate& solvedOn,
                const QDate& scad = {}, const QDate& rasp = {}) {
    return {{regis::IDREGIS, id},
            {regis::NR, id},
            {regis::DINDATA, date},
            {regis::MODINR, mode},
            {regis::FELINR, 0},
            {regis::TIPUL, 5},
            {regis::PARTENER, QStringLiteral("  ŞCOALA GIMNAZIALĂ")},
            {regis::DESTINATAR, QString()},
            {regis::CUSCAD, scad.isValid() ? QStringLiteral("D") : QStringLiteral("N")},
            {regis::DATASCAD, scad},
            {regis::CURASP, rasp.isValid() ? QStringLiteral("D") : QStringLiteral("N")},
            {regis::DATARASP, rasp},
            {regis::SOLUT, QString::fromLatin1(solut)},
            {regis::DATASOLUT, solvedOn}};
}

} // namespace

class TestStatistics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void againstIndependentCount_data();
    void againstIndependentCount();
    void plantedCases();
    void badPeriods();
    void workbook();
    void workbookOverManySheets();
    void listsThatArePipes();

private:
    QString Stats(const QStringList& period, int* exitCode = nullptr);
    QTemporaryDir m_dir;
    // Read once and handed to the tool, to the independent count and to ComputeStatistics, so that
    // they judge open deadlines by the same day.
    QDate m_today;
};

void TestStatistics::initTestCase() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    m_today = QDate::currentDate();
    const auto gen = witness::RunTool({QStringLiteral("generate"), m_dir.path(), "--rows", "2500", "--years", "4"});
    QCOMPARE(gen.exitCode, 0);
    // Fewer types than the generator's codes: codes past the list show as "[n]".
    WriteFile(m_dir.filePath(QStringLiteral("Tip.txt")), QStringLiteral("adresă\ncerere\nsesizare\nfactură\n"));
    WriteFile(m_dir.filePath(QStringLiteral("Sarbatori.txt")), QStringLiteral("# zile libere\n01.03.2024\n"));
    // Leap day registrations: a solution before its date, one with no deadline, a deadline on a
    // Friday holiday met on the next Monday, one missed by a day, and open ones.
    // One more of that day from a table made elsewhere: mode 3, the issuer typed otherwise.
    QVariantMap foreign = Row(900008, D("29.02.2024"), 3, "N", {});
    foreign[regis::PARTENER] = QStringLiteral("Şcoala \tgimnazială ");
    // Two issuers of as many registrations: Romanian order puts Ţ before U, byte order after it.
    QList<QVariantMap> tied;
    for (int i = 0; i < 4; ++i) {
        tied.append(Row(900010 + i, D("29.02.2024"), 1, "N", {}));
        tied.last()[regis::PARTENER] = i % 2 ? QStringLiteral("UNIREA") : QStringLiteral("ŢARA NOUĂ");
    }
    auto table = dbase::Table::Open(regis::TablePath(m_dir.path()));
    table->AppendMany(tied);
    table->AppendMany({foreign, Row(900001, D("29.02.2024"), 1, "D", D("27.02.2024")),
                       Row(900002, D("29.02.2024"), 1, "N", {}),
                       Row(900003, D("29.02.2024"), 2, "D", D("04.03.2024"), D("01.03.2024")),
                       Row(900004, D("29.02.2024"), 2, "D", D("05.03.2024"), D("20.03.2024"), D("01.03.2024")),
                       Row(900005, D("29.02.2024"), 1, "N", {}, D("29.02.2024")),
                       Row(900006, D("29.02.2024"), 1, "D", {}, D("01.03.2024")),
                       Row(900007, m_today, 1, "N", {}, m_today.addDays(30)),
                       // A Saturday deadline of 2026 moves past Children's Day, a legal holiday
                       // the list does not name: solved on Tuesday, on time.
                       Row(900009, D("20.05.2026"), 1, "D", D("02.06.2026"), D("30.05.2026"))});
}

// Returns the statistics on success and the error text otherwise, so one string serves both kinds
// of test. The exit code is stored when the caller asks for it.
QString TestStatistics::Stats(const QStringList& period, int* exitCode) {
    const auto r = witness::RunTool(QStringList{QStringLiteral("stats"), m_dir.path(), QStringLiteral("--today"),
                                                m_today.toString(QStringLiteral("dd.MM.yyyy"))} +
                                    period);
    if (exitCode)
        *exitCode = r.exitCode;
    return QString::fromUtf8(r.exitCode == 0 ? r.out : r.err);
}

void TestStatistics::againstIndependentCount_data() {
    QTest::addColumn<QStringList>("period");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    const int y = QDate::currentDate().year();
    auto ymd = [](int year, int m, int d) { return QDate(year, m, d).toString(QStringLiteral("dd.MM.yyyy")); };
    QTest::newRow("leap year") << QStringList{"--year", "2024"} << "01.01.2024"
                               << "31.12.2024" << 0 << 0;
    QTest::newRow("leap february") << QStringList{"--month", "2024-02"} << "01.02.2024"
                                   << "29.02.2024" << 0 << 0;
    QTest::newRow("leap day") << QStringList{"--from", "29.02.2024", "--to", "29.02.2024"} << "29.02.2024"
                              << "29.02.2024" << 0 << 0;
    QTest::newRow("this year, mode and type") << QStringList{"--year", QString::number(y), "--mode", "1", "--type", "2"}
                                              << ymd(y, 1, 1) << ymd(y, 12, 31) << 1 << 2;
    QTest::newRow("years, outgoing") << QStringList{"--from", ymd(y - 3, 6, 15), "--to", ymd(y, 2, 10), "--mode", "2"}
                                     << ymd(y - 3, 6, 15) << ymd(y, 2, 10) << 2 << 0;
    QTest::newRow("type past the list") << QStringList{"--year", QString::number(y - 1), "--type", "6"}
                                        << ymd(y - 1, 1, 1) << ymd(y - 1, 12, 31) << 0 << 6;
    QTest::newRow("a deadline over a legal holiday")
        << QStringList{"--from", "20.05.2026", "--to", "20.05.2026"} << "20.05.2026"
        << "20.05.2026" << 0 << 0;
    QTest::newRow("empty") << QStringList{"--year", "1999"} << "01.01.1999"
                           << "31.12.1999" << 0 << 0;
}

void TestStatistics::againstIndependentCount() {
    QFETCH(QStringList, period);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, mode);
    QFETCH(int, type);
    QFile script(QStringLiteral(WITNESS_SCRIPT));
    QVERIFY(script.open(QIODevice::ReadOnly));
    // The script gets the same folder, so it reads the same table and lists as the tool, and
    // receives the period already resolved into two dates.
    const auto expected = witness::RunPython(QString::fromUtf8(script.readAll()),
                                             {m_dir.path(), from, to, QString::number(mode), QString::number(type),
                                              m_today.toString(QStringLiteral("dd.MM.yyyy"))});
    QVERIFY2(expected.exitCode == 0, expected.err.constData());
    int code = -1;
    const QString ours = Stats(period, &code);
    QCOMPARE(code, 0);
    // The whole text is compared, so order, headings and number formats must agree along with the
    // counts.
    QCOMPARE(ours, QString::fromUtf8(expected.out));
}

void TestStatistics::plantedCases() {
    // The leap day alone: the generator's rows of that day plus the planted ones.
    const QString day = Stats({"--from", "29.02.2024", "--to", "29.02.2024"});
    QVERIFY2(day.contains(QStringLiteral("\nSolutie datata inaintea inregistrarii | 1\n")), qPrintable(day));
    QVERIFY(day.contains(QStringLiteral("\n02.2024 | ")));
    QVERIFY(!day.contains(QStringLiteral("\n03.2024")));
    QVERIFY(day.contains(QStringLiteral("\n[5] | "))); // type code past the list of four
    // Grouped as the filter matches, under the form most used.
    QVERIFY(day.contains(QStringLiteral("\nŞCOALA GIMNAZIALĂ | 7\n")));
    QVERIFY(!day.contains(QStringLiteral("\nŞcoala")));
    // The month adds up, the foreign mode counted apart.
    QVERIFY(day.contains(QStringLiteral("\nLuna | Intrare | Iesire | Mod nespecificat | Total\n")));
    QVERIFY(day.contains(QStringLiteral(" | 1 | ")));
    QVERIFY(day.contains(QStringLiteral("\nnespecificat | 11\n"))); // kind 0
    QVERIFY(day.contains(QStringLiteral("\nŢARA NOUĂ | 2\nUNIREA | 2\n")));

    const QString empty = Stats({"--year", "1999"});
    QVERIFY(empty.contains(QStringLiteral("\nTotal: 0\n")));
    QVERIFY(empty.contains(QStringLiteral("\n12.1999 | 0 | 0 | 0\n")));
    QVERIFY(empty.contains(QStringLiteral("\n12.1999 | 0 | - | -\n")));
    QVERIFY(empty.contains(QStringLiteral("\nSolutionate la termen | 0\n")));
}

void TestStatistics::badPeriods() {
    const QList<QStringList> cases{{"--from", "10.05.2024", "--to", "09.05.2024"},
                                   {"--year", "2024", "--month", "2024-02"},
                                   {"--month", "2024-13"},
                                   {"--from", "10.05.2024"},
                                   {"--from", "31.02.2024", "--to", "01.03.2024"}};
    for (const QStringList& period : cases) {
        int code = 0;
        const QString err = Stats(period, &code);
        QVERIFY2(code == 1 && err.startsWith(QStringLiteral("scriptorelia-tool: ")), qPrintable(err));
    }
    QVERIFY(Stats(cases[0]).contains(QStringLiteral("data de inceput este dupa data de sfarsit")));
    // A wrong value is quoted as it was given, even when it looks like a placeholder.
    QVERIFY2(Stats({"--mode", "%3"}).contains(QStringLiteral("--mode: \"%3\" nu este un numar intre 0 si 2")),
             qPrintable(Stats({"--mode", "%3"})));
}

void TestStatistics::workbook() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    auto table = dbase::Table::Open(regis::TablePath(m_dir.path()));
    const Statistics s = statistics::ComputeStatistics(table, {QDate(2024, 1, 1), QDate(2024, 12, 31)}, WorkCalendar(),
                                                       m_today, {QStringLiteral("adresă")});
    const QList<StatisticsTable> tables = statistics::StatisticsTables(s);
    const QString path = m_dir.filePath(QStringLiteral("stat.xls"));
    statistics::WriteStatisticsWorkbook(tables, QStringLiteral("PRIMĂRIA ŞTEFĂNEŞTI"),
                                        statistics::StatisticsPeriodText(s, {}), path);
    // Per sheet: name, rows, the head cells, the first row; the widest text of column A against
    // its width; whether the heads are bold, frozen and printed on every page.
    const auto r = witness::RunPython(
        QStringLiteral(
            "import sys,xlrd\nb=xlrd.open_workbook(sys.argv[1],formatting_info=True)\n"
            "titles={k[1]:v.result.value[0].coords for k,v in b.name_and_scope_map.items()"
            " if k[0]=='print_titles'}\n"
            "for i,s in enumerate(b.sheets()):\n"
            " print(s.name,s.nrows,s.cell_value(0,0),s.cell_value(2,0),"
            "s.cell_value(4,0),s.cell_value(5,0),s.cell_value(5,1))\n"
            " wide=max(len(str(s.cell_value(r,0))) for r in range(4,s.nrows))\n"
            " bold=all(b.font_list[b.xf_list[s.cell_xf_index(4,c)].font_index].bold for c in range(s.ncols))\n"
            " print(s.colinfo_map[0].width>=256*wide,bold,s.panes_are_frozen,s.horz_split_pos,"
            "titles.get(i))\n"),
        {path});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2 * tables.size());
    for (qsizetype i = 0; i < tables.size(); ++i) {
        const StatisticsTable& t = tables[i];
        QCOMPARE(lines[2 * i], QStringLiteral("%1 %2 PRIMĂRIA ŞTEFĂNEŞTI Perioada 01.01.2024 - 31.12.2024 %3 %4 %5")
                                   .arg(t.title)
                                   .arg(5 + t.rows.size())
                                   .arg(t.heads[0], t.rows[0][0].toString())
                                   .arg(t.rows[0][1].typeId() == QMetaType::QString ? t.rows[0][1].toString()
                                                                                    : t.rows[0][1].toString() + ".0"));
        QCOMPARE(lines[2 * i + 1], QStringLiteral("True True 1 5 (%1, %2, 4, 5, 0, 256)").arg(i).arg(i + 1));
    }
}

// A month with nothing solved has no median: an empty cell, not a text in a number column. A
// period of every month there is goes on over further sheets.
void TestStatistics::workbookOverManySheets() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    const QString path = m_dir.filePath(QStringLiteral("toate.xls"));
    const auto run = witness::RunTool(
        {QStringLiteral("stats"), m_dir.path(), "--from", "01.01.0001", "--to", "31.12.9999", "--xls", path});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const auto r = witness::RunPython(
        QStringLiteral("import sys,xlrd\nb=xlrd.open_workbook(sys.argv[1])\n"
                       "print('|'.join('%s:%d' % (s.name, s.nrows) for s in b.sheets()))\n"
                       "z=b.sheet_by_name('Zile pana la solutie')\n"
                       "print(z.cell_value(5,0), z.cell_type(5,1), z.cell_type(5,2), z.cell_type(5,3))\n"
                       "z=b.sheet_by_name('Zile pana la solutie (2)')\n"
                       "print(z.cell_value(1,0), z.cell_value(4,0), z.cell_value(5,0))\n"),
        {path});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // 119,988 months: 65,531 on the first sheet, the rest on the second.
    QVERIFY2(r.out.startsWith("Pe luni:65536|Pe luni (2):54462|Pe tipuri:"), r.out.constData());
    QVERIFY2(r.out.contains("|Zile pana la solutie:65536|Zile pana la solutie (2):54462\n"), r.out.constData());
    QVERIFY2(r.out.contains("\n01.0001 2 0 0\n"), r.out.constData()); // a number, then empty cells
    QVERIFY2(r.out.contains("\nZile pana la solutie (continuare) Luna 12.5461\n"), r.out.constData());
}

// Types and holidays lists that are named pipes nobody writes to: every command that reads them
// goes on (the holidays one says why it counts legal holidays only) instead of waiting for ever.
void TestStatistics::listsThatArePipes() {
#ifdef Q_OS_WIN
    QSKIP("named pipes of this kind are POSIX");
#else
    QTemporaryDir dir;
    QCOMPARE(witness::RunTool({QStringLiteral("generate"), dir.path(), "--rows", "60", "--years", "1"}).exitCode, 0);
    for (const char* name : {"Tip.txt", "Sarbatori.txt"})
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QString::fromLatin1(name))).constData(), 0600), 0);
    const QList<QStringList> commands{{QStringLiteral("stats"), dir.path()},
                                      {QStringLiteral("query"), dir.path(), QStringLiteral("--overdue")},
                                      {QStringLiteral("list"), dir.path(), dir.filePath(QStringLiteral("l.xls"))}};
    for (const QStringList& command : commands) {
        const auto r = witness::RunTool(command);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        if (command[0] != QLatin1String("list"))
            QVERIFY2(QString::fromUtf8(r.err).contains(QStringLiteral("nu este un fisier obisnuit")),
                     r.err.constData());
    }
#endif
}

QTEST_GUILESS_MAIN(TestStatistics)
#include "test_statistics.moc"

// Working days, public holidays, the overdue and due-soon rules and their register query.
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "store/Deadlines.h"
#include "store/RegisterQuery.h"
#include "store/Registrations.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>

using files::ReadBytes;
using files::WriteBytes;
#endif

namespace {

// Turns a "dd.MM.yyyy" text into a date for the rows below. A text that does not fit gives an
// invalid QDate and no error, so a mistyped row shows up only as an odd comparison failure.
QDate D(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name without it. The class has no fields: tests that need
// files make their own temporary folder, so they can be run singly or in another order.
class TestDeadlines : public QObject {
    Q_OBJECT
private slots:
    void orthodoxEaster_data();
    void orthodoxEaster();
    void legalHolidays();
    void status_data();
    void status();
    void holidaysFile();
    void spoiledHolidaysFile_data();
    void spoiledHolidaysFile();
    void unreadableHolidaysFile();
    void holidaysProblemText_data();
    void holidaysProblemText();
    void oldestOverdue();
    void overdueQueryAndCounts();
};

void TestDeadlines::orthodoxEaster_data() {
    // A column's name and type must match the QFETCH that reads it, and the values streamed into a
    // row follow the order in which the columns were added; a mismatch is found only when the test
    // runs.
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("easter");
    QTest::newRow("2021") << 2021 << QDate(2021, 5, 2);
    QTest::newRow("2023") << 2023 << QDate(2023, 4, 16);
    QTest::newRow("2024") << 2024 << QDate(2024, 5, 5);
    // A computation of the western Easter would pass this row too. Rows such as 2024, when the
    // western feast fell on 31 March and the Orthodox one on 5 May, tell the two apart.
    QTest::newRow("2025, same day as the western one") << 2025 << QDate(2025, 4, 20);
    QTest::newRow("2026") << 2026 << QDate(2026, 4, 12);
    QTest::newRow("2027") << 2027 << QDate(2027, 5, 2);
}

void TestDeadlines::orthodoxEaster() {
    QFETCH(int, year);
    QFETCH(QDate, easter);
    QCOMPARE(deadlines::OrthodoxEaster(year), easter);
    // Once the line above has passed, this also guards the table: a wrongly typed expected date
    // would most likely not be a Sunday (7 in Qt's numbering).
    QCOMPARE(deadlines::OrthodoxEaster(year).dayOfWeek(), 7);
}

void TestDeadlines::legalHolidays() {
    // 2026 is a useful year because the movable days crowd together: Easter on 12 April puts Good
    // Friday on the 10th, Easter Monday on the 13th, Whit Sunday 49 days later on 31 May and Whit
    // Monday on 1 June, already a fixed holiday.
    const QList<QDate> days = deadlines::LegalHolidays(2026);
    // The dates are joined in the order received, so the comparison checks three things at once:
    // which days are listed, that they ascend, and that none appears twice.
    QStringList texts;
    for (const QDate& d : days)
        texts << d.toString(QStringLiteral("dd.MM"));
    // Whit Monday falls on Children's Day this year and is listed once.
    QCOMPARE(texts.join(' '), QStringLiteral("01.01 02.01 06.01 07.01 24.01 10.04 12.04 13.04 01.05 31.05 01.06 "
                                             "15.08 30.11 01.12 25.12 26.12"));
    // Here Whit Monday stands apart from Children's Day, so it must be listed for its own sake:
    // Easter on 2 May plus 50 days is 21 June.
    QCOMPARE(deadlines::LegalHolidays(2027).contains(QDate(2027, 6, 21)), true); // Whit Monday 2027
    // Two days before Easter on 2 May, which carries the movable holiday back into the previous
    // month.
    QCOMPARE(deadlines::LegalHolidays(2027).contains(QDate(2027, 4, 30)), true); // Good Friday 2027
}

void TestDeadlines::status_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QDate>("deadline");
    QTest::addColumn<bool>("solved");
    QTest::addColumn<QString>("tip"); // empty: none
    // The state is carried as an int, the form in which status() compares it; the short names
    // below keep the rows readable.
    QTest::addColumn<int>("state");
    const int none = int(DeadlineState::None), late = int(DeadlineState::Overdue), soon = int(DeadlineState::DueSoon),
              later = int(DeadlineState::Later);
    // A Friday deadline has passed on Saturday; a Saturday deadline moves to Monday.
    QTest::newRow("Friday, seen on Friday")
        << D("13.03.2026") << true << D("13.03.2026") << false << "Termen astazi" << soon;
    // Working days decide whether a deadline has passed, but the tip counts calendar days: 1 on
    // Saturday and 3 on Monday for the same Friday deadline.
    QTest::newRow("Friday, seen on Saturday")
        << D("14.03.2026") << true << D("13.03.2026") << false << "Termen depasit cu 1 zi" << late;
    QTest::newRow("Friday, seen on Monday")
        << D("16.03.2026") << true << D("13.03.2026") << false << "Termen depasit cu 3 zile" << late;
    // The tip counts calendar days ahead in the same way: from Wednesday the 11th to Friday the
    // 13th is 2.
    QTest::newRow("Friday, seen on Wednesday")
        << D("11.03.2026") << true << D("13.03.2026") << false << "Termen peste 2 zile" << soon;
    // The distance runs to the moved day and not to the stored one: Saturday the 14th becomes
    // Monday the 16th, 3 days after Friday the 13th.
    QTest::newRow("Saturday, seen on Friday")
        << D("13.03.2026") << true << D("14.03.2026") << false << "Termen peste 3 zile" << soon;
    QTest::newRow("Saturday, seen on Monday")
        << D("16.03.2026") << true << D("14.03.2026") << false << "Termen astazi" << soon;
    // Lateness too starts from the moved day. Counted from the stored Saturday it would be 3 days;
    // from Monday the 16th it is 1.
    QTest::newRow("Saturday, seen on Tuesday")
        << D("17.03.2026") << true << D("14.03.2026") << false << "Termen depasit cu 1 zi" << late;
    // The working days after Wednesday the 11th are the 12th, 13th, 16th and 17th. "Due soon"
    // reaches up to the third of them, so the 17th is the first date beyond it, although it is
    // only 6 calendar days away.
    QTest::newRow("fourth working day ahead")
        << D("11.03.2026") << true << D("17.03.2026") << false << "Termen peste 6 zile" << later;
    // Good Friday and Easter Monday are days off: the third working day after Wednesday 8 April
    // is Wednesday 15 April.
    QTest::newRow("the day before a holiday")
        << D("08.04.2026") << true << D("09.04.2026") << false << "Termen peste 1 zi" << soon;
    QTest::newRow("third working day over the holidays")
        << D("08.04.2026") << true << D("15.04.2026") << false << "Termen peste 7 zile" << soon;
    // One working day past the previous row's limit: after 8 April the working days are the 9th,
    // 14th, 15th and 16th. This row and the one above fix both sides of the boundary when days off
    // lie between.
    QTest::newRow("fourth working day over the holidays")
        << D("08.04.2026") << true << D("16.04.2026") << false << "Termen peste 8 zile" << later;
    // Both dates are days off. The Good Friday deadline moves over the weekend and Easter Monday
    // to Tuesday the 14th, so on Monday it is still one day ahead and not three days late.
    QTest::newRow("on a holiday, seen on the next holiday")
        << D("13.04.2026") << true << D("10.04.2026") << false << "Termen peste 1 zi" << soon;
    QTest::newRow("on a holiday, seen after the moved day")
        << D("15.04.2026") << true << D("10.04.2026") << false << "Termen depasit cu 1 zi" << late;
    // Being solved outweighs the date: the deadline is more than two months past, yet there is
    // neither a state nor a tip.
    QTest::newRow("solved late") << D("15.05.2026") << true << D("10.03.2026") << true << "" << none;
    QTest::newRow("solved on time") << D("15.05.2026") << true << D("10.06.2026") << true << "" << none;
    // A stored date counts only while its box is ticked, because a registration may keep an old
    // date after the box is cleared.
    QTest::newRow("box unticked, a date stored") << D("15.05.2026") << false << D("10.03.2026") << false << "" << none;
}

// Checks each row twice: first through DeadlineStatusOf for a single deadline, then through a
// register written to disk, where the counts and the query must reach the same verdict. A change
// to the rule on one side alone fails here.
void TestDeadlines::status() {
    QFETCH(QDate, today);
    QFETCH(bool, ticked);
    QFETCH(QDate, deadline);
    QFETCH(bool, solved);
    QFETCH(QString, tip);
    QFETCH(int, state);
    const QList<QDate> days = deadlines::LegalHolidays(2026);
    // The calendar knows the legal holidays by itself, as holidaysFile() shows with an empty one;
    // handing them over again as the office's own days must change nothing.
    const WorkCalendar calendar(QSet<QDate>(days.begin(), days.end()));
    const DeadlineStatus s = deadlines::DeadlineStatusOf(calendar, today, ticked, deadline, solved);
    QCOMPARE(int(s.state), state);
    QCOMPARE(deadlines::DeadlineTip(s), tip);

    // The register query and its counts follow the same rule.
    QTemporaryDir dir;
    // Each of the two registrations carries the row's deadline in one pair of fields and, in the
    // other, an unticked date of 1 January 2026. That date lies before every "today" in the table,
    // so code that forgot to look at the flag would count it as overdue.
    const QString flag = ticked ? QStringLiteral("D") : QStringLiteral("N");
    // The deadline once as the resolution's and once as the answer's.
    DataFolder(dir.path())
        .Registration({{regis::IDREGIS, 1},
                       {regis::DINDATA, QDate(2026, 1, 5)},
                       {regis::CUSCAD, flag},
                       {regis::DATASCAD, deadline},
                       {regis::CURASP, "N"},
                       {regis::DATARASP, QDate(2026, 1, 1)},
                       {regis::SOLUT, solved ? "D" : "N"}})
        .Registration({{regis::IDREGIS, 2},
                       {regis::DINDATA, QDate(2026, 1, 5)},
                       {regis::CUSCAD, "N"},
                       {regis::DATASCAD, QDate(2026, 1, 1)},
                       {regis::CURASP, flag},
                       {regis::DATARASP, deadline},
                       {regis::SOLUT, solved ? "D" : ""}})
        .Write();
    auto table = dbase::Table::Open(regis::TablePath(dir.path()));
    // The limits carry the calendar's rule over to stored dates. On Monday 16 March the deadline
    // of Friday the 13th has passed while that of Saturday the 14th is still due, so comparing
    // stored dates with today would not be enough.
    const DeadlineCounts counts = deadlines::CountDeadlines(*table, deadlines::LimitsOn(calendar, today));
    // Either both registrations match or neither does. A 1 would mean that the resolution's and
    // the answer's deadline are treated differently; None and Later leave both counts at 0.
    QCOMPARE(counts.overdue, state == int(DeadlineState::Overdue) ? 2 : 0);
    QCOMPARE(counts.dueSoon, state == int(DeadlineState::DueSoon) ? 2 : 0);
    RegisterCriteria c;
    // Both registrations are dated 5 January 2026, so a span of the whole year keeps the date
    // criterion from hiding a result of the overdue one.
    c.from = QDate(2026, 1, 1);
    c.to = QDate(2026, 12, 31);
    c.overdue = true;
    // The limit is set together with the flag, and taken from the same calendar and day as the
    // counts above; with another day the two results could rightly differ.
    c.overdueUpTo = deadlines::LimitsOn(calendar, today).passed;
    QCOMPARE(regis::RunRegisterQuery(table, c).Count(), state == int(DeadlineState::Overdue) ? 2 : 0);
}

void TestDeadlines::holidaysFile() {
    QTemporaryDir dir;
    const QString path = deadlines::HolidaysPath(dir.path());
    // Made at the first start with a head and no dates; an existing list is left as it is.
    deadlines::EnsureHolidaysFile(dir.path());
    const QByteArray made = ReadBytes(path);
    // The head is a comment line, and the next two checks show that such lines are neither read as
    // dates nor reported as a problem.
    QVERIFY(made.startsWith("# "));
    QVERIFY(deadlines::LoadWorkCalendar(dir.path()).OwnDaysOff().isEmpty());
    QVERIFY(deadlines::LoadWorkCalendar(dir.path()).Problem().isEmpty());
    // The list mixes CRLF and LF line ends and has a blank line. The comparison of bytes below
    // would therefore notice a list that was merely rewritten in a tidier form.
    WriteBytes(path, "# zile libere\r\n01.01.2026\r\n\r\n14.04.2026\n10.01.2027\r\n");
    deadlines::EnsureHolidaysFile(dir.path());
    QCOMPARE(ReadBytes(path), QByteArray("# zile libere\r\n01.01.2026\r\n\r\n14.04.2026\n10.01.2027\r\n"));
    const WorkCalendar calendar = deadlines::LoadWorkCalendar(dir.path());
    // The 14th is the Tuesday after Easter Monday, neither a weekend nor a legal holiday, so only
    // the list can make it a day off.
    QVERIFY(!calendar.IsWorkingDay(QDate(2026, 4, 14))); // the office's own day
    QVERIFY(!calendar.IsWorkingDay(QDate(2026, 4, 13))); // Easter Monday, not in the list
    QVERIFY(!calendar.IsWorkingDay(QDate(2026, 4, 18))); // Saturday

    // Legal holidays of any year, with or without a list: a Saturday deadline of last year moves
    // past Children's Day, and each holiday counts from the year the law made it one.
    for (const WorkCalendar& c : {calendar, WorkCalendar()}) {
        // A chain of three days off: Saturday 30 May, Whit Sunday on the 31st and Monday 1 June,
        // which leads to Tuesday 2 June.
        QCOMPARE(c.NextWorkingDay(QDate(2026, 5, 30)), QDate(2026, 6, 2));
        // A working day is its own next working day; the search begins with the date given and not
        // with the day after.
        QCOMPARE(c.NextWorkingDay(QDate(2030, 12, 24)), QDate(2030, 12, 24));
        // Wednesday the 25th and Thursday the 26th are off, so the result is Friday the 27th. The
        // list names no day of 2030, which shows that legal holidays do not depend on it.
        QCOMPARE(c.NextWorkingDay(QDate(2030, 12, 25)), QDate(2030, 12, 27));
        QVERIFY(!c.IsWorkingDay(QDate(2019, 4, 26))); // Good Friday 2019
        // The dates in these checks fall on weekdays, so a weekend cannot hide a wrong answer
        // about the year from which a holiday counts.
        QVERIFY(c.IsWorkingDay(QDate(2017, 4, 14)));  // Good Friday, before 2018
        QVERIFY(c.IsWorkingDay(QDate(2019, 1, 7)));   // St John, before 2024
        QVERIFY(!c.IsWorkingDay(QDate(2025, 1, 7)));
    }
}

void TestDeadlines::spoiledHolidaysFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("problem"); // empty: read whole
    // The "#" after the mark also ends the last hex escape. A digit directly after \xBF would be
    // taken into the escape, so a date placed there would need a string literal of its own.
    QTest::newRow("UTF-8 mark, CR-only lines") << QByteArray("\xEF\xBB\xBF# zile\r14.04.2026\r15.04.2026\r") << "";
    const QStringConverter::Encoding utf16 = QStringConverter::Utf16LE;
    // QStringEncoder writes no byte order mark unless asked to, so the mark is put in front by
    // hand.
    QTest::newRow("UTF-16 mark") << QByteArray("\xFF\xFE") + QStringEncoder(utf16)(u"14.04.2026\n15.04.2026") << "";
    // The length is given because QByteArray would otherwise stop at the first NUL, after 22
    // bytes: 12 for the first line and 10 for the date. The 28 take in three NULs, the line end
    // and one more NUL.
    QTest::newRow("NUL padding") << QByteArray("14.04.2026\r\n15.04.2026\0\0\0\r\n\0\0", 28) << "";
    // 31.02.2026 has the right shape but is no day of the calendar, so it is refused like the word
    // after it. The text quotes the first bad line and only counts the other, and the good date
    // after both must still be read.
    QTest::newRow("a line that is no date")
        << QByteArray("14.04.2026\r\n31.02.2026\r\nmaine\r\n15.04.2026\r\n")
        << "linia 2: \"31.02.2026\" nu este o data de forma zz.ll.aaaa (si inca o linie la fel)";
}

// One rule for a list not read whole: the days that can be read count, legal holidays always,
// and one text says why; nothing throws.
void TestDeadlines::spoiledHolidaysFile() {
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    WriteBytes(deadlines::HolidaysPath(dir.path()), content);
    const WorkCalendar calendar = deadlines::LoadWorkCalendar(dir.path());
    // The empty case needs its own check, since every text contains the empty string. Otherwise a
    // fragment is enough here; holidaysProblemText() compares whole messages.
    QVERIFY2(problem.isEmpty() ? calendar.Problem().isEmpty() : calendar.Problem().contains(problem),
             qPrintable(calendar.Problem()));
    // The whole set is compared, so a date invented from a damaged line fails the test just as a
    // lost one does.
    QCOMPARE(calendar.OwnDaysOff(), QSet<QDate>({QDate(2026, 4, 14), QDate(2026, 4, 15)}));
    QVERIFY(!calendar.IsWorkingDay(QDate(2026, 4, 13)));
}

// Puts three things in turn at the list's path: a file that is too large, a folder and, where the
// system has them, a named pipe. Each has to be removed before the next can take its name.
void TestDeadlines::unreadableHolidaysFile() {
    QTemporaryDir dir;
    const QString path = deadlines::HolidaysPath(dir.path());
    // A failed QVERIFY inside the lambda leaves only the lambda: the failure is recorded and the
    // test goes on to the next kind of file.
    auto expect = [&](const char* words) {
        const WorkCalendar calendar = deadlines::LoadWorkCalendar(dir.path());
        QVERIFY2(calendar.Problem().contains(QString::fromLatin1(words)), qPrintable(calendar.Problem()));
        QVERIFY(calendar.OwnDaysOff().isEmpty());
        // Even with no list the date moves past the weekend and the legal holiday, so a spoiled
        // list costs the office its own days and nothing else.
        QCOMPARE(calendar.NextWorkingDay(QDate(2026, 5, 30)), QDate(2026, 6, 2));
    };
    // Larger than a settings file may be: not read at all (a sparse file, no disk used).
    {
        // The inner block closes the file before it is loaded and removed; Windows would not let
        // an open file be deleted.
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that must be refused.
        QVERIFY(big.resize(profile::kMaxFileSize + 1));
    }
    expect("este prea mare");
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    expect("nu este un fisier obisnuit");
    QVERIFY(QDir().rmdir(path));
#ifndef Q_OS_WIN
    // A named pipe nobody writes to is never waited for.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // An ordinary open of a pipe for reading waits until someone opens it for writing, so a loader
    // that opened first and asked about the kind afterwards would hang here.
    expect("nu este un fisier obisnuit");
#endif
}

void TestDeadlines::holidaysProblemText_data() {
    QTest::addColumn<QByteArray>("content"); // empty: a file larger than a list may be
    QTest::addColumn<QString>("problem");    // %F stands for the list's path
    // The path is not known while the rows are built, because each run has a new temporary folder;
    // holidaysProblemText() puts it in.
    const QString head = QStringLiteral("Lista zilelor de sarbatoare %F, linia ");
    const QString rest = QStringLiteral(
        ". Liniile care nu sunt date nu se iau in seama; celelalte zile si sarbatorile legale se socotesc.");
    // The bad line is itself a placeholder. A message put together by successive arg() calls could
    // fill in "%3" and no longer show what the file holds.
    QTest::newRow("one line") << QByteArray("14.04.2026\r\n%3\r\n")
                              << head + "2: \"%3\" nu este o data de forma zz.ll.aaaa" + rest;
    // With one further bad line the text says "o linie", with three "3 linii". The number leaves
    // out the line quoted, so two bad lines give one more and the next row's four give three.
    QTest::newRow("two lines") << QByteArray("maine\r\n14.04.2026\r\nx\r\n")
                               << head + "1: \"maine\" nu este o data de forma zz.ll.aaaa (si inca o linie la fel)" +
                                      rest;
    QTest::newRow("four lines") << QByteArray("a\r\nb\r\nc\r\nd\r\n")
                                << head + "1: \"a\" nu este o data de forma zz.ll.aaaa (si inca 3 linii la fel)" + rest;
    QTest::newRow("too large") << QByteArray()
                               << QStringLiteral("Lista zilelor de sarbatoare %F are %1 octeti: este prea mare (cel "
                                                 "mult %2 octeti), deci nu se citeste. Se socotesc doar sarbatorile "
                                                 "legale si zilele de sambata si duminica.")
                                      .arg(QString::number(profile::kMaxFileSize + 1),
                                           QString::number(profile::kMaxFileSize));
}

// The whole text, in a folder whose name looks like placeholders: the name is shown as it is.
void TestDeadlines::holidaysProblemText() {
    QFETCH(QByteArray, content);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/dosar %1 %2");
    QVERIFY(QDir().mkdir(folder));
    const QString path = deadlines::HolidaysPath(folder);
    // Empty content marks the row for the oversized file, which is made at its size here and not
    // carried through the table.
    if (content.isEmpty()) {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(profile::kMaxFileSize + 1));
    } else {
        WriteBytes(path, content);
    }
    // The path is put into the expected text by a plain replace, after the row's own arg() calls,
    // so the "%1 %2" in the folder's name stay as they are. The message shows the path with the
    // system's separators.
    QCOMPARE(deadlines::LoadWorkCalendar(folder).Problem(),
             problem.replace(QStringLiteral("%F"), QDir::toNativeSeparators(path)));
}

void TestDeadlines::overdueQueryAndCounts() {
    QTemporaryDir dir;
    DataFolder data(dir.path());
    // Writes one registration with both deadlines and their flags. An empty date stands for a
    // deadline that was never filled in.
    auto add = [&](int id, QDate date, const char* cuScad, QDate scad, const char* cuRasp, QDate rasp,
                   const char* solut, const char* issuer) {
        data.Registration({{regis::IDREGIS, id},
                           {regis::DINDATA, date},
                           {regis::CUSCAD, cuScad},
                           {regis::DATASCAD, scad},
                           {regis::CURASP, cuRasp},
                           {regis::DATARASP, rasp},
                           {regis::SOLUT, solut},
                           {regis::PARTENER, issuer}});
    };
    const QDate today(2026, 3, 18);                                                // a Wednesday
    add(1, QDate(2025, 11, 3), "D", QDate(2025, 12, 1), "N", {}, "N", "ŞCOALA 1"); // overdue since last year
    add(2, QDate(2026, 3, 2), "N", QDate(2026, 3, 2), "D", QDate(2026, 3, 10), "N", "PRIMARIA"); // answer overdue
    // The first deadline, Sunday 1 March, moved to Monday the 2nd and has passed; the second, on
    // the 20th, would be due soon. The registration belongs under overdue alone, otherwise the
    // second count below would be 3.
    add(3, QDate(2026, 3, 2), "D", QDate(2026, 3, 1), "D", QDate(2026, 3, 20), "N", "SCOALA 2"); // both: overdue once
    add(4, QDate(2026, 3, 3), "D", QDate(2026, 3, 19), "N", {}, "N", "SCOALA 3");                // due soon
    // After Wednesday the 18th the working days are the 19th, 20th and 23rd, so the 23rd is the
    // last date due soon and the 24th in the next row the first one later.
    add(5, QDate(2026, 3, 3), "D", QDate(2026, 3, 23), "N", {}, "N", "X"); // due soon (third working day)
    add(6, QDate(2026, 3, 3), "D", QDate(2026, 3, 24), "N", {}, "N", "X"); // later
    add(7, QDate(2026, 3, 4), "D", QDate(2026, 3, 1), "N", {}, "D", "X");  // solved
    // Its deadline is ticked, unsolved and past, so the deletion mark is the one thing that keeps
    // it out of the counts.
    data.DeletedRegistration({{regis::IDREGIS, 8},
                              {regis::DINDATA, QDate(2026, 3, 4)},
                              {regis::CUSCAD, "D"},
                              {regis::DATASCAD, QDate(2026, 3, 1)},
                              {regis::SOLUT, "N"}});
    data.Write();
    auto table = dbase::Table::Open(regis::TablePath(dir.path()));
    const DeadlineCounts counts = deadlines::CountDeadlines(*table, deadlines::LimitsOn(WorkCalendar(), today));
    QCOMPARE(counts.overdue, 3);
    QCOMPARE(counts.dueSoon, 2);
    // This is the registration's own date and not its deadline, which was 1 December 2025.
    QCOMPARE(counts.oldestOverdue, QDate(2025, 11, 3));

    // The filter's "Restante" combines with the other criteria.
    RegisterCriteria c;
    // Number 1 is overdue but was registered in 2025. The counts above include it, while the query
    // leaves it out until the start date is moved back further down.
    c.from = QDate(2026, 1, 1);
    c.to = today;
    c.overdue = true;
    c.overdueUpTo = deadlines::LimitsOn(WorkCalendar(), today).passed;
    // Holds the criteria by reference, so each call runs the query with whatever has been changed
    // in them since the last one.
    auto ids = [&] {
        const dbase::ResultSet rows = regis::RunRegisterQuery(table, c);
        QStringList out;
        for (qsizetype i = 0; i < rows.Count(); ++i)
            out << rows.Value(i, regis::IDREGIS).toString();
        return out.join(',');
    };
    QCOMPARE(ids(), QStringLiteral("2,3"));
    c.issuer = QStringLiteral("scoala");
    QCOMPARE(ids(), QStringLiteral("3"));
    c.from = QDate(2025, 1, 1);
    // "scoala" has now found "SCOALA 2" and "ŞCOALA 1": the issuer is matched without regard to
    // case or to the Romanian marks.
    QCOMPARE(ids(), QStringLiteral("1,3"));
}

// Of two overdue deadlines the older one is reported, whichever comes first: among the
// registrations (the main window's jump) and between a registration's two deadlines (its hint).
void TestDeadlines::oldestOverdue() {
    QTemporaryDir dir;
    DataFolder data(dir.path());
    auto add = [&](int id, QDate date, QDate scad) {
        data.Registration({{regis::IDREGIS, id},
                           {regis::DINDATA, date},
                           {regis::CUSCAD, "D"},
                           {regis::DATASCAD, scad},
                           {regis::SOLUT, "N"}});
    };
    add(1, QDate(2026, 3, 2), QDate(2026, 3, 9));
    // The oldest stands in the middle, so code that kept the first or the last overdue
    // registration it met would give a wrong date.
    add(2, QDate(2025, 11, 3), QDate(2025, 12, 1));
    add(3, QDate(2026, 3, 5), QDate(2026, 3, 12));
    data.Write();
    auto table = dbase::Table::Open(regis::TablePath(dir.path()));
    const QDate today(2026, 3, 18);
    QCOMPARE(deadlines::CountDeadlines(*table, deadlines::LimitsOn(WorkCalendar(), today)).oldestOverdue,
             QDate(2025, 11, 3));

    const WorkCalendar calendar;
    const DeadlineStatus older = deadlines::DeadlineStatusOf(calendar, today, true, QDate(2026, 3, 2), false);
    const DeadlineStatus newer = deadlines::DeadlineStatusOf(calendar, today, true, QDate(2026, 3, 16), false);
    // Calendar days again: from Monday 2 March to Wednesday the 18th is 16, and from Monday the
    // 16th it is 2.
    QCOMPARE(older.days, 16);
    QCOMPARE(newer.days, 2);
    // Both orders are tried because a comparison that favoured one argument would pass one of
    // these two lines and fail the other.
    QCOMPARE(deadlines::WorstOf(older, newer).days, 16);
    QCOMPARE(deadlines::WorstOf(newer, older).days, 16);
    QCOMPARE(deadlines::DeadlineTip(deadlines::WorstOf(newer, older)), QStringLiteral("Termen depasit cu 16 zile"));
}

// The tests need an event-less core application and no display. Since the class with Q_OBJECT
// lives in this .cpp, the moc output has to be included after it or the program would not link.
QTEST_GUILESS_MAIN(TestDeadlines)
#include "test_deadlines.moc"

/*
 * Works out which days are working days and, from them, whether a registration's deadline has
 * passed, is close or lies further ahead. LoadWorkCalendar reads the office's own days off into a
 * WorkCalendar, which joins them to weekends and to the holidays computed by IsLegalHoliday.
 * LimitsOn turns that calendar and today's date into two bounds on the stored date. The same
 * bounds serve DeadlineStatusOf for a single deadline and DeadlineQuery for a table search, so a
 * row's status and the totals of CountDeadlines follow one rule. Bounds hold for one day and one
 * calendar and must be worked out again when either changes.
 */
#include "store/Deadlines.h"

#include "core/DataTextFile.h"
#include "core/Settings.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/SystemError.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

} // namespace

// Qt numbers the days from Monday = 1 to Sunday = 7. An invalid date has day 0 and is no legal
// holiday, so it passes as a working day; the loops below rely on that to end at once instead of
// stepping an invalid date forever.
bool WorkCalendar::IsWorkingDay(const QDate& day) const {
    return day.dayOfWeek() <= 5 && !deadlines::IsLegalHoliday(day) && !m_ownDaysOff.contains(day);
}

QDate WorkCalendar::NextWorkingDay(const QDate& day) const {
    QDate d = day;
    while (!IsWorkingDay(d))
        d = d.addDays(1);
    return d;
}

// Each round leaves the current day before it skips days off, so the start is not counted even
// when it is a working day. From a Friday with no holidays near, n = 3 gives Monday, Tuesday,
// Wednesday; from a Saturday, n = 1 gives Monday. With n = 0 the day comes back unchanged, even if
// it is a day off.
QDate WorkCalendar::WorkingDaysAfter(const QDate& day, int n) const {
    QDate d = day;
    for (int i = 0; i < n; ++i)
        d = NextWorkingDay(d.addDays(1));
    return d;
}

// Steps back one day before testing, so a working day does not return itself: a Monday gives the
// Friday before it when that is no holiday.
QDate WorkCalendar::LastWorkingDayBefore(const QDate& day) const {
    QDate d = day.addDays(-1);
    while (!IsWorkingDay(d))
        d = d.addDays(-1);
    return d;
}

namespace deadlines {

// For 2024: a = 0, b = 1, c = 10, d = 205 % 30 = 25, e = 13 % 7 = 6. The sum 25 + 6 + 114 = 145
// gives month 4 and day 22, that is 22 April in the Julian calendar; adding 20 - 5 - 2 = 13 days
// gives 5 May 2024.
QDate OrthodoxEaster(int year) {
    // Easter of the Julian calendar (Meeus), then moved by the difference between the calendars,
    // which for March to May of a year is year/100 - year/400 - 2 days.
    const int a = year % 4, b = year % 7, c = year % 19;
    const int d = (19 * c + 15) % 30;
    // d is at most 29, so the added 34 keeps the left side positive; a negative remainder would
    // give a wrong day.
    const int e = (2 * a + 4 * b - d + 34) % 7;
    const int month = (d + e + 114) / 31;
    const int day = (d + e + 114) % 31 + 1;
    return QDate(year, month, day).addDays(year / 100 - year / 400 - 2);
}

bool IsLegalHoliday(const QDate& day) {
    if (!day.isValid())
        return false;
    const int year = day.year();
    // The fixed days, each from the first year the labour law names it.
    switch (day.month() * 100 + day.day()) {
    case 101:
    case 102:  // New Year
    case 501:  // Labour Day
    case 1201: // National Day
    case 1225:
    case 1226: // Christmas
        return true;
    case 106:
    case 107: // Epiphany, St John
        return year >= 2024;
    case 124: // Union Day
    case 601: // Children's Day
        return year >= 2017;
    case 815: // Dormition
        return year >= 2008;
    case 1130: // St Andrew
        return year >= 2012;
    default:
        break;
    }
    // The Easter formula needs a positive year, because C++ remainders of negative numbers are
    // negative.
    if (year < 1)
        return false;
    // Good Friday, Easter Sunday and Monday, Pentecost Sunday and Monday.
    const qint64 fromEaster = OrthodoxEaster(year).daysTo(day);
    // The movable days are offsets from Easter Sunday. With Easter on 5 May 2024, Good Friday is 3
    // May (-2), Pentecost 23 June (+49) and its Monday 24 June (+50).
    return fromEaster == 0 || fromEaster == 1 || (fromEaster == -2 && year >= 2018) ||
           ((fromEaster == 49 || fromEaster == 50) && year >= 2008);
}

QList<QDate> LegalHolidays(int year) {
    QList<QDate> days;
    // Testing day by day gives date order and lists a day once even when two holidays meet: 1 June
    // 2026 is both Children's Day and Pentecost Monday. For year 0, which QDate does not have, the
    // first date is invalid and the list stays empty.
    for (QDate d(year, 1, 1); d.isValid() && d.year() == year; d = d.addDays(1))
        if (IsLegalHoliday(d))
            days.append(d);
    return days;
}

QString HolidaysPath(const QString& dataFolder) {
    return filenames::Resolve(dataFolder, kHolidaysFileName);
}

QString HolidaysTitle() {
    return QCoreApplication::translate("deadlines", "Zile de sarbatoare");
}

namespace {

QString Cut(const QString& line) {
    return line.size() > 40 ? line.left(40) + QStringLiteral("...") : line;
}

} // namespace

void EnsureHolidaysFile(const QString& dataFolder) {
    const QString path = HolidaysPath(dataFolder);
    // exists() follows links and says no for one whose target is missing, so links are tested
    // separately and left alone as well.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    // Each line of the head starts with "#", so LoadWorkCalendar skips it and a new list holds no
    // days off.
    const QByteArray bytes = "# Zilele libere proprii ale institutiei, cate o data zz.ll.aaaa pe linie.\r\n"
                             "# Sarbatorile legale se socotesc singure, pentru orice an: nu trebuie scrise aici.\r\n"
                             "# Liniile goale si cele care incep cu # nu se iau in seama.\r\n";
    // QSaveFile writes beside the target and puts the content in place on commit(), so a failed
    // write leaves no half-written list under the real name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw sc::Error(QCoreApplication::translate("deadlines", "Nu pot scrie lista zilelor de sarbatoare %1: %2")
                            .arg(QDir::toNativeSeparators(path), sc::FileErrorText(file)));
}

WorkCalendar LoadWorkCalendar(const QString& dataFolder) {
    const QString path = HolidaysPath(dataFolder);
    const QString shown = QDir::toNativeSeparators(path);
    const datatext::Lines read = datatext::ReadLines(path);
    switch (read.state) {
    // Having no list is a normal state: the calendar has no own days off and Problem() stays
    // empty. The other failures below give the same days but with a text to show.
    case datatext::State::Missing:
        return WorkCalendar();
    case datatext::State::NotRegular:
        return WorkCalendar({}, QCoreApplication::translate("deadlines",
                                                            "Lista zilelor de sarbatoare %1 nu este un fisier "
                                                            "obisnuit, deci nu se citeste. Se socotesc doar "
                                                            "sarbatorile legale si zilele de sambata si duminica.")
                                    .arg(shown));
    case datatext::State::TooLarge:
        return WorkCalendar({}, QCoreApplication::translate("deadlines",
                                                            "Lista zilelor de sarbatoare %1 are %2 octeti: este prea "
                                                            "mare (cel mult %3 octeti), deci nu se citeste. Se "
                                                            "socotesc doar sarbatorile legale si zilele de sambata si "
                                                            "duminica.")
                                    .arg(shown, QString::number(read.size), QString::number(profile::kMaxFileSize)));
    case datatext::State::Failed:
        return WorkCalendar({}, QCoreApplication::translate(
                                    "deadlines", "Nu pot citi lista zilelor de sarbatoare %1: %2. Se socotesc doar "
                                                 "sarbatorile legale si zilele de sambata si duminica.")
                                    .arg(shown, read.error));
    case datatext::State::Read:
        break;
    }
    QSet<QDate> days;
    qsizetype firstBad = -1, bad = 0;
    for (qsizetype i = 0; i < read.lines.size(); ++i) {
        // Trimming first means that lines of blanks and an indented "#" are skipped too, and
        // blanks around a date do no harm.
        const QString line = read.lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The whole line has to be a real date: "31.02.2024" or a date followed by a remark is
        // counted as bad.
        const QDate day = QDate::fromString(line, kDateFormat);
        if (day.isValid()) {
            days.insert(day);
            continue;
        }
        // The old value of bad is tested, so firstBad keeps the first wrong line while bad goes on
        // counting.
        if (bad++ == 0)
            firstBad = i;
    }
    if (bad == 0)
        return WorkCalendar(std::move(days));
    //: %1 the file, %2 the line number, %3 the line's text
    const QString one =
        QCoreApplication::translate("deadlines", "Lista zilelor de sarbatoare %1, linia %2: \"%3\" nu este o data "
                                                 "de forma zz.ll.aaaa. Liniile care nu sunt date nu se iau in "
                                                 "seama; celelalte zile si sarbatorile legale se socotesc.");
    const QString two =
        QCoreApplication::translate("deadlines", "Lista zilelor de sarbatoare %1, linia %2: \"%3\" nu este o data "
                                                 "de forma zz.ll.aaaa (si inca o linie la fel). Liniile care nu "
                                                 "sunt date nu se iau in seama; celelalte zile si sarbatorile "
                                                 "legale se socotesc.");
    //: %4 how many more lines are wrong the same way
    const QString more =
        QCoreApplication::translate("deadlines", "Lista zilelor de sarbatoare %1, linia %2: \"%3\" nu este o "
                                                 "data de forma zz.ll.aaaa (si inca %4 linii la fel). Liniile "
                                                 "care nu sunt date nu se iau in seama; celelalte zile si "
                                                 "sarbatorile legale se socotesc.");
    const QString line = QString::number(firstBad + 1);
    const QString text = Cut(read.lines[firstBad].trimmed());
    // The values go into one arg() call, which fills the places in a single pass. With chained
    // calls a "%1" inside the quoted line, which is free text from the file, would be taken for a
    // place to fill.
    if (bad == 1)
        return WorkCalendar(std::move(days), one.arg(shown, line, text));
    if (bad == 2)
        return WorkCalendar(std::move(days), two.arg(shown, line, text));
    // The first wrong line is quoted, so %4 counts the others: 4 wrong lines give "inca 3 linii".
    return WorkCalendar(std::move(days), more.arg(shown, line, text, QString::number(bad - 1)));
}

DeadlineStatus DeadlineStatusOf(const WorkCalendar& calendar, const QDate& today, bool ticked, const QDate& deadline,
                                bool solved) {
    return DeadlineStatusOf(calendar, LimitsOn(calendar, today), today, ticked, deadline, solved);
}

// The limits must come from LimitsOn with the same calendar and the same today, otherwise state
// and days can contradict each other. A deadline that is not ticked, is solved or has no valid
// date gives None with 0 days.
DeadlineStatus DeadlineStatusOf(const WorkCalendar& calendar, const DeadlineLimits& limits, const QDate& today,
                                bool ticked, const QDate& deadline, bool solved) {
    if (!ticked || solved || !deadline.isValid())
        return {};
    const QDate moved = calendar.NextWorkingDay(deadline);
    // The stored date is compared, not the moved one, since the limits already allow for days off.
    // An overdue deadline moves at most to limits.passed, which lies before today, so its days are
    // at least 1. Days are calendar days: a Friday deadline seen on Monday is 3 days overdue.
    if (deadline <= limits.passed)
        return {DeadlineState::Overdue, int(moved.daysTo(today))};
    return {deadline <= limits.due ? DeadlineState::DueSoon : DeadlineState::Later, int(today.daysTo(moved))};
}

// The state decides before the days do, so a deadline overdue by 1 day outranks one due today. On
// a full tie the first argument is returned.
DeadlineStatus WorstOf(const DeadlineStatus& a, const DeadlineStatus& b) {
    auto rank = [](const DeadlineStatus& s) {
        switch (s.state) {
        case DeadlineState::Overdue:
            return 3;
        case DeadlineState::DueSoon:
            return 2;
        case DeadlineState::Later:
            return 1;
        case DeadlineState::None:
            break;
        }
        return 0;
    };
    if (rank(a) != rank(b))
        return rank(a) > rank(b) ? a : b;
    // Of two overdue the older, of two ahead the nearer.
    if (a.state == DeadlineState::Overdue)
        return a.days >= b.days ? a : b;
    return a.days <= b.days ? a : b;
}

namespace {

QString DaysText(int days) {
    // Filled on first use: a tip is asked for per row of the register's grid.
    static const QString oneDay = QCoreApplication::translate("deadlines", "1 zi");
    static const QString manyDays = QCoreApplication::translate("deadlines", "%1 zile");
    return days == 1 ? oneDay : manyDays.arg(days);
}

} // namespace

QString DeadlineTip(const DeadlineStatus& status) {
    switch (status.state) {
    case DeadlineState::Overdue: {
        static const QString overdue = QCoreApplication::translate("deadlines", "Termen depasit cu %1");
        return overdue.arg(DaysText(status.days));
    }
    case DeadlineState::DueSoon:
    case DeadlineState::Later: {
        static const QString today = QCoreApplication::translate("deadlines", "Termen astazi");
        static const QString ahead = QCoreApplication::translate("deadlines", "Termen peste %1");
        return status.days == 0 ? today : ahead.arg(DaysText(status.days));
    }
    case DeadlineState::None:
        break;
    }
    return {};
}

// On Monday 10 March 2025, without own days off, passed is Friday 7 and due is Thursday 13. A
// deadline of Saturday 8 is after passed, moves to Monday and is due today; one of Friday 14 is
// Later, 4 days ahead.
DeadlineLimits LimitsOn(const WorkCalendar& calendar, const QDate& today) {
    // Moving a deadline forward to a working day keeps the order of deadlines, so "passed" is
    // one bound on the stored date: every day after the last working day before today moves to
    // today or later.
    return {calendar.LastWorkingDayBefore(today), calendar.WorkingDaysAfter(today, 3)};
}

dbase::Query DeadlineQuery(const QDate& upTo) {
    dbase::Query q;
    q.NotEquals(regis::SOLUT, QStringLiteral("D"));
    dbase::Query resolution, answer;
    // The empty lower bound leaves the range open towards the past. The tick and the date are
    // tested in the same subquery, so a ticked resolution cannot pair with the date of an unticked
    // answer.
    resolution.Equals(regis::CUSCAD, QStringLiteral("D")).Range(regis::DATASCAD, QVariant(), upTo);
    answer.Equals(regis::CURASP, QStringLiteral("D")).Range(regis::DATARASP, QVariant(), upTo);
    q.AnyOf({resolution, answer});
    return q;
}

// The second search contains the first, because limits.due is not before limits.passed: 12 found
// up to due and 5 up to passed leave 7 due soon. A registration with one overdue and one near
// deadline is counted as overdue alone.
DeadlineCounts CountDeadlines(dbase::Table& table, const DeadlineLimits& limits) {
    DeadlineCounts counts;
    const std::vector<quint32> overdue = DeadlineQuery(limits.passed).Run(table);
    counts.overdue = qsizetype(overdue.size());
    // The due-soon ones are those up to the due limit that are not overdue.
    counts.dueSoon = qsizetype(DeadlineQuery(limits.due).Run(table).size()) - counts.overdue;
    if (!overdue.empty()) {
        const int field = table.FieldIndexOrThrow(regis::DINDATA);
        dbase::ColumnStore& store = table.Columns();
        // The column is brought up to date before its values are taken by record number.
        store.Sync({field});
        const std::vector<qint32>& dates = store.Column(field).dates;
        qint32 oldest = dbase::kBlankDate;
        for (quint32 r : overdue) {
            // Records beyond the end of the column and blank dates are passed over. kBlankDate in
            // oldest also stands for "none found yet", so the first real date is accepted whatever
            // its value.
            if (r < dates.size() && dates[r] != dbase::kBlankDate && (oldest == dbase::kBlankDate || dates[r] < oldest))
                oldest = dates[r];
        }
        // When no overdue registration has a date, oldestOverdue stays an invalid QDate.
        if (oldest != dbase::kBlankDate)
            counts.oldestOverdue = dates::FromDayNumber(oldest);
    }
    return counts;
}

} // namespace deadlines

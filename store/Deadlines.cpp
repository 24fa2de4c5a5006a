/*
 * Classifies the resolution and answer deadlines of registrations as overdue, due soon or later,
 * and counts them over a whole table. The days off come from a text list: EnsureHolidaysFile fills
 * it with computed legal holidays and LoadWorkCalendar then turns it into a WorkCalendar, so the
 * first has to run before the second for the holidays to be there. LimitsOn reduces the calendar
 * to two bounds on the stored date. The status of one row and the queries over the table compare
 * with these same bounds, which keeps the two in agreement.
 */
#include "store/Deadlines.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/SystemError.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

// Shared by reading and writing, so that a line EnsureHolidaysFile appends is one that ParseLines
// accepts.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

} // namespace

bool WorkCalendar::IsWorkingDay(const QDate& day) const {
    // An invalid date has dayOfWeek 0 and passes the weekday test. A calendar loaded from the list
    // holds valid dates only, so the searches below end at once on an invalid date instead of
    // stepping for ever.
    return day.dayOfWeek() <= 5 && !m_holidays.contains(day);
}

QDate WorkCalendar::NextWorkingDay(const QDate& day) const {
    QDate d = day;
    while (!IsWorkingDay(d))
        d = d.addDays(1);
    return d;
}

QDate WorkCalendar::WorkingDaysAfter(const QDate& day, int n) const {
    QDate d = day;
    // Each step leaves the current day before it searches, so the start itself is not counted:
    // without holidays, 3 working days after a Friday is Wednesday, and so it is after the
    // following Sunday. With n = 0 the day comes back unchanged, even a day off.
    for (int i = 0; i < n; ++i)
        d = NextWorkingDay(d.addDays(1));
    return d;
}

QDate WorkCalendar::LastWorkingDayBefore(const QDate& day) const {
    QDate d = day.addDays(-1);
    while (!IsWorkingDay(d))
        d = d.addDays(-1);
    return d;
}

QDate OrthodoxEaster(int year) {
    // Easter of the Julian calendar (Meeus), then moved by the difference between the calendars,
    // which for March to May of a year is year/100 - year/400 - 2 days.
    const int a = year % 4, b = year % 7, c = year % 19;
    // For 2024: a = 0, b = 1, c = 10, so d = 205 % 30 = 25 and e = 13 % 7 = 6. As d is at most 29,
    // the 34 keeps the left side of the second % positive.
    const int d = (19 * c + 15) % 30;
    const int e = (2 * a + 4 * b - d + 34) % 7;
    // The sum packs month and day: for 2024 it is 145, so 145 / 31 = 4 and 145 % 31 + 1 = 22, the
    // Julian 22 April. Adding 20 - 5 - 2 = 13 days gives 5 May 2024.
    const int month = (d + e + 114) / 31;
    const int day = (d + e + 114) % 31 + 1;
    return QDate(year, month, day).addDays(year / 100 - year / 400 - 2);
}

QList<QDate> LegalHolidays(int year) {
    const QDate easter = OrthodoxEaster(year);
    const QDate pentecost = easter.addDays(49);
    QList<QDate> days = {
        QDate(year, 1, 1),   QDate(year, 1, 2),
        QDate(year, 1, 6),   QDate(year, 1, 7), // New Year, Epiphany, St John
        QDate(year, 1, 24),                     // Union Day
        easter.addDays(-2),  easter,
        easter.addDays(1),                         // Good Friday, Easter
        QDate(year, 5, 1),   QDate(year, 6, 1),    // Labour Day, Children's Day
        pentecost,           pentecost.addDays(1), // Pentecost, Whit Monday
        QDate(year, 8, 15),  QDate(year, 11, 30),
        QDate(year, 12, 1),                       // Dormition, St Andrew, National Day
        QDate(year, 12, 25), QDate(year, 12, 26), // Christmas
    };
    // A movable feast can fall on a fixed one: in 2026 Easter is 12 April, so Whit Monday is 1
    // June, which is also Children's Day. std::unique drops only neighbours, hence the sort first.
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

QString HolidaysPath(const QString& dataFolder) {
    return filenames::Resolve(dataFolder, kHolidaysFileName);
}

namespace {

// The lines of the list as they are, without their line ends; none for a missing file.
QStringList ReadLines(const QString& path, bool* exists) {
    QFile file(path);
    *exists = file.exists();
    if (!*exists)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw sc::Error(QStringLiteral("Nu pot citi lista zilelor de sarbatoare %1: %2")
                            .arg(QDir::toNativeSeparators(path), sc::FileErrorText(file)));
    // Latin-1 maps each byte to one character and back, so the administrator's "#" lines survive
    // the rewrite in EnsureHolidaysFile whatever code page they were typed in.
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // The line end that closes the file leaves one empty piece after the split. Kept, it would put
    // a blank line before the dates appended later.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The dates of the lines; throws naming the first line that is not a date.
QList<QDate> ParseLines(const QString& path, const QStringList& lines) {
    QList<QDate> days;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Blank and "#" lines are skipped but still counted in i, so the number in the error is
        // the one a text editor shows.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QDate day = QDate::fromString(line, kDateFormat);
        if (!day.isValid())
            throw sc::Error(QStringLiteral("Lista zilelor de sarbatoare %1, linia %2: \"%3\" nu este o data "
                                           "de forma zz.ll.aaaa.")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(i + 1)
                                .arg(line));
        days.append(day);
    }
    return days;
}

} // namespace

void EnsureHolidaysFile(const QString& dataFolder, const QDate& today) {
    const QString path = HolidaysPath(dataFolder);
    bool exists = false;
    // Outside the try below on purpose of effect: a list that exists but cannot be read throws to
    // the caller, and only a line that does not parse ends quietly.
    QStringList lines = ReadLines(path, &exists);
    QList<QDate> days;
    try {
        days = ParseLines(path, lines);
    } catch (const sc::Error&) {
        return; // the administrator's list is left as it is; reading it reports the line
    }
    bool added = false;
    for (int year : {today.year(), today.year() + 1}) {
        // One date in the year is enough to leave that year alone, so a holiday the administrator
        // removed is not put back. New dates go at the end; the order of lines does not matter to
        // the reader.
        if (std::any_of(days.begin(), days.end(), [year](const QDate& d) { return d.year() == year; }))
            continue;
        for (const QDate& d : LegalHolidays(year))
            lines.append(d.toString(kDateFormat));
        added = true;
    }
    if (exists && !added)
        return;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLatin1() + "\r\n";
    // QSaveFile writes to a temporary file and replaces the list on commit, so a failure part way
    // leaves the old list whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw sc::Error(QStringLiteral("Nu pot scrie lista zilelor de sarbatoare %1: %2")
                            .arg(QDir::toNativeSeparators(path), sc::FileErrorText(file)));
}

WorkCalendar LoadWorkCalendar(const QString& dataFolder) {
    const QString path = HolidaysPath(dataFolder);
    bool exists = false;
    // A missing list gives no lines and thus a calendar where only Saturdays and Sundays are off.
    // Dates listed twice merge in the set.
    const QList<QDate> days = ParseLines(path, ReadLines(path, &exists));
    return WorkCalendar(QSet<QDate>(days.begin(), days.end()));
}

DeadlineStatus DeadlineStatusOf(const WorkCalendar& calendar, const QDate& today, bool ticked, const QDate& deadline,
                                bool solved) {
    return DeadlineStatusOf(calendar, LimitsOn(calendar, today), today, ticked, deadline, solved);
}

DeadlineStatus DeadlineStatusOf(const WorkCalendar& calendar, const DeadlineLimits& limits, const QDate& today,
                                bool ticked, const QDate& deadline, bool solved) {
    if (!ticked || solved || !deadline.isValid())
        return {};
    // Days are counted from the moved date, while the bounds apply to the stored one. A Saturday
    // deadline seen on Tuesday, no holidays about: passed is Monday, so it is overdue, and by 1
    // day, counted from Monday. The limits must come from the same calendar and day.
    const QDate moved = calendar.NextWorkingDay(deadline);
    if (deadline <= limits.passed)
        return {DeadlineState::Overdue, int(moved.daysTo(today))};
    return {deadline <= limits.due ? DeadlineState::DueSoon : DeadlineState::Later, int(today.daysTo(moved))};
}

DeadlineStatus WorstOf(const DeadlineStatus& a, const DeadlineStatus& b) {
    // State goes before days, because days runs backwards for overdue deadlines and forwards for
    // the rest: overdue by 1 day outranks due today.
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

QString DeadlineTip(const DeadlineStatus& status) {
    switch (status.state) {
    case DeadlineState::Overdue:
        return QStringLiteral("Termen depasit cu %1 zile").arg(status.days);
    case DeadlineState::DueSoon:
    case DeadlineState::Later:
        if (status.days == 0)
            return QStringLiteral("Termen astazi");
        return QStringLiteral("Termen peste %1 zile").arg(status.days);
    case DeadlineState::None:
        break;
    }
    return {};
}

DeadlineLimits LimitsOn(const WorkCalendar& calendar, const QDate& today) {
    // Moving a deadline forward to a working day keeps the order of deadlines, so "passed" is
    // one bound on the stored date: every day after the last working day before today moves to
    // today or later.
    return {calendar.LastWorkingDayBefore(today), calendar.WorkingDaysAfter(today, 3)};
}

dbase::Query DeadlineQuery(const QDate& upTo) {
    dbase::Query q;
    q.NotEquals(regis::SOLUT, QStringLiteral("D"));
    // Each tick is paired with its own date, so a ticked resolution with a late date does not
    // match through the answer's date.
    dbase::Query resolution, answer;
    resolution.Equals(regis::CUSCAD, QStringLiteral("D")).Range(regis::DATASCAD, QVariant(), upTo);
    answer.Equals(regis::CURASP, QStringLiteral("D")).Range(regis::DATARASP, QVariant(), upTo);
    q.AnyOf({resolution, answer});
    return q;
}

DeadlineCounts CountDeadlines(dbase::Table& table, const DeadlineLimits& limits) {
    DeadlineCounts counts;
    const std::vector<quint32> overdue = DeadlineQuery(limits.passed).Run(table);
    counts.overdue = qsizetype(overdue.size());
    // The due-soon ones are those up to the due limit that are not overdue.
    counts.dueSoon = qsizetype(DeadlineQuery(limits.due).Run(table).size()) - counts.overdue;
    if (!overdue.empty()) {
        const int field = table.FieldIndexOrThrow(regis::DINDATA);
        dbase::ColumnStore& store = table.Columns();
        store.Sync({field});
        const std::vector<qint32>& dates = store.Column(field).dates;
        // The blank date doubles as "none found yet", so the first row with a date replaces it. If
        // no overdue row has one, oldestOverdue stays a null date.
        qint32 oldest = dbase::kBlankDate;
        for (quint32 r : overdue) {
            if (r < dates.size() && dates[r] != dbase::kBlankDate && (oldest == dbase::kBlankDate || dates[r] < oldest))
                oldest = dates[r];
        }
        if (oldest != dbase::kBlankDate)
            counts.oldestOverdue = dates::FromDayNumber(oldest);
    }
    return counts;
}

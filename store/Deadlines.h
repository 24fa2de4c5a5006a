#pragma once

#include "platform/dbase/Query.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace dbase {
class Table;
}

// Working days: Monday to Friday, except Romania's legal holidays (worked out by the rule for any
// year) and the office's own days off (the holidays list of the data folder).
class WorkCalendar {
public:
    WorkCalendar() = default;
    explicit WorkCalendar(QSet<QDate> ownDaysOff, QString problem = {})
        : m_ownDaysOff(std::move(ownDaysOff)), m_problem(std::move(problem)) {}

    bool IsWorkingDay(const QDate& day) const;
    // The day itself when it is a working day, otherwise the next working day.
    QDate NextWorkingDay(const QDate& day) const;
    // The n-th working day after day (n >= 1).
    QDate WorkingDaysAfter(const QDate& day, int n) const;
    // The last working day strictly before day.
    QDate LastWorkingDayBefore(const QDate& day) const;
    const QSet<QDate>& OwnDaysOff() const { return m_ownDaysOff; }
    // Why the holidays list was not taken whole (a line that is not a date, a file that cannot
    // be read); empty when it was. The calendar then holds what could be read, legal holidays
    // always: every reader counts the same days and tells this text.
    const QString& Problem() const { return m_problem; }

private:
    QSet<QDate> m_ownDaysOff;
    QString m_problem;
};

namespace deadlines {

// Orthodox Easter Sunday of a year, in the Gregorian calendar.
QDate OrthodoxEaster(int year);
// The legal holidays of Romania in a year, in date order, each from the year the law made it one.
QList<QDate> LegalHolidays(int year);
bool IsLegalHoliday(const QDate& day);

// The holidays list in the data folder: the office's own days off, one date "dd.MM.yyyy" a line;
// blank lines and lines starting with "#" are ignored. Legal holidays need not be listed (older
// lists hold some; they count once).
inline const QString kHolidaysFileName = QStringLiteral("Sarbatori.txt");
QString HolidaysPath(const QString& dataFolder);
// The title under which the program's windows tell WorkCalendar::Problem().
QString HolidaysTitle();
// Makes the list, with a head that says what goes in it, when there is none. An existing path is
// left as it is, whatever it is. Throws sc::Error on a write failure.
void EnsureHolidaysFile(const QString& dataFolder);
// Reads the list with the settings file's checks and bounds. Never throws: a list that cannot be
// read, or a line that is not a date, leaves those days out and says so in Problem().
WorkCalendar LoadWorkCalendar(const QString& dataFolder);

} // namespace deadlines

// A deadline that falls on a day off moves to the next working day; it has passed once that day
// is over. It is due soon from today up to the third working day after today.
enum class DeadlineState { None, Overdue, DueSoon, Later };
struct DeadlineStatus {
    DeadlineState state = DeadlineState::None;
    int days = 0; // overdue: days since the (moved) deadline; otherwise days until it
};

namespace deadlines {

DeadlineStatus DeadlineStatusOf(const WorkCalendar& calendar, const QDate& today, bool ticked, const QDate& deadline,
                                bool solved);
// The worse of the two deadlines of a registration (resolution, answer).
DeadlineStatus WorstOf(const DeadlineStatus& a, const DeadlineStatus& b);
// "Termen depasit cu N zile", "Termen astazi", "Termen peste N zile" ("1 zi"); empty for None.
QString DeadlineTip(const DeadlineStatus& status);

} // namespace deadlines

// Stored deadlines on or before `passed` have passed on `today`; those after it and on or
// before `due` are due soon.
struct DeadlineLimits {
    QDate passed;
    QDate due;
};

namespace deadlines {

DeadlineLimits LimitsOn(const WorkCalendar& calendar, const QDate& today);
// The same with the limits of the day already worked out (LimitsOn), for many rows.
DeadlineStatus DeadlineStatusOf(const WorkCalendar& calendar, const DeadlineLimits& limits, const QDate& today,
                                bool ticked, const QDate& deadline, bool solved);

// Registrations not solved (SOLUT other than "D") with a ticked deadline on or before `upTo`.
dbase::Query DeadlineQuery(const QDate& upTo);

} // namespace deadlines

struct DeadlineCounts {
    qsizetype overdue = 0;
    qsizetype dueSoon = 0;
    QDate oldestOverdue; // the earliest registration date among the overdue ones
};

namespace deadlines {

DeadlineCounts CountDeadlines(dbase::Table& table, const DeadlineLimits& limits);

} // namespace deadlines

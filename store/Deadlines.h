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

// Working days: Monday to Friday, except the public holidays of a yearly list.
class WorkCalendar {
public:
    WorkCalendar() = default;
    explicit WorkCalendar(QSet<QDate> holidays) : m_holidays(std::move(holidays)) {}

    bool IsWorkingDay(const QDate& day) const;
    // The day itself when it is a working day, otherwise the next working day.
    QDate NextWorkingDay(const QDate& day) const;
    // The n-th working day after day (n >= 1).
    QDate WorkingDaysAfter(const QDate& day, int n) const;
    // The last working day strictly before day.
    QDate LastWorkingDayBefore(const QDate& day) const;
    const QSet<QDate>& Holidays() const { return m_holidays; }

private:
    QSet<QDate> m_holidays;
};

// Orthodox Easter Sunday of a year, in the Gregorian calendar.
QDate OrthodoxEaster(int year);
// The legal holidays of Romania in a year, in date order.
QList<QDate> LegalHolidays(int year);

// The holidays list in the data folder: one date "dd.MM.yyyy" a line; blank lines and lines
// starting with "#" are ignored.
inline const QString kHolidaysFileName = QStringLiteral("Sarbatori.txt");
QString HolidaysPath(const QString& dataFolder);
// Makes the list when missing and adds the legal holidays of this year and the next when the
// list has no date in that year, so that it never runs out. Throws sc::Error on a write failure.
void EnsureHolidaysFile(const QString& dataFolder, const QDate& today);
// Reads the list. Throws sc::Error naming the line that is not a date.
WorkCalendar LoadWorkCalendar(const QString& dataFolder);

// A deadline that falls on a day off moves to the next working day; it has passed once that day
// is over. It is due soon from today up to the third working day after today.
enum class DeadlineState { None, Overdue, DueSoon, Later };
struct DeadlineStatus {
    DeadlineState state = DeadlineState::None;
    int days = 0; // overdue: days since the (moved) deadline; otherwise days until it
};
DeadlineStatus DeadlineStatusOf(const WorkCalendar& calendar, const QDate& today, bool ticked, const QDate& deadline,
                                bool solved);
// The worse of the two deadlines of a registration (resolution, answer).
DeadlineStatus WorstOf(const DeadlineStatus& a, const DeadlineStatus& b);
// "Termen depasit cu N zile", "Termen astazi", "Termen peste N zile"; empty for None.
QString DeadlineTip(const DeadlineStatus& status);

// Stored deadlines on or before `passed` have passed on `today`; those after it and on or
// before `due` are due soon.
struct DeadlineLimits {
    QDate passed;
    QDate due;
};
DeadlineLimits LimitsOn(const WorkCalendar& calendar, const QDate& today);
// The same with the limits of the day already worked out (LimitsOn), for many rows.
DeadlineStatus DeadlineStatusOf(const WorkCalendar& calendar, const DeadlineLimits& limits, const QDate& today,
                                bool ticked, const QDate& deadline, bool solved);

// Registrations not solved (SOLUT other than "D") with a ticked deadline on or before `upTo`.
dbase::Query DeadlineQuery(const QDate& upTo);

struct DeadlineCounts {
    qsizetype overdue = 0;
    qsizetype dueSoon = 0;
    QDate oldestOverdue; // the earliest registration date among the overdue ones
};
DeadlineCounts CountDeadlines(dbase::Table& table, const DeadlineLimits& limits);

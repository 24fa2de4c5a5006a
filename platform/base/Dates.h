#pragma once

#include <QDate>
#include <QString>

// Dates as the program writes them: "dd.MM.yyyy" text, and day numbers counted from
// 30 December 1899 (15 December 2026 is day 46371).
namespace dates {

qint64 DayNumber(const QDate& date);
QDate FromDayNumber(qint64 day);
QString Format(const QDate& date); // "dd.MM.yyyy"; empty for an invalid date
QDate Parse(const QString& text);  // invalid when the text is not dd.MM.yyyy

} // namespace dates

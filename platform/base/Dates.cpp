/*
 * Converts dates to text and to day counts from one epoch, so 1 January 1900 is day 2 and dates
 * before the epoch are negative.
 */
#include "platform/base/Dates.h"

namespace dates {

namespace {
const QDate kEpoch(1899, 12, 30);
}

qint64 DayNumber(const QDate& date) {
    return kEpoch.daysTo(date);
}

QDate FromDayNumber(qint64 day) {
    return kEpoch.addDays(day);
}

QString Format(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate Parse(const QString& text) {
    return QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
}

} // namespace dates

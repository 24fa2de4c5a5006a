#pragma once

#include <QString>

namespace backupserver {

// A line of the response that the program shows in its message dialog.
inline QString Msg(const QString& text) {
    return QStringLiteral("/MSG_DLG ") + text;
}

// A wait as a person is told it: whole minutes, rounded up, at least one.
inline qint64 WaitMinutes(qint64 ms) {
    return qMax<qint64>(1, (ms + 59999) / 60000);
}

} // namespace backupserver

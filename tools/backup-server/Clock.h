#pragma once

#include <QDate>
#include <QDateTime>

// The service's time: the system's in production; tests give their own, so that the windows of
// the limits pass without waiting.
namespace backupserver {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the epoch.
    virtual qint64 NowMs() const { return QDateTime::currentMSecsSinceEpoch(); }
    QDate Today() const { return QDateTime::fromMSecsSinceEpoch(NowMs()).date(); }
};

} // namespace backupserver

#pragma once

#include <QObject>

namespace tooltip {

inline constexpr int kToolTipDurationMs = 5000;

} // namespace tooltip

// Every widget gets the run's tooltip duration before it is first shown, unless it set its own.
class ToolTipDuration : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/*
 * Acts at the Polish event, where a duration below zero still means unset, and returns false so
 * events reach their widgets.
 */
#include "core/ToolTipDuration.h"

#include <QEvent>
#include <QWidget>

bool ToolTipDuration::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTipDuration() < 0)
            widget->setToolTipDuration(tooltip::kToolTipDurationMs);
    }
    return false;
}

#pragma once

#include "core/ToolTipDuration.h"

class QApplication;

namespace display {

// Display settings of the whole run: "." as decimal separator whatever the system's regional
// settings, white tooltips that stay 5000 ms, Qt's standard dialogs and the menus of text boxes
// in the run's language (Romanian unless a translation was chosen), the calendars of date pickers
// in Romanian.
void ApplyDisplaySettings(QApplication& app);

} // namespace display

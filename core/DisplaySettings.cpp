#include "core/DisplaySettings.h"

#include "core/RomanianWidgets.h"
#include "core/Translators.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QToolTip>

namespace display {

void ApplyDisplaySettings(QApplication& app) {
    // Numbers in text use "." whatever the station's regional settings; dates are written
    // dd.MM.yyyy by the date helpers of the base layer.
    QLocale::setDefault(QLocale::c());

    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, Qt::white);
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);
    app.installEventFilter(new ToolTipDuration(&app));
    app.installEventFilter(new RomanianWidgets(&app));

    // Qt's own dialogs (file dialogs, the folder browser, their notices) speak the program's
    // language; the translators the program entry installed stay.
    translations::Ensure(app);
}

} // namespace display

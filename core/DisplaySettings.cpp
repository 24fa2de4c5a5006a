#include "core/DisplaySettings.h"

#include "core/RomanianQtTexts.h"
#include "core/RomanianWidgets.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QToolTip>
#include <QTranslator>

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
    // language.
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Qt's own file wins where the system has one; the built-in texts fill what it lacks (the
    // translator installed last is asked first).
    QCoreApplication::installTranslator(new RomanianQtTexts(&app));
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Romanian, QLocale::Romania), QStringLiteral("qtbase"), QStringLiteral("_"),
                         translations))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace display

#include "core/RomanianWidgets.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>

QString RomanianFileTypes::type(const QFileInfo& info) const {
    // Asked for every row of the dialog's listing: translated once.
    //: The type of a drive in a file dialog.
    static const QString drive = tr("Unitate");
    //: The type of a folder in a file dialog.
    static const QString folder = tr("Director");
    //: The type of a file without an extension in a file dialog.
    static const QString file = tr("Fisier");
    //: The type of a file in a file dialog; %1 is its extension in capitals.
    static const QString fileOfType = tr("Fisier %1");
    if (info.isRoot())
        return drive;
    if (info.isDir())
        return folder;
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? file : fileOfType.arg(suffix.toUpper());
}

bool RomanianWidgets::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish || !watched->isWidgetType())
        return false;
    if (auto* calendar = qobject_cast<QCalendarWidget*>(watched)) {
        calendar->setLocale(QLocale(QLocale::Romanian, QLocale::Romania));
        calendar->setFirstDayOfWeek(Qt::Monday);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
        static RomanianFileTypes types;
        if (dialog->iconProvider() != &types)
            dialog->setIconProvider(&types);
    }
    return false;
}

#include "core/RomanianWidgets.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>

QString RomanianFileTypes::type(const QFileInfo& info) const {
    if (info.isRoot())
        return QStringLiteral("Unitate");
    if (info.isDir())
        return QStringLiteral("Director");
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("Fisier") : QStringLiteral("Fisier ") + suffix.toUpper();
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

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// The statistics window's charts saved to files: every page's charts, not only the one shown.
namespace statcharts {

// The PNG file of page n (0-based) for the name the person chose: "grafic.png" gives
// "grafic-1.png", "grafic-2.png", ...; a name without ".png" gets it.
QString PngName(const QString& chosen, int page);
// One PNG per area, each at the area's size; each file is written whole or not at all.
void SavePngs(const QList<QWidget*>& areas, const QString& chosen);
// One A4 landscape page per area, headed by its title, the area scaled to fit; written whole or
// not at all.
void SavePdf(const QList<QWidget*>& areas, const QStringList& titles, const QString& path);

} // namespace statcharts

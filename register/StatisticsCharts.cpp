/*
 * Writes chart widgets to disk, either as one PNG per widget or as one PDF with a page for each.
 * Both ways go through QSaveFile, which replaces the target only on commit, so an error thrown
 * earlier leaves an existing file as it was. PNG pages are committed one by one: when a later page
 * fails, the earlier files remain. SavePngs takes pixels, whereas SavePdf lets the widgets paint
 * themselves onto the page.
 */
#include "register/StatisticsCharts.h"

#include "platform/base/Error.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QWidget>

namespace statcharts {

namespace {

QString Failure(const QString& path, const QString& reason) {
    return QCoreApplication::translate("TStatistici", "Graficul nu a putut fi salvat in \"%1\": %2").arg(path, reason);
}

} // namespace

QString PngName(const QString& chosen, int page) {
    QString base = chosen;
    // Only a ".png" ending is dropped, in any case; other dots stay: "raport.v2" gives
    // "raport.v2-1.png" for page 0.
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        base.chop(4);
    return QStringLiteral("%1-%2.png").arg(base, QString::number(page + 1));
}

void SavePngs(const QList<QWidget*>& areas, const QString& chosen) {
    for (int p = 0; p < areas.size(); ++p) {
        const QString path = PngName(chosen, p);
        // A page not shown yet is laid out before it is drawn.
        const QImage image = areas[p]->grab().toImage();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw sc::Error(Failure(path, sc::FileErrorText(file)));
        if (!image.save(&file, "PNG"))
            throw sc::Error(Failure(path, sc::FileErrorText(file)));
        // Buffered data and the final rename can still fail here, so the result must be checked
        // even after a good save.
        if (!file.commit())
            throw sc::Error(Failure(path, sc::FileErrorText(file)));
    }
}

void SavePdf(const QList<QWidget*>& areas, const QStringList& titles, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw sc::Error(Failure(path, sc::FileErrorText(file)));
    {
        // The inner block destroys the painter and the writer before the commit: the end of the
        // PDF is written only when painting ends.
        QPdfWriter pdf(&file);
        pdf.setTitle(QCoreApplication::translate("TStatistici", "Statistici"));
        pdf.setCreator(QStringLiteral("Scriptorelia"));
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                      QPageLayout::Millimeter));
        QPainter painter(&pdf);
        // The painter's constructor cannot report a failure to begin, so it is asked here.
        if (!painter.isActive())
            throw sc::Error(Failure(path, sc::FileErrorText(file)));
        for (int p = 0; p < areas.size(); ++p) {
            // The writer starts with its first page open; a new page before it would leave a blank
            // one.
            if (p > 0)
                pdf.newPage();
            const QRect page = painter.viewport();
            QFont font = painter.font();
            font.setPointSizeF(14);
            font.setBold(true);
            painter.setFont(font);
            // Two line heights: the title and an equal gap below it.
            const int head = painter.fontMetrics().height() * 2;
            painter.drawText(QRect(0, 0, page.width(), head), Qt::AlignLeft | Qt::AlignTop, titles.value(p));
            // The area drawn as the window shows it, scaled to the rest of the page; the charts
            // stay lines and text.
            QWidget* area = areas[p];
            area->ensurePolished();
            // The size is used as it stands, so the area must have been laid out by now;
            // GrafButClick shows every tab beforehand.
            const QSize size = area->size();
            // The smaller ratio keeps the whole area on the page: 700 x 600 in a room of 3150 x
            // 2100 gives 4.5 and 3.5, so 3.5 is used.
            const double scale =
                std::min(double(page.width()) / size.width(), double(page.height() - head) / size.height());
            painter.save();
            painter.translate(0, head);
            painter.scale(scale, scale);
            // DrawChildren alone leaves out the area's own window background.
            area->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.restore();
        }
    }
    if (!file.commit())
        throw sc::Error(Failure(path, sc::FileErrorText(file)));
}

} // namespace statcharts

#include "register/RegisterGrid.h"

#include "register/RegisterModel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

BandHeader::BandHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("SMDBGrid3Titles"));
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
    setMinimumSectionSize(16);
}

QSize BandHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(kBandHeight + kTitleHeight);
    return s;
}

QRect BandHeader::BandRect(int band) const {
    if (!model())
        return {};
    int left = INT_MAX;
    int right = INT_MIN;
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i) || model()->headerData(i, Qt::Horizontal, RegisterModel::BandRole).toInt() != band)
            continue;
        const int x = sectionViewportPosition(i);
        left = std::min(left, x);
        right = std::max(right, x + sectionSize(i));
    }
    if (left > right)
        return {};
    return QRect(left, 0, right - left, kBandHeight);
}

void BandHeader::PaintCell(QPainter* painter, const QRect& rect, const QString& text, int sortState) const {
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.state |= QStyle::State_Enabled | QStyle::State_Raised;
    opt.text.clear();
    opt.sortIndicator = QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    QRect textRect = rect.adjusted(2, 1, -2, -1);
    if (sortState != RegisterModel::NoSort) {
        // A small triangle at the right: up for ascending, down for descending.
        constexpr int kMark = 7;
        const QRect mark(rect.right() - kMark - 2, rect.center().y() - kMark / 2, kMark, kMark / 2 + 1);
        QPolygon tri;
        if (sortState == RegisterModel::Ascending)
            tri << QPoint(mark.left(), mark.bottom()) << QPoint(mark.right(), mark.bottom())
                << QPoint(mark.center().x(), mark.top());
        else
            tri << QPoint(mark.left(), mark.top()) << QPoint(mark.right(), mark.top())
                << QPoint(mark.center().x(), mark.bottom());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0x60, 0x60, 0x60));
        painter->drawPolygon(tri);
        painter->restore();
        textRect.setRight(mark.left() - 1);
    }
    painter->save();
    QFont f = font();
    f.setBold(true);
    painter->setFont(f);
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text);
    painter->restore();
}

void BandHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid() || !model())
        return;
    const int band = model()->headerData(logicalIndex, Qt::Horizontal, RegisterModel::BandRole).toInt();
    const QString title = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    const int sortState = model()->headerData(logicalIndex, Qt::Horizontal, RegisterModel::SortStateRole).toInt();
    if (band < 0) {
        PaintCell(painter, rect, title, sortState);
        return;
    }
    const QRect bandRect = BandRect(band);
    painter->save();
    // Each column paints its own slice of the band cell, so that together they draw one cell
    // with its caption centred over the band.
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), kBandHeight));
    PaintCell(painter, QRect(bandRect.left(), rect.top(), bandRect.width(), kBandHeight),
              RegisterModel::BandTitle(band), RegisterModel::NoSort);
    painter->restore();
    PaintCell(painter, QRect(rect.left(), rect.top() + kBandHeight, rect.width(), rect.height() - kBandHeight), title,
              sortState);
}

void ScanMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool marked = opt.text == QLatin1String("G");
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (!marked)
        return;
    // A paper clip, about 6 by 13 pixels, centred in the cell.
    const QPointF c = QRectF(option.rect).center();
    const qreal w = 6;
    const qreal h = 13;
    const qreal x0 = c.x() - w / 2;
    const qreal y0 = c.y() - h / 2;
    QPainterPath clip;
    clip.moveTo(x0 + w * 0.75, y0 + h * 0.35);
    clip.lineTo(x0 + w * 0.75, y0 + h * 0.80);
    clip.arcTo(QRectF(x0 + w * 0.25, y0 + h * 0.70, w * 0.5, h * 0.2), 0, -180);
    clip.lineTo(x0 + w * 0.25, y0 + h * 0.15);
    clip.arcTo(QRectF(x0 + w * 0.25, y0, w * 0.75, h * 0.25), 180, -180);
    clip.lineTo(x0 + w, y0 + h * 0.85);
    clip.arcTo(QRectF(x0, y0 + h * 0.70, w, h * 0.30), 0, -180);
    clip.lineTo(x0, y0 + h * 0.25);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::black, 1.2));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(clip);
    painter->restore();
}

/*
 * Draws and navigates a table of equal-height rows by arithmetic on the vertical scroll bar, whose
 * value is the index of the top row. Column positions, widths and visibility all come from the
 * header, which sits in the viewport's top margin. A change of model, header, row height or
 * section size goes through updateGeometries, which places the header and then resets the scroll
 * ranges that hit testing, scrolling and painting rely on. The header class paints grouped titles
 * and sort marks from the model's header roles, and the delegate replaces a cell's letter with a
 * drawn mark.
 */
#include "register/RegisterGrid.h"

#include "register/RegisterModel.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionHeader>

#include <algorithm>
#include <cmath>

// A plain header is installed at once because setModel, scrolling and painting use m_header
// without checking it for null.
RegisterGridView::RegisterGridView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setHorizontalScrollMode(ScrollPerPixel);
    setHorizontalHeader(new QHeaderView(Qt::Horizontal, this));
}

// The previous header is deleted, so pointers to it obtained from horizontalHeader become invalid;
// its connections go with it. Passing null or the header already in use changes nothing.
void RegisterGridView::setHorizontalHeader(QHeaderView* header) {
    if (!header || header == m_header)
        return;
    delete m_header;
    m_header = header;
    m_header->setParent(this);
    if (model())
        m_header->setModel(model());
    // A new column width alters the total length and so the horizontal range, and it shifts the
    // columns to its right, hence both the layout and the repaint.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionCountChanged, this, [this] { updateGeometries(); });
    connect(m_header, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
    m_header->show();
    updateGeometries();
}

// At least one pixel, because VisibleRows, indexAt and painting divide by the height.
void RegisterGridView::SetRowHeight(int height) {
    m_rowHeight = std::max(1, height);
    updateGeometries();
    viewport()->update();
}

// The base class takes the model first, so that RowCount already reads the new one when the ranges
// are computed.
void RegisterGridView::setModel(QAbstractItemModel* model) {
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    updateGeometries();
}

int RegisterGridView::RowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int RegisterGridView::FirstVisibleRow() const {
    return verticalScrollBar()->value();
}

// Counts whole rows only: a viewport 100 pixels high with rows of 17 gives 5, although a sixth is
// partly shown. The minimum of 1 keeps the page step usable in a viewport lower than one row.
int RegisterGridView::VisibleRows() const {
    return std::max(1, viewport()->height() / m_rowHeight);
}

// The largest value puts the last row fully in view: with 1000 rows and 5 visible the range is 0
// to 995, and at 995 the rows 995 to 999 are shown. Horizontally the unit is the pixel, so columns
// 1000 wide in a viewport of 800 give 0 to 200.
void RegisterGridView::UpdateScrollRanges() {
    const int visible = VisibleRows();
    verticalScrollBar()->setRange(0, std::max(0, RowCount() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - width));
    horizontalScrollBar()->setPageStep(std::max(1, width));
    horizontalScrollBar()->setSingleStep(20);
}

// Setting the margins and moving the header can resize the viewport or make the header signal, and
// either leads back here; the busy flag cuts that recursion short.
void RegisterGridView::updateGeometries() {
    static thread_local bool busy = false;
    if (busy || !m_header)
        return;
    busy = true;
    const int height = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    setViewportMargins(0, height, 0, 0);
    // Read after the margins are set, since they move the viewport down. The header then fills the
    // strip just above it and has the same width, so header and viewport x coordinates agree.
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - height, area.width(), height);
    UpdateScrollRanges();
    m_header->setOffset(horizontalScrollBar()->value());
    busy = false;
    QAbstractItemView::updateGeometries();
}

int RegisterGridView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

// The base class expects pixels, so the row number is converted: top row 100 with rows of 17 gives
// 1700.
int RegisterGridView::verticalOffset() const {
    return verticalScrollBar()->value() * m_rowHeight;
}

// The deltas are ignored because the vertical one counts rows, not pixels. Everything is repainted
// from the current scroll bar values, and the header is shifted to stay above its columns.
void RegisterGridView::scrollContentsBy(int, int) {
    m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

// Rows outside the viewport still get a rectangle: with top row 5 and height 17, row 3 lies at y =
// -34. Only an invalid index, another model's index or a hidden column gives an empty one.
QRect RegisterGridView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || m_header->isSectionHidden(index.column()))
        return {};
    return QRect(m_header->sectionViewportPosition(index.column()), (index.row() - FirstVisibleRow()) * m_rowHeight,
                 m_header->sectionSize(index.column()), m_rowHeight);
}

QModelIndex RegisterGridView::indexAt(const QPoint& point) const {
    // Tested before the division, which rounds toward zero and would turn y = -5 into the top row.
    if (point.y() < 0)
        return {};
    const int row = FirstVisibleRow() + point.y() / m_rowHeight;
    const int column = m_header->logicalIndexAt(point.x());
    if (row >= RowCount() || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

void RegisterGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model())
        return;
    // The ranges may lag behind a reset whose layout is still pending.
    UpdateScrollRanges();
    const int row = index.row();
    const int first = FirstVisibleRow();
    const int visible = VisibleRows();
    int top = first;
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - visible + 1;
        break;
    case PositionAtCenter:
        top = row - visible / 2;
        break;
    // Scrolls by the least amount: with rows 10 to 14 in view, row 15 gives top 11, row 8 gives
    // top 8, and row 12 leaves the view alone.
    case EnsureVisible:
        if (row < first)
            top = row;
        else if (row >= first + visible)
            top = row - visible + 1;
        break;
    }
    // The computed top may lie outside the range, for example -9 when row 1 is centred among 20
    // visible rows; the scroll bar limits it.
    verticalScrollBar()->setValue(top);
    if (!m_header->isSectionHidden(index.column())) {
        const int x = m_header->sectionPosition(index.column());
        const int w = m_header->sectionSize(index.column());
        const int left = horizontalScrollBar()->value();
        const int width = viewport()->width();
        if (x < left)
            horizontalScrollBar()->setValue(x);
        else if (x + w > left + width)
            horizontalScrollBar()->setValue(std::min(x, x + w - width));
    }
}

QModelIndex RegisterGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = RowCount();
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    if (rows == 0 || columns == 0)
        return {};
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : 0;
    // Columns are walked in their visual order, as they appear on screen, and turned back into a
    // logical index at the end.
    int visual = current.isValid() ? m_header->visualIndex(current.column()) : 0;
    auto step = [&](int by) {
        // The next shown column that way, staying put at either end.
        for (int v = visual + by; v >= 0 && v < columns; v += by) {
            if (!m_header->isSectionHidden(m_header->logicalIndex(v))) {
                visual = v;
                return;
            }
        }
    };
    // One row less than a full page, so that a row of the old page stays in view: 20 visible rows
    // move by 19.
    const int page = std::max(1, VisibleRows() - 1);
    switch (action) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    // Without Ctrl the row stays and the column changes. Starting one place before the first
    // column lets step find the first shown one; MoveEnd does the same from one past the last.
    case MoveHome:
        if (modifiers & Qt::ControlModifier)
            row = 0;
        else
            visual = -1, step(1);
        break;
    case MoveEnd:
        if (modifiers & Qt::ControlModifier)
            row = rows - 1;
        else
            visual = columns, step(-1);
        break;
    // Previous and Next stop at the row's ends and do not go on to the neighbouring row.
    case MoveLeft:
    case MovePrevious:
        step(-1);
        break;
    case MoveRight:
    case MoveNext:
        step(1);
        break;
    }
    // Absorbs moves past either end, such as a page down near the last row. The column is limited
    // too, because visual is still -1 or columns when step found no shown column.
    row = std::clamp(row, 0, rows - 1);
    const int column = m_header->logicalIndex(std::clamp(visual, 0, columns - 1));
    return model()->index(row, column < 0 ? 0 : column, rootIndex());
}

// Only the vertical extent of the rectangle matters: the selection runs from column 0 to the last,
// so whole rows are selected wherever the mouse was.
void RegisterGridView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const int rows = RowCount();
    const int columns = model() ? model()->columnCount(rootIndex()) : 0;
    if (rows == 0 || columns == 0 || !selectionModel())
        return;
    const QRect r = rect.normalized();
    // Rounds down rather than toward zero, so that a drag above the viewport reaches the row
    // above: y = -5 with height 17 gives -1, where integer division would give 0.
    auto rowAt = [&](int y) {
        return std::clamp(FirstVisibleRow() + int(std::floor(double(y) / m_rowHeight)), 0, rows - 1);
    };
    const QItemSelection selection(model()->index(rowAt(r.top()), 0, rootIndex()),
                                   model()->index(rowAt(r.bottom()), columns - 1, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion RegisterGridView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect shown = viewport()->rect();
    const int first = FirstVisibleRow();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.model() != model())
            continue;
        // Start values that no shown column leaves in place; if left still exceeds right, every
        // column of the range is hidden and there is nothing to add.
        int left = INT_MAX;
        int right = INT_MIN;
        for (int c = range.left(); c <= range.right(); ++c) {
            if (m_header->isSectionHidden(c))
                continue;
            const int x = m_header->sectionViewportPosition(c);
            left = std::min(left, x);
            right = std::max(right, x + m_header->sectionSize(c));
        }
        if (left > right)
            continue;
        // Computed in 64 bits because a row count times the row height may exceed an int. Both
        // edges are then limited to just outside the viewport before narrowing: 340 pixels high,
        // they fall within -1 and 340, and the final intersection trims the excess.
        const qint64 top = qint64(range.top() - first) * m_rowHeight;
        const qint64 bottom = qint64(range.bottom() - first + 1) * m_rowHeight;
        const QRect r(
            left, int(std::clamp<qint64>(top, -1, shown.bottom() + 1)), right - left,
            int(std::clamp<qint64>(bottom, -1, shown.bottom() + 1) - std::clamp<qint64>(top, -1, shown.bottom() + 1)));
        region += r.intersected(shown);
    }
    return region;
}

void RegisterGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int rows = RowCount();
    if (rows == 0 || !model())
        return;
    const QRect area = event->rect();
    const int first = FirstVisibleRow();
    // Only rows touched by the exposed area are drawn, so the cost does not depend on the row
    // count. With rows of 17, an area from y 34 to 50 covers just the third row in view.
    const int fromRow = first + std::max(0, area.top()) / m_rowHeight;
    const int toRow = std::min(rows - 1, first + std::max(0, area.bottom()) / m_rowHeight);
    const int columns = m_header->count();
    int fromVisual = m_header->visualIndexAt(area.left());
    int toVisual = m_header->visualIndexAt(area.right());
    // The header answers -1 where no section lies, as to the right of the last column. The column
    // range is then widened to that end.
    if (fromVisual < 0)
        fromVisual = 0;
    if (toVisual < 0)
        toVisual = columns - 1;

    QStyleOptionViewItem base;
    initViewItemOption(&base);
    // The style hint returns the colour as a signed int; the cast to uint restores the ARGB bits,
    // whose top bit is set for an opaque colour.
    const QColor gridColor = QColor::fromRgba(uint(style()->styleHint(QStyle::SH_Table_GridLineColor, &base, this)));
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus();
    const QItemSelectionModel* selection = selectionModel();
    for (int row = fromRow; row <= toRow; ++row) {
        const int y = (row - first) * m_rowHeight;
        for (int v = fromVisual; v <= toVisual; ++v) {
            const int column = m_header->logicalIndex(v);
            if (column < 0 || m_header->isSectionHidden(column))
                continue;
            // The model may set the text elision per column through its header data; a column
            // without a value keeps the view's own mode.
            const QVariant elide = model()->headerData(column, Qt::Horizontal, RegisterModel::ElideRole);
            const int x = m_header->sectionViewportPosition(column);
            const int w = m_header->sectionSize(column);
            const QModelIndex index = model()->index(row, column, rootIndex());
            QStyleOptionViewItem option = base;
            if (elide.isValid())
                option.textElideMode = Qt::TextElideMode(elide.toInt());
            // One pixel at the right and bottom for the grid lines.
            option.rect = QRect(x, y, w - 1, m_rowHeight - 1);
            if (selection && selection->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            // Goes by the row's number in the model, not its place on screen, so stripes travel
            // with their rows while scrolling.
            if (alternatingRowColors() && (row & 1))
                option.features |= QStyleOptionViewItem::Alternate;
            // The row background comes first, then the cell, then the lines. A column at x 100 and
            // 80 wide has its content in pixels 100 to 178 and its line at 179.
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            itemDelegateForIndex(index)->paint(&painter, option, index);
            painter.setPen(gridColor);
            painter.drawLine(x + w - 1, y, x + w - 1, y + m_rowHeight - 1);
            painter.drawLine(x, y + m_rowHeight - 1, x + w - 1, y + m_rowHeight - 1);
        }
    }
}

// Sections must not be movable because a band is drawn from its leftmost to its rightmost column;
// a column dragged away would stretch the caption over others. The built-in sort indicator is off
// since PaintCell draws a mark for each sorted column.
BandHeader::BandHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("SMDBGrid3Titles"));
    setSectionsClickable(true);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
    setMinimumSectionSize(16);
}

// The height is fixed at 18 + 26 = 44 pixels whatever the titles say; the grid's updateGeometries
// reads it to size the top margin.
QSize BandHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(kBandHeight + kTitleHeight);
    return s;
}

// Takes the outer bounds of the band's shown columns: columns at x 50, width 60, and x 110, width
// 40, give a rectangle 100 wide from 50. The columns of a band must therefore be neighbours, or
// the caption also covers those in between.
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

// The style draws only the empty raised section; text and its sort indicator are cleared, because
// both are drawn here by hand.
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
        // For a cell whose right edge is 99 the mark covers x 90 to 96 and is 7 / 2 + 1 = 4 pixels
        // high. The text area is then cut back to end at 89, so a long title wraps instead of
        // running under the mark.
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
    // A column outside the bands must report a negative number: a missing value converts to 0 and
    // would be taken as band 0.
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
    // The full band cell is painted for each of its columns and clipped to that column. With a
    // band from x 50 to 149, the column at 110 shows only 110 to 149 of it. No sort state is
    // passed, so the mark appears only beside the column's own title.
    PaintCell(painter, QRect(bandRect.left(), rect.top(), bandRect.width(), kBandHeight),
              RegisterModel::BandTitle(band), RegisterModel::NoSort);
    painter->restore();
    PaintCell(painter, QRect(rect.left(), rect.top() + kBandHeight, rect.width(), rect.height() - kBandHeight), title,
              sortState);
}

// The letter is read from the prepared option and then cleared, so the style still draws the
// background, selection and focus but not the text. Cells with other values stay blank.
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
    // One continuous wire from the inner end: down, round the small lower bend, up, over the top,
    // down the right side, round the wide lower bend and up the left. The -180 sweeps run
    // clockwise, and arcTo joins each arc to the line before it.
    clip.moveTo(x0 + w * 0.75, y0 + h * 0.35);
    clip.lineTo(x0 + w * 0.75, y0 + h * 0.80);
    clip.arcTo(QRectF(x0 + w * 0.25, y0 + h * 0.70, w * 0.5, h * 0.2), 0, -180);
    clip.lineTo(x0 + w * 0.25, y0 + h * 0.15);
    clip.arcTo(QRectF(x0 + w * 0.25, y0, w * 0.75, h * 0.25), 180, -180);
    clip.lineTo(x0 + w, y0 + h * 0.85);
    clip.arcTo(QRectF(x0, y0 + h * 0.70, w, h * 0.30), 0, -180);
    clip.lineTo(x0, y0 + h * 0.25);
    // The painter is shared with the cells drawn after this one, so the pen, brush and
    // antialiasing must be put back.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::black, 1.2));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(clip);
    painter->restore();
}

// The register browser's grid: a view of fixed-height rows that keeps nothing per row (a result
// set can hold a million registrations), the title row with its bands and per-column sort marks,
// and the attachment mark of the "Scan" column.
#pragma once

#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyledItemDelegate>

// Rows of one height under a title row; whole rows are selected. Rows are laid out by
// arithmetic, so the view's memory does not grow with the number of rows. The vertical scroll
// bar counts rows, the horizontal one pixels.
class RegisterGridView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit RegisterGridView(QWidget* parent = nullptr);

    QHeaderView* horizontalHeader() const { return m_header; }
    // The title row; the view takes it over.
    void setHorizontalHeader(QHeaderView* header);
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int height);
    // The row at the top of the viewport, and how many rows fit in it.
    int FirstVisibleRow() const;
    int VisibleRows() const;

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int RowCount() const;
    void UpdateScrollRanges();

    QHeaderView* m_header = nullptr;
    int m_rowHeight = 17;
};

// Titles centred, bold and word-wrapped. A column that belongs to a band has its title in the
// lower part and the band's caption, one cell over all its columns, above it; a column without a
// band has its title over the whole height. Each column shows its own sort state.
class BandHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 18;
    static constexpr int kTitleHeight = 26;

    explicit BandHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The rectangle of a band across its columns, in viewport coordinates; empty when hidden.
    QRect BandRect(int band) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void PaintCell(QPainter* painter, const QRect& rect, const QString& text, int sortState) const;
};

// Draws a paper-clip mark in the cells whose value is "G".
class ScanMarkDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The grid is not repainted while its result set is closed and reopened or walked; it is again
// on every way out.
class UpdatesOff {
public:
    explicit UpdatesOff(QWidget* w) : m_widget(w), m_was(w->updatesEnabled()) { w->setUpdatesEnabled(false); }
    ~UpdatesOff() { m_widget->setUpdatesEnabled(m_was); }
    UpdatesOff(const UpdatesOff&) = delete;
    UpdatesOff& operator=(const UpdatesOff&) = delete;

private:
    QWidget* m_widget;
    bool m_was;
};

// Pieces of the register browser's grid: the title row with its bands and per-column sort marks,
// and the attachment mark of the "Scan" column.
#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>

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

#pragma once

#include <QColor>
#include <QWidget>

// A panel filled with a gradient drawn in a fixed number of colour bands.
class GradientPanel : public QWidget {
    Q_OBJECT
public:
    enum class Direction {
        RightToLeft,   // the start colour at the right edge, the end colour at the left
        CentreToEdges, // the start colour on the horizontal centre line, the end colour at top and bottom
    };

    GradientPanel(Direction direction, int steps, QWidget* parent = nullptr);

    void SetColors(const QColor& start, const QColor& end);
    QColor StartColor() const { return m_start; }
    QColor EndColor() const { return m_end; }
    int Steps() const { return m_steps; }
    Direction GetDirection() const { return m_direction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor Band(int index) const;

    Direction m_direction;
    int m_steps;
    QColor m_start = Qt::white;
    QColor m_end = Qt::black;
};

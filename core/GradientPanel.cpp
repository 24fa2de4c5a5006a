/*
 * Paints a widget in solid bands interpolated between two colours; setting the colours only
 * schedules a repaint, which computes each band again.
 */
#include "core/GradientPanel.h"

#include <QPainter>

GradientPanel::GradientPanel(Direction direction, int steps, QWidget* parent)
    : QWidget(parent), m_direction(direction), m_steps(steps) {}

void GradientPanel::SetColors(const QColor& start, const QColor& end) {
    m_start = start;
    m_end = end;
    update();
}

QColor GradientPanel::Band(int index) const {
    // At least 1, so a one-step panel gets the start colour instead of dividing by zero.
    const int last = qMax(1, m_steps - 1);
    auto mix = [&](int a, int b) { return a + (b - a) * index / last; };
    return QColor(mix(m_start.red(), m_end.red()), mix(m_start.green(), m_end.green()),
                  mix(m_start.blue(), m_end.blue()));
}

void GradientPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    for (int i = 0; i < m_steps; ++i) {
        if (m_direction == Direction::RightToLeft) {
            // Neighbours share an edge despite integer division: width 100 in 3 steps gives edges
            // 100, 67, 34, 0.
            const int right = w - i * w / m_steps;
            const int left = w - (i + 1) * w / m_steps;
            painter.fillRect(QRect(left, 0, right - left, h), Band(i));
        } else {
            // Each half, from the centre line outwards, in m_steps bands.
            const int half = (h + 1) / 2;
            // Half is rounded up so an odd height is covered: height 5 gives half 3, and the lower
            // bands fill rows 2 to 4.
            const int inner = i * half / m_steps;
            const int outer = (i + 1) * half / m_steps;
            painter.fillRect(QRect(0, h / 2 - outer, w, outer - inner), Band(i));
            painter.fillRect(QRect(0, h / 2 + inner, w, outer - inner), Band(i));
        }
    }
}

#pragma once

class QWidget;

namespace activation {

// Brings the program's window to the front for a later start: restored when minimised, raised
// and activated otherwise.
void BringToFront(QWidget* window);

} // namespace activation

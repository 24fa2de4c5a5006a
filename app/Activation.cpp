/*
 * Puts a window in front: clears the minimised state but keeps others such as maximised, then
 * shows, raises and activates it.
 */
#include "app/Activation.h"

#include <QWidget>

namespace activation {

void BringToFront(QWidget* window) {
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!window->isVisible())
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace activation

/*
 * Applies one shared setup to a caller's progress dialog.
 */
#include "register/CancelProgress.h"

#include <QProgressDialog>

namespace cancelprogress {

void Prepare(QProgressDialog& dialog, const QString& objectName, const QString& title) {
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    // Otherwise reaching the maximum would reset and hide the dialog mid-command.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
}

} // namespace cancelprogress

// The progress window of a long command of the register (print, export, import): window modal,
// shown at once, kept open at its maximum until the command closes it, with a cancel button.
#pragma once

#include <QString>

class QProgressDialog;

namespace cancelprogress {

// Sets `dialog` up as such a window, named `objectName` (tests find it by that name).
void Prepare(QProgressDialog& dialog, const QString& objectName, const QString& title);

} // namespace cancelprogress

// The petitioner's slip of an incoming registration, printed or saved as PDF: F9 on the browser's
// current registration, and F9 in the registration editor, which stores the entry first.
#pragma once

#include <Qt>

class RegisterBrowser;

namespace slip {

// The key of the slip in the browser and the editor.
inline constexpr int kSlipKey = Qt::Key_F9;

// The slip of registration `idregis` as the table holds it now: the clerk chooses the printer or a
// PDF file. Only incoming registrations have one; the ranks that may list may print it.
void PrintSlip(RegisterBrowser& browser, qint64 idregis);

} // namespace slip

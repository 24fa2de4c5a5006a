#pragma once

#include <QStringList>

namespace systemfolders {

// Folders under which the system's installed programs lie: an executable inside one of them is an
// installed copy, whatever its user may write there (an administrator may write under /usr).
QStringList InstalledProgramPrefixes();

} // namespace systemfolders

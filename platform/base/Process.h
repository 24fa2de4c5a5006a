#pragma once

#include <QtGlobal>

namespace sc {

// Whether a process of that id runs on this machine. A process of another station sharing the
// data folder is not seen.
bool ProcessRunning(qint64 pid);

} // namespace sc

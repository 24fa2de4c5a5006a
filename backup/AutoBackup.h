#pragma once

#include <QDate>
#include <QString>

#include <functional>

class Desktop;
class FileSteps;
class Progress;
struct Folders;

namespace backup {

// The name of the automatic backup of `day`: folder + "/ddMMyyyy_n.scf" with the lowest n for which
// no such file exists (names compared ignoring case), so gaps left by deleted backups fill first.
QString FreeBackupName(const QString& folder, const QDate& day);

// The automatic backup at exit: archives the data folder into `backupFolder` (created when
// missing) under the day's free name, then offers to send it to the remote service, calling
// `openRemoteBackup` with the new archive on Yes. The archive reaches its name only when it is
// complete: it is written under a name ending in ".part" and renamed at the end, so a failure in
// the middle never leaves a file that passes for a backup. Returns the new archive, or "" when
// the backup failed (after the message "Eroare la salvare!").
QString RunAutomaticBackup(const Folders& folders, const QString& backupFolder, Desktop& desktop, Progress& progress,
                           const std::function<void(const QString&)>& openRemoteBackup, FileSteps* steps = nullptr);

} // namespace backup

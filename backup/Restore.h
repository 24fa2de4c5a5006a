#pragma once

#include <QString>

class Desktop;
class FileSteps;
class Progress;
struct Folders;

namespace backup {

// Deletes every file directly inside `folder`, whatever its size; subfolders stay. Returns whether
// every file went.
bool EmptyFolder(const QString& folder);

// The folder under the program folder that keeps the data folder's files from before the latest
// restore.
QString BackupOfPreviousData(const Folders& folders);

// Replaces the data folder's files by the members of the archive, and keeps the previous ones in
// "DataBAK". The archive is unpacked whole into a work folder inside the data folder first and must
// hold the registrations table; the files are then swapped in, each phase recorded in that work
// folder, so that a stop at any point is finished or undone by FinishInterruptedRestore at the
// next start, whatever volumes the data folder and DataBAK are on. The messages go through the desktop. Returns true
// when the program must end: the restore was done, or a failure could not be undone here and is left to the next start.
// `steps` replaces the plain file steps (tests); nullptr for the plain ones.
bool RestoreDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress,
                     FileSteps* steps = nullptr);

// Run at start before anything of `dataFolder` is opened: a restore of that folder that was
// stopped half way is finished when all its files were in place, and undone otherwise, so that
// the folder and "DataBAK" hold either the old files or the new ones whole; the user is told
// which. Returns false when the program must not go on (the restore runs on another station, was
// started by another station, or cannot be undone now); the message has been shown.
bool FinishInterruptedRestore(const Folders& folders, const QString& dataFolder, Desktop& desktop,
                              FileSteps* steps = nullptr);

} // namespace backup

enum class SaveResult {
    Saved,
    NoCopy, // no temporary copy could be made, or it holds no file
};

namespace backup {

// The save on demand after the target was chosen: a temporary copy of the data folder with the
// production index of every ".DBF" dropped, archived into a scratch file, which then replaces
// `target` in one rename. The temporary files are removed on every path. Throws sc::Error when
// writing or placing the archive fails; the file that was at `target` then stays as it was.
SaveResult SaveDatabase(const Folders& folders, const QString& target, Progress& progress, FileSteps* steps = nullptr);

} // namespace backup

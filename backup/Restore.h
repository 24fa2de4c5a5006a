#pragma once

#include <QString>

class Desktop;
class FileSteps;
class Progress;
struct Folders;

// Deletes every file directly inside `folder`, whatever its size; subfolders stay. Returns whether
// every file went.
bool EmptyFolder(const QString& folder);

// The folder under the program folder that keeps the data folder's files from before the latest
// restore.
QString BackupOfPreviousData(const Folders& folders);

// Replaces the data folder's files by the members of the archive, and keeps the previous ones in
// "DataBAK". Every way out either finishes the restore or leaves the data folder and "DataBAK"
// as they were; the messages go through the desktop. Returns true when the restore was done.
// `steps` replaces the plain file steps (tests); nullptr for the plain ones.
bool RestoreDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress,
                     FileSteps* steps = nullptr);

enum class SaveResult {
    Saved,
    NoCopy, // no temporary copy could be made, or it holds no file
};

// The save on demand after the target was chosen: a temporary copy of the data folder with the
// production index of every ".DBF" dropped, archived into a scratch file, which then replaces
// `target` in one rename. The temporary files are removed on every path. Throws sc::Error when
// writing or placing the archive fails; the file that was at `target` then stays as it was.
SaveResult SaveDatabase(const Folders& folders, const QString& target, Progress& progress, FileSteps* steps = nullptr);

#pragma once

#include <QString>
#include <QStringList>

class Desktop;
class Progress;
struct Folders;

// Full paths of the files directly inside `folder` whose size is above 0 and fits a signed 32-bit
// integer, hidden and system files included, in ascending order of name ignoring case (ties by
// exact name), so that archives of one folder are always equal. Returns whether any was found.
bool ListDataFiles(const QString& folder, QStringList* files);

// Copies every file that ListDataFiles lists in `source` into a fresh temporary folder "SaveRA<n>"
// and returns that folder; a file that cannot be copied is passed over. Returns "" (and leaves no
// folder behind) when no fresh folder could be made or there was nothing to copy.
QString CopyDataFolder(const Folders& folders, const QString& source, Progress& progress);

// Archives the data folder to `archivePath`: a temporary copy with the production index of every
// ".DBF" dropped (its ".mdx" left out), then WriteArchive. Returns true when the archive was
// written. The temporary copy is removed on every path; a writing failure deletes the partial
// archive and is thrown on as sc::Error.
bool ArchiveDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress);

enum class PackResult {
    Written,
    NoCopy,           // no fresh temporary folder, or nothing to copy
    NothingToArchive, // the copy holds no file
};

// The steps of ArchiveDatabase without its message: the companion tool runs them with a temporary
// folder of its own. Throws sc::Error on a writing failure.
PackResult PackDataFolder(const Folders& folders, const QString& archivePath, Progress& progress);

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Desktop;
class FileSteps;
class Progress;
struct Folders;

// Full paths of the files directly inside `folder` whose size is above 0 and fits a signed 32-bit
// integer, hidden and system files included, in ascending order of name ignoring case (ties by
// exact name), so that archives of one folder are always equal. Returns whether any was found.
bool ListDataFiles(const QString& folder, QStringList* files);

// A file of the data folder that an archive leaves out on purpose, and why (for the tool's report).
struct LeftOutFile {
    QString name;
    QString why;
    bool tooLarge = false; // 2 GiB or more: the archive format's sizes are 32-bit
};

// Copies every file that ListDataFiles lists in `source` into a fresh temporary folder "SaveRA<n>"
// and returns that folder, except the production index of a listed table (X.mdx beside X.dbf),
// which an archive never holds. A table (.DBF) is read under its shared write lock, so that a
// write step of another station in flight is waited for rather than copied half. The progress bar
// counts the bytes copied; `steps` writes the copies (nullptr: the plain steps). Returns "" (and
// leaves no folder behind) when no fresh folder could be made or there was nothing to copy. A
// file that cannot be copied fails the whole copy: the folder is removed and sc::Error thrown with
// the reason. `leftOut`, when given, receives the files of `source` that are not copied on purpose.
QString CopyDataFolder(const Folders& folders, const QString& source, Progress& progress, FileSteps* steps = nullptr,
                       QList<LeftOutFile>* leftOut = nullptr);

// Archives the data folder to `archivePath`: a temporary copy with the production index of every
// ".DBF" dropped (its ".mdx" left out), then WriteArchive. With more than one compressing thread
// the copy runs on a thread of its own and the archive is compressed from the copied bytes as
// they come (the flag cleared on the way); the archive is the one WriteArchive makes of the
// finished copy. Returns true when the archive was written. The temporary copy is removed on every path; a copying or writing failure deletes the
// partial archive and is thrown on as sc::Error.
// Data files left out for being 2 GiB or more are named to the user in a warning.
bool ArchiveDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress,
                     FileSteps* steps = nullptr);

enum class PackResult {
    Written,
    NoCopy,           // no fresh temporary folder, or nothing to copy
    NothingToArchive, // the copy holds no file
};

// The steps of ArchiveDatabase without its message: the companion tool runs them with a temporary
// folder of its own. `threads` as for WriteArchive. Throws sc::Error on a copying or writing failure.
PackResult PackDataFolder(const Folders& folders, const QString& archivePath, Progress& progress,
                          FileSteps* steps = nullptr, QList<LeftOutFile>* leftOut = nullptr, int threads = 0);

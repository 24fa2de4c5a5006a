#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Desktop;
class FileSteps;
namespace archive {
class BlockCache;
}
class Progress;
struct Folders;

namespace backup {

// Full paths of the files directly inside `folder` whose size is above 0 and fits a signed 32-bit
// integer, hidden and system files included, in ascending order of name ignoring case (ties by
// exact name), so that archives of one folder are always equal. Left out: what is not a regular
// file (a link, even to a file, since the restore never writes through one; a fifo or a device),
// names an archive cannot hold, and the program's own scratch files: those beside its tables,
// users store and settings file (see filenames::ScratchKind) and, for those marked with a
// writer's process id, only while they are not a writer's at work. Returns whether any was found.
bool ListDataFiles(const QString& folder, QStringList* files);

} // namespace backup

// A file of the data folder that an archive leaves out, and why.
struct LeftOutFile {
    enum Kind {
        Index,    // the production index of a table, which an archive never holds: not told
        TooLarge, // 2 GiB or more: the archive format's sizes are 32-bit; a backup fails on it
        Link,
        Special, // a fifo, a socket or a device
        Name,    // a name an archive cannot give back unchanged
        Scratch, // a scratch file of the program's whose writer may still be at work
    };
    QString name;
    QString why; // in Romanian, for the person
    Kind kind = Index;
};

namespace backup {

// The files of `folder` that a backup leaves out and tells of (every kind but Index), in the
// order of their names. The program's own scratch files of writers that are gone are not among
// them: they are no data.
QList<LeftOutFile> LeftOutOfBackup(const QString& folder);
// The outcome's line for them: "" when there is none, else "\r" + a sentence naming each.
QString LeftOutText(const QList<LeftOutFile>& files);

// Copies every file that ListDataFiles lists in `source` into a fresh temporary folder "SaveRA<n>"
// and returns that folder, except the production index of a listed table (X.mdx beside X.dbf),
// which an archive never holds. A table (.DBF) is read under its shared write lock, so that a
// write step of another station in flight is waited for rather than copied half. The progress bar
// counts the bytes copied; `steps` writes the copies (nullptr: the plain steps). Returns "" (and
// leaves no folder behind) when no fresh folder could be made or there was nothing to copy. A
// file that cannot be copied fails the whole copy: the folder is removed and sc::Error thrown with
// the reason, as is a data file of 2 GiB or more, which no archive member can hold. `leftOut`,
// when given, receives the files of `source` that are not copied on purpose.
QString CopyDataFolder(const Folders& folders, const QString& source, Progress& progress, FileSteps* steps = nullptr,
                       QList<LeftOutFile>* leftOut = nullptr);

// Archives the data folder to `archivePath`: a temporary copy with the production index of every
// ".DBF" dropped (its ".mdx" left out), then WriteArchive. With more than one compressing thread
// the copy runs on a thread of its own and the archive is compressed from the copied bytes as
// they come (the flag cleared on the way); the archive is the one WriteArchive makes of the
// finished copy. Returns true when the archive was written. The temporary copy is removed on every
// path; a copying or writing failure (a data file of 2 GiB or more among them) deletes the partial
// archive and is thrown on as sc::Error. `leftOut`, when given, receives what the archive lacks
// for the caller's outcome (see LeftOutOfBackup); without it the user is told in a warning.
// `cache` as for WriteArchive.
bool ArchiveDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress,
                     FileSteps* steps = nullptr, QList<LeftOutFile>* leftOut = nullptr,
                     archive::BlockCache* cache = nullptr);

} // namespace backup

enum class PackResult {
    Written,
    NoCopy,           // no fresh temporary folder, or nothing to copy
    NothingToArchive, // the copy holds no file
};

namespace backup {

// The steps of ArchiveDatabase without its message: the companion tool runs them with a temporary
// folder of its own. `threads` and `cache` as for WriteArchive. Throws sc::Error on a copying or
// writing failure.
PackResult PackDataFolder(const Folders& folders, const QString& archivePath, Progress& progress,
                          FileSteps* steps = nullptr, QList<LeftOutFile>* leftOut = nullptr, int threads = 0,
                          archive::BlockCache* cache = nullptr);

} // namespace backup

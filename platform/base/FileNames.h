#pragma once

#include <QString>
#include <QStringList>

class QDateTime;

// File names of the data folder are compared without regard to case, also where the file system
// itself tells case apart: "REGIS.DBF", "Regis.dbf" and "regis.dbf" are one file.
namespace filenames {

// The path of the entry of `folder` whose name equals `name` ignoring case (an exact match wins),
// or folder + "/" + name when there is none.
QString Resolve(const QString& folder, const QString& name);

// The same for a full path: only its last component is matched ignoring case.
QString ResolvePath(const QString& path);

// Whether a file (not a folder) of that name exists, ignoring case.
bool FileExists(const QString& path);

// Scratch files that the program's writers leave beside a file of the data folder when they stop
// half way. None of them is ever data: backups leave them out.
enum class Scratch {
    None,
    Creation,    // "<file>.<pid>.tmp": a new table written whole before its no-replace rename
    Rewrite,     // "<file>.<pid>.new": the users store written whole before it replaces the old
    Replacement, // "<file>.new": a packed or widened table; its writer removes it under its lock
    Commit,      // "<file>.tmp": a settings file's new content; its writer removes it under its lock
};
// The kind of scratch file a name is, and the name of the file it was to become; the file's own
// name always has an extension ("REGIS.DBF.1234.tmp" is one, "notes.tmp" is not).
Scratch ScratchKind(const QString& name, QString* target = nullptr);

// How long a users store rewrite may take at most; a scratch older than this has lost its writer.
inline constexpr int kRewriteScratchMinutes = 10;

// The byte a creation scratch's writer holds locked (exclusive) from creating the scratch until
// it is renamed into place or removed. The system lets the lock go when the writer dies, on this
// station or another, so a scratch nobody holds has lost its writer. It lies beyond any content.
inline constexpr qint64 kCreationScratchLock = 0x7FFFFF80;

// Removes the scratch files of `folder` whose writer cannot be running any more, on this station
// or another: a creation scratch once its file exists (the writer's no-replace rename can no longer
// succeed) or when no writer holds its kCreationScratchLock, a rewrite scratch last written more
// than kRewriteScratchMinutes before `now`. The others are their writers' to remove under the
// locks they take. Returns the names removed.
QStringList RemoveLeftovers(const QString& folder, const QDateTime& now);

} // namespace filenames

// Attached documents: where the scan of a registration is kept, how a chosen file is stored there,
// the copy handed to the desktop for viewing, and the registration's EXTENSIE.
#pragma once

#include "store/Journal.h"

#include <QDate>
#include <QString>

struct Folders;

namespace attachments {

// EXTENSIE holds at most this many characters, the dot included.
inline constexpr int kMaxExtension = 6;

// The scans folder in use: folders.scans when it names an existing folder, otherwise the program
// folder.
QString ScansFolder(const Folders& folders);

// scans folder + "/" + yyyy + "/Scan" + idregis, without extension. The year subfolder is created
// with any missing parents. Throws sc::Error for an identifier that is not a whole number, a
// missing date, or a folder that cannot be made.
QString ScanFilePath(const Folders& folders, const QString& idregis, const QDate& date);
// The same path without creating anything.
QString ScanFileLocation(const Folders& folders, const QString& idregis, const QDate& date);

// The extension of a file's name from its last dot, the dot included; empty without a dot.
QString ExtensionOf(const QString& path);
// Why an extension cannot be kept in EXTENSIE and used in a file name (Romanian, for the clerk);
// empty when it can.
QString ExtensionProblem(const QString& extension);
// Why a chosen file cannot be attached (Romanian): no extension, which would leave EXTENSIE empty
// and the document unseen, or one that EXTENSIE cannot keep. Empty when it can be attached.
QString AttachProblem(const QString& path);

// Copies source over dest through a fresh file beside dest that is renamed over it at the end, so
// dest is the old document or the whole new one, never a part. Choosing dest itself as the source
// leaves it unchanged. Throws sc::Error (Romanian) and leaves no temporary file behind.
void StoreDocument(const QString& source, const QString& dest);

// A copy of the stored file under a fresh temporary name "Temp" + n + extension, for the desktop's
// application; the stored file is never handed out. Throws sc::Error when no name is free or the
// copy fails (a partial copy is removed).
QString ViewingCopy(const Folders& folders, const QString& stored, const QString& extension);

// Sets EXTENSIE of the registration with that identifier, with the journal's row (an attach, or a
// detach for an empty extension) in the same write section; false when it is no longer in the
// table.
bool SetExtension(const QString& tablePath, qint64 idregis, const QString& extension,
                  const journal::Author& author = {});

enum class AttachOutcome { Attached, RegistrationGone };
// Attaches `source` to registration idregis dated `date`: the registration must be in the table
// before anything is copied; the copy goes to a fresh file beside the stored one, EXTENSIE is
// written, and only then the copy takes the stored file's place. A registration gone before the
// copy or before the write gives RegistrationGone with nothing copied or left behind; any failure
// after the copy removes it and keeps the document attached before, with its extension. Throws
// sc::Error for a refused name (AttachProblem), a failed copy or a failed write.
AttachOutcome AttachDocument(const Folders& folders, const QString& tablePath, qint64 idregis, const QDate& date,
                             const QString& source, const journal::Author& author = {});

// After a modification moved a registration from oldDate's year to newDate's, its document goes
// to the new year's subfolder, replacing anything there. Nothing happens within one year or
// without a stored file. Returns whether a file was moved; throws sc::Error when it cannot be
// moved (the file then stays where it was). With a table, a moved file gets its journal row
// (the old and the new place, relative to the scans folder).
bool MoveScanToYear(const Folders& folders, qint64 idregis, const QDate& oldDate, const QDate& newDate,
                    const QString& tablePath = {}, const journal::Author& author = {});

} // namespace attachments

#include "backup/Restore.h"

#include "backup/Archive.h"
#include "backup/BlockCache.h"
#include "backup/DataFiles.h"
#include "backup/FileSteps.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "store/ProductionIndex.h"
#include "store/Registrations.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace {

const char kRestoreTitle[] = QT_TRANSLATE_NOOP("backup", "Restaurare date");
const char kLoadTitle[] = QT_TRANSLATE_NOOP("backup", "Incarcare date");
const char kFailed[] = QT_TRANSLATE_NOOP("backup", "\rRestaurare esuata!");

QStringList FilesIn(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext())
        files << it.next();
    files.sort(Qt::CaseInsensitive);
    return files;
}

// A restore keeps its work outside the temporary folder (which the next start empties) until it is
// complete, so that the next start can finish or undo a restore that was stopped. Each work folder
// lies inside the folder it serves, so that it is on that folder's volume even when the folder is
// a volume of its own (a share mounted there): every move between a work folder and its folder is
// a rename.
//
//   <data folder>/.restaurare/  the data folder's side
//     lock                      byte-locked by the program that restores
//     new/                      the archive, unpacked whole before anything else is touched
//     aside/                    files that backups leave out (an empty one) under an incoming name
//     back/                     copies on their way back from a "DataBAK" on another volume
//     journal                   station, program folder, then every incoming name, one a line
//     phase-bak                 DataBAK's files are going to the held folder
//     phase-out                 the data folder's files are going to DataBAK (and aside)
//     phase-in                  the new files are going into the data folder
//     phase-done                complete: only the held files and the work folders are left to discard
//   DataBAK/.restaurare/        DataBAK's side
//     anterior/                 what "DataBAK" held before, until the restore is complete
//     copii/                    copies on their way into DataBAK from a data folder on another volume
//
// A copy between volumes is made under the work folder of the target's side, put on disk, renamed
// into place, and only then is its source deleted; whichever step a stop hits, one whole file is
// found under its final name.
//
// Each record appears whole in one rename. The phase reached is the latest marker present; undoing
// a phase removes its marker, so an undo that is stopped too goes on where it was.
//
// Earlier versions kept the work beside the data folder ("<data folder>.restaurare") and the held
// files in "<program folder>/DataBAK.anterior"; a restore of theirs that was stopped is still
// finished or undone in those places.
enum class Phase { None, Bak, Out, In, Done };

struct Places {
    QString data;
    QString bak;
    QString bakWork;
    QString held;
    QString copies;
    QString work;
    QString lock;
    QString incoming;
    QString aside;
    QString back;
    QString journal;
};

QString LegacyWork(const QString& dataFolder) {
    const QFileInfo info(dataFolder);
    return info.fileName().isEmpty()
               ? QString()
               : info.absolutePath() + QLatin1Char('/') + info.fileName() + QStringLiteral(".restaurare");
}

bool IsLegacy(const QString& dataFolder) {
    const QString legacy = LegacyWork(dataFolder);
    return !legacy.isEmpty() && QFileInfo(legacy).isDir();
}

Places PlacesFor(const Folders& folders, const QString& dataFolder, bool legacy = false) {
    Places p;
    p.data = dataFolder;
    p.bak = backup::BackupOfPreviousData(folders);
    if (legacy) {
        p.bakWork = folders.program + QStringLiteral("/DataBAK.anterior");
        p.held = p.bakWork;
        p.work = LegacyWork(dataFolder);
    } else {
        p.bakWork = p.bak + QStringLiteral("/.restaurare");
        p.held = p.bakWork + QStringLiteral("/anterior");
        p.work = dataFolder + QStringLiteral("/.restaurare");
    }
    p.copies = p.bakWork + QStringLiteral("/copii");
    p.lock = p.work + QStringLiteral("/lock");
    p.incoming = p.work + QStringLiteral("/new");
    p.aside = p.work + QStringLiteral("/aside");
    p.back = p.work + QStringLiteral("/back");
    p.journal = p.work + QStringLiteral("/journal");
    return p;
}

QString MarkerPath(const Places& p, Phase phase) {
    switch (phase) {
    case Phase::Bak:
        return p.work + QStringLiteral("/phase-bak");
    case Phase::Out:
        return p.work + QStringLiteral("/phase-out");
    case Phase::In:
        return p.work + QStringLiteral("/phase-in");
    case Phase::Done:
        return p.work + QStringLiteral("/phase-done");
    case Phase::None:
        break;
    }
    return QString();
}

Phase Lower(Phase phase) {
    return phase == Phase::Done  ? Phase::In
           : phase == Phase::In  ? Phase::Out
           : phase == Phase::Out ? Phase::Bak
                                 : Phase::None;
}

Phase PhaseReached(const Places& p) {
    // The done marker is the last record dropped: without a journal it still tells that the new
    // files are in place.
    if (QFileInfo::exists(MarkerPath(p, Phase::Done)))
        return Phase::Done;
    if (!QFileInfo(p.journal).isFile())
        return Phase::None;
    for (Phase phase = Phase::Done; phase != Phase::None; phase = Lower(phase)) {
        if (QFileInfo::exists(MarkerPath(p, phase)))
            return phase;
    }
    return Phase::None;
}

QString ThisStation() {
    return QSysInfo::machineHostName();
}

struct Journal {
    QString station;
    QString program;
    QStringList names;
};

QByteArray JournalBytes(const Folders& folders, const QStringList& names) {
    return (QStringList{ThisStation(), folders.program} + names).join(QLatin1Char('\n')).toUtf8();
}

Journal ReadJournal(const Places& p) {
    QFile file(p.journal);
    Journal journal;
    if (!file.open(QIODevice::ReadOnly))
        return journal;
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.size() >= 2) {
        journal.station = lines.takeFirst();
        journal.program = lines.takeFirst();
        lines.removeAll(QString());
        journal.names = lines;
    }
    return journal;
}

// Writes a record of the work folder under a scratch name, on disk, then gives it its name in one
// rename: it is there whole or not at all.
bool Record(const Places& p, const QString& path, const QByteArray& bytes, FileSteps& steps) {
    const QString scratch = p.work + QStringLiteral("/record.part");
    QFile::remove(scratch);
    {
        sc::NativeFile file;
        if (!file.Open(scratch, sc::NativeFile::CreateTruncate) || !file.WriteAt(0, bytes.constData(), bytes.size()) ||
            !file.Sync())
            return false;
    }
    if (!steps.Rename(scratch, path, nullptr))
        return false;
    sc::SyncFolder(p.work);
    return true;
}

bool Fail(QString* why, const QString& text) {
    if (why && why->isEmpty())
        *why = text;
    return false;
}

bool MoveInto(const QString& file, const QString& folder, FileSteps& steps, QString* why) {
    QString error;
    if (steps.Rename(file, folder + QLatin1Char('/') + QFileInfo(file).fileName(), &error))
        return true;
    return Fail(
        why, error.isEmpty()
                 ? QCoreApplication::translate("backup", "Nu pot muta fisierul %1").arg(QDir::toNativeSeparators(file))
                 : error);
}

bool MoveAllInto(const QStringList& files, const QString& folder, FileSteps& steps, QString* why) {
    for (const QString& file : files) {
        if (!MoveInto(file, folder, steps, why))
            return false;
    }
    return true;
}

// Whether the file is gone (also when it was not there).
bool Removed(FileSteps& steps, const QString& path, QString* why) {
    if (steps.Remove(path))
        return true;
    return Fail(why, QCoreApplication::translate("backup", "Nu pot sterge %1").arg(QDir::toNativeSeparators(path)));
}

bool SameVolume(const QString& a, const QString& b) {
    const sc::FileId x = sc::FileIdOfPath(a);
    const sc::FileId y = sc::FileIdOfPath(b);
    return x.valid && y.valid && x.volume == y.volume;
}

// Moves `file` into `folder` on another volume: a copy into `via` (a work folder on the volume of
// `folder`), on disk, then renamed into place; the source goes last. A stop before the rename
// leaves the source whole and a scratch copy in `via`; after it, the same file under both names.
bool MoveAcross(const QString& file, const QString& folder, const QString& via, FileSteps& steps, QString* why) {
    const QString copy = via + QLatin1Char('/') + QFileInfo(file).fileName();
    QString error;
    if (!QDir().mkpath(via) || !Removed(steps, copy, why))
        return Fail(why,
                    QCoreApplication::translate("backup", "Nu pot scrie in %1").arg(QDir::toNativeSeparators(via)));
    if (!backup::CopyNewFile(file, copy, steps, &error))
        return Fail(why, error);
    sc::SyncFolder(via);
    if (!MoveInto(copy, folder, steps, why))
        return false;
    sc::SyncFolder(folder);
    if (!Removed(steps, file, why))
        return false;
    sc::SyncFolder(QFileInfo(file).absolutePath());
    return true;
}

// A file of DataBAK that came from the data folder goes back there. When the data folder still has
// it, a move across volumes was stopped after the file stood whole under both names, and the copy
// in DataBAK is dropped.
bool MoveBack(const Places& p, const QString& file, FileSteps& steps, QString* why) {
    const QString name = QFileInfo(file).fileName();
    const QString target = p.data + QLatin1Char('/') + name;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return Removed(steps, file, why);
    if (SameVolume(p.bak, p.data))
        return MoveInto(file, p.data, steps, why);
    return MoveAcross(file, p.data, p.back, steps, why);
}

// The moves of one phase of the swap; `incoming` are the unpacked files.
bool RunPhase(const Places& p, Phase phase, const QStringList& incoming, FileSteps& steps) {
    switch (phase) {
    case Phase::Bak:
        if (!QFileInfo(p.bak).isDir() && !QDir().mkpath(p.bak))
            return false;
        if (!QDir().mkpath(p.held))
            return false;
        return MoveAllInto(FilesIn(p.bak), p.held, steps, nullptr);
    case Phase::Out: {
        QStringList current;
        backup::ListDataFiles(p.data, &current);
        const bool sameVolume = SameVolume(p.data, p.bak);
        for (const QString& file : current) {
            if (!(sameVolume ? MoveInto(file, p.bak, steps, nullptr)
                             : MoveAcross(file, p.bak, p.copies, steps, nullptr)))
                return false;
        }
        // What is left under an incoming name (an empty file, one too big to be listed) is kept
        // aside until the restore is complete.
        for (const QString& file : incoming) {
            const QFileInfo existing(filenames::Resolve(p.data, QFileInfo(file).fileName()));
            if (!existing.exists() && !existing.isSymLink())
                continue;
            if (existing.isDir() || !QDir().mkpath(p.aside) ||
                !MoveInto(existing.absoluteFilePath(), p.aside, steps, nullptr))
                return false;
        }
        return true;
    }
    case Phase::In:
        return MoveAllInto(incoming, p.data, steps, nullptr);
    case Phase::None:
    case Phase::Done:
        break;
    }
    return true;
}

// Undoes one phase whose marker is present; `names` are the incoming names.
bool UndoPhase(const Places& p, Phase phase, const QStringList& names, FileSteps& steps, QString* why) {
    switch (phase) {
    case Phase::In:
        // Every old file under an incoming name went out before the marker of this phase, so what
        // stands under such a name now is a new file.
        for (const QString& name : names) {
            const QString path = p.data + QLatin1Char('/') + name;
            const QFileInfo info(path);
            if (info.isFile() && !info.isSymLink() && !Removed(steps, path, why))
                return false;
        }
        return true;
    case Phase::Out:
        // A copy that had not reached DataBAK: its source is still in the data folder.
        for (const QString& file : FilesIn(p.copies)) {
            if (!Removed(steps, file, why))
                return false;
        }
        for (const QString& file : FilesIn(p.bak)) {
            if (!MoveBack(p, file, steps, why))
                return false;
        }
        return MoveAllInto(FilesIn(p.aside), p.data, steps, why);
    case Phase::Bak:
        return MoveAllInto(FilesIn(p.held), p.bak, steps, why);
    case Phase::None:
    case Phase::Done:
        break;
    }
    return true;
}

bool UndoFrom(const Places& p, Phase phase, const QStringList& names, FileSteps& steps, QString* why) {
    for (; phase != Phase::None; phase = Lower(phase)) {
        if (!UndoPhase(p, phase, names, steps, why))
            return false;
        if (!Removed(steps, MarkerPath(p, phase), why))
            return false;
        sc::SyncFolder(p.work);
    }
    return true;
}

// Ends a restore's record once nothing is left to undo (`completed` false) or the restore is
// complete. Until the work folder is gone it says what the data folder holds: the journal goes
// first when the old files are back, the done marker last when the new ones are in place.
bool Drop(const Places& p, sc::NativeFile& lock, bool completed, FileSteps& steps, QString* why) {
    const QString done = MarkerPath(p, Phase::Done);
    if (!completed && !Removed(steps, p.journal, why))
        return false;
    sc::SyncFolder(p.work);
    if (!folderops::RemoveFolder(p.bakWork))
        return Fail(why,
                    QCoreApplication::translate("backup", "Nu pot sterge %1").arg(QDir::toNativeSeparators(p.bakWork)));
    lock.Close();
    const QFileInfoList entries =
        QDir(p.work).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        if (completed && path == done)
            continue;
        if (entry.isDir() && !entry.isSymLink() ? !folderops::RemoveFolder(path) : !Removed(steps, path, nullptr))
            return Fail(why,
                        QCoreApplication::translate("backup", "Nu pot sterge %1").arg(QDir::toNativeSeparators(path)));
    }
    sc::SyncFolder(p.work);
    if (completed && !Removed(steps, done, why))
        return false;
    return QDir().rmdir(p.work) || !QFileInfo::exists(p.work) ||
           Fail(why, QCoreApplication::translate("backup", "Nu pot sterge %1").arg(QDir::toNativeSeparators(p.work)));
}

// Whether no file at all is left under the work folder: the last steps of a restore's end were
// stopped, after everything that told what was under way had gone.
bool HoldsNoFile(const QString& folder) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    return !it.hasNext();
}

bool HoldsRegistrationsTable(const QStringList& files) {
    for (const QString& file : files) {
        if (QFileInfo(file).fileName().compare(regis::kTableName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The swap, phase after phase, each begun by its marker. False when a step failed; the phase
// reached is on disk.
bool Swap(const Folders& folders, const Places& p, const QStringList& incoming, FileSteps& steps) {
    QStringList names;
    for (const QString& file : incoming) {
        // The new files are on disk before anything of the data folder is touched.
        if (!sc::SyncFile(file))
            return false;
        names << QFileInfo(file).fileName();
    }
    sc::SyncFolder(p.incoming);
    if (!Record(p, p.journal, JournalBytes(folders, names), steps))
        return false;
    for (Phase phase : {Phase::Bak, Phase::Out, Phase::In}) {
        if (!Record(p, MarkerPath(p, phase), QByteArray(), steps) || !RunPhase(p, phase, incoming, steps))
            return false;
    }
    sc::SyncFolder(p.data);
    sc::SyncFolder(p.bak);
    return Record(p, MarkerPath(p, Phase::Done), QByteArray(), steps);
}

bool SameFolder(const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

namespace backup {

bool EmptyFolder(const QString& folder) {
    bool all = true;
    for (const QString& file : FilesIn(folder))
        all = QFile::remove(file) && all;
    return all;
}

QString BackupOfPreviousData(const Folders& folders) {
    return filenames::Resolve(folders.program, QStringLiteral("DataBAK"));
}

bool RestoreDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress,
                     FileSteps* steps) {
    FileSteps plain;
    FileSteps& use = steps ? *steps : plain;
    const Places p = PlacesFor(folders, folders.data);

    // The record of an earlier restore is the next start's to finish or undo.
    if (QFileInfo::exists(p.work) || QFileInfo(p.work).isSymLink() || IsLegacy(folders.data)) {
        desktop.Message(QCoreApplication::translate("backup", kLoadTitle),
                        QCoreApplication::translate("backup",
                                                    "\rO restaurare anterioara a acestor date nu s-a incheiat.\r"
                                                    "Porniti programul din nou!"),
                        MessageKind::Error, MessageButton::Ok);
        return false;
    }
    sc::NativeFile lock;
    if (!QDir().mkpath(p.incoming) || !lock.Open(p.lock, sc::NativeFile::OpenOrCreate) || !lock.TryLock(0, 1, true)) {
        // Not ours to remove when another program took the lock first.
        if (lock.IsOpen())
            folderops::RemoveFolder(p.work);
        desktop.Message(QCoreApplication::translate("backup", kLoadTitle),
                        QCoreApplication::translate("backup", "\rNu pot scrie pe harddisk!"), MessageKind::Error,
                        MessageButton::Ok);
        return false;
    }
    progress.SetText(QCoreApplication::translate("backup", "Desfac baza de date..."));
    progress.Show();
    progress.ProcessEvents();

    enum class Outcome { Rejected, NoTable, Done, Undone, LeftForNextStart } outcome = Outcome::Rejected;
    QString why;
    auto undo = [&] {
        return UndoFrom(p, PhaseReached(p), ReadJournal(p).names, use, &why) && Drop(p, lock, false, use, &why);
    };
    archive::UnpackCounts unpacked;
    try {
        QStringList incoming;
        // The disk writes each file while the next part is inflated; the swap syncs them all again
        // before anything of the data folder is touched.
        if (!UnpackArchive(archivePath, p.incoming, progress, nullptr, archive::kReadBufferSize, archive::kFlushAhead,
                           &unpacked) ||
            !ListDataFiles(p.incoming, &incoming))
            outcome = Outcome::Rejected;
        else if (!HoldsRegistrationsTable(incoming))
            outcome = Outcome::NoTable;
        else if (Swap(folders, p, incoming, use))
            outcome = Outcome::Done;
        else
            outcome = undo() ? Outcome::Undone : Outcome::LeftForNextStart;
    } catch (...) {
        progress.Hide();
        if (PhaseReached(p) != Phase::Done)
            undo();
        else
            Drop(p, lock, true, use, &why);
        throw;
    }
    if (outcome == Outcome::Done || outcome == Outcome::Rejected || outcome == Outcome::NoTable)
        Drop(p, lock, outcome == Outcome::Done, use, &why); // what is left to drop is no data

    switch (outcome) {
    case Outcome::Done:
        desktop.Message(QCoreApplication::translate("backup", "Informatie"),
                        QCoreApplication::translate(
                            "backup", "\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !"),
                        MessageKind::Information, MessageButton::Ok);
        break;
    case Outcome::NoTable:
        desktop.Message(
            QCoreApplication::translate("backup", kRestoreTitle),
            QCoreApplication::translate("backup", "\rSalvarea aleasa nu contine tabelul de inregistrari (REGIS.DBF)!\r"
                                                  "Datele nu au fost modificate."),
            MessageKind::Error, MessageButton::Ok);
        break;
    case Outcome::LeftForNextStart:
        desktop.Message(
            QCoreApplication::translate("backup", kRestoreTitle),
            QCoreApplication::translate("backup", kFailed) +
                QCoreApplication::translate("backup", "\rDatele de dinainte vor fi puse la loc la urmatoarea pornire a "
                                                      "programului!"),
            MessageKind::Error, MessageButton::Ok);
        break;
    case Outcome::Rejected:
    case Outcome::Undone:
        // A full disk is not a damaged archive: the person hears which it was.
        desktop.Message(QCoreApplication::translate("backup", kRestoreTitle),
                        QCoreApplication::translate("backup", kFailed) +
                            (unpacked.writeError.isEmpty() ? QString() : QStringLiteral("\r") + unpacked.writeError),
                        MessageKind::Error, MessageButton::Ok);
        break;
    }
    progress.Hide();
    return outcome == Outcome::Done || outcome == Outcome::LeftForNextStart;
}

bool FinishInterruptedRestore(const Folders& folders, const QString& dataFolder, Desktop& desktop, FileSteps* steps) {
    FileSteps plain;
    FileSteps& use = steps ? *steps : plain;
    const Places p = PlacesFor(folders, dataFolder, IsLegacy(dataFolder));
    if (!QFileInfo(p.work).isDir())
        return true;
    if (HoldsNoFile(p.work)) {
        // Nothing was under way any more, or nothing had begun.
        folderops::RemoveFolder(p.work);
        return true;
    }
    const QString shown = QDir::toNativeSeparators(dataFolder);
    sc::NativeFile lock;
    if (!lock.Open(p.lock, sc::NativeFile::OpenOrCreate) || !lock.TryLock(0, 1, true)) {
        desktop.Message(QCoreApplication::translate("backup", kRestoreTitle),
                        //: %1 is the data folder
                        QCoreApplication::translate("backup",
                                                    "\rDatele din %1 sunt in curs de restaurare.\rPorniti programul "
                                                    "dupa incheierea restaurarii!")
                            .arg(shown),
                        MessageKind::Error, MessageButton::Ok);
        return false;
    }
    const Phase phase = PhaseReached(p);
    const Journal journal = ReadJournal(p);
    // DataBAK and the held files of a shared data folder's restore are on the station that ran it.
    // Without a journal nothing is left there: a completed restore drops the held files first.
    if (phase != Phase::None && QFileInfo(p.journal).isFile() && !SameFolder(dataFolder, folders.localData) &&
        (journal.station != ThisStation() || !SameFolder(journal.program, folders.program))) {
        desktop.Message(QCoreApplication::translate("backup", kRestoreTitle),
                        //: %1 is the data folder, %2 the computer that started the restore
                        QCoreApplication::translate("backup",
                                                    "\rRestaurarea datelor din %1 pornita pe calculatorul %2 a fost "
                                                    "intrerupta.\rPorniti programul pe acel calculator!")
                            .arg(shown, journal.station),
                        MessageKind::Error, MessageButton::Ok);
        return false;
    }
    QString why;
    const bool completed = phase == Phase::Done;
    if ((!completed && !UndoFrom(p, phase, journal.names, use, &why)) || !Drop(p, lock, completed, use, &why)) {
        desktop.Message(QCoreApplication::translate("backup", kRestoreTitle),
                        //: %1 is the reason the interrupted restore cannot be undone
                        QCoreApplication::translate("backup",
                                                    "\rRestaurarea intrerupta a datelor nu poate fi anulata:\r%1\r"
                                                    "Inchideti programul pe celelalte calculatoare si "
                                                    "porniti-l din nou!")
                            .arg(why),
                        MessageKind::Error, MessageButton::Ok);
        return false;
    }
    if (completed)
        desktop.Message(QCoreApplication::translate("backup", kRestoreTitle),
                        QCoreApplication::translate(
                            "backup", "\rRestaurarea datelor a fost intrerupta dupa inlocuirea fisierelor.\r"
                                      "Restaurarea a fost incheiata."),
                        MessageKind::Information, MessageButton::Ok);
    else
        desktop.Message(QCoreApplication::translate("backup", kRestoreTitle),
                        QCoreApplication::translate(
                            "backup", "\rRestaurarea datelor a fost intrerupta.\rS-au pastrat datele de dinaintea ei."),
                        MessageKind::Warning, MessageButton::Ok);
    return true;
}

SaveResult SaveDatabase(const Folders& folders, const QString& target, Progress& progress, FileSteps* steps) {
    FileSteps plain;
    FileSteps& use = steps ? *steps : plain;

    progress.SetText(QCoreApplication::translate("backup", "Pregatesc datele..."));
    progress.Show();
    progress.ProcessEvents();
    QString copy;
    try {
        copy = CopyDataFolder(folders, folders.data, progress, &use);
    } catch (...) {
        progress.Hide();
        throw;
    }
    progress.Hide();
    if (copy.isEmpty())
        return SaveResult::NoCopy;

    QString scratch;
    try {
        QStringList files;
        if (!ListDataFiles(copy, &files)) {
            folderops::RemoveFolder(copy);
            return SaveResult::NoCopy;
        }
        for (const QString& file : files) {
            if (QFileInfo(file).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
                tables::DropProductionIndex(file);
        }
        scratch = folderops::NewTempFileName(folders, QStringLiteral("SaveTmp"), QStringLiteral(".tmp"));
        if (scratch.isEmpty()) {
            folderops::RemoveFolder(copy);
            return SaveResult::NoCopy;
        }
        progress.SetText(QCoreApplication::translate("backup", "Salvez datele..."));
        progress.Show();
        progress.ProcessEvents();
        // An archive of this data folder already at the target lends its unchanged blocks.
        archive::BlockCache cache(folders.data);
        cache.Load(target);
        WriteArchive(copy, scratch, progress, 0, &cache);
        if (!QFileInfo(scratch).isFile())
            throw sc::Error(QCoreApplication::translate("backup", "The archive %1 was not written")
                                .arg(QDir::toNativeSeparators(scratch)));
        ReplaceWithCopy(scratch, target, use);
        cache.Save(target); // only a shortcut for the next save: its failure is no failure
    } catch (...) {
        if (!scratch.isEmpty())
            QFile::remove(scratch);
        folderops::RemoveFolder(copy);
        progress.Hide();
        throw;
    }
    QFile::remove(scratch);
    folderops::RemoveFolder(copy);
    progress.Hide();
    return SaveResult::Saved;
}

} // namespace backup

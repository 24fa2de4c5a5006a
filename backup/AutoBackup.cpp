#include "backup/AutoBackup.h"

#include "backup/BlockCache.h"
#include "backup/DataFiles.h"
#include "backup/FileSteps.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

// Moves the finished temporary archive into the backup folder: a copy under `destination` +
// ".part", renamed to `destination` once complete; the temporary archive is deleted afterwards.
bool PlaceBackup(const QString& temp, const QString& destination, FileSteps& steps) {
    const QString partial = destination + QStringLiteral(".part");
    QFile::remove(partial); // a leftover of an earlier failed backup
    if (!backup::CopyNewFile(temp, partial, steps, nullptr))
        return false;
    if (!steps.Rename(partial, destination, nullptr)) {
        QFile::remove(partial);
        return false;
    }
    sc::SyncFolder(QFileInfo(destination).absolutePath());
    QFile::remove(temp);
    return true;
}

} // namespace

namespace backup {

// Counts up from 0 to the first free number: with _0 and _2 taken it returns _1, so numbers need
// not follow the order of the backups. The name is only tested, not reserved.
QString FreeBackupName(const QString& folder, const QDate& day) {
    const QString base = folder + QLatin1Char('/') + day.toString(QStringLiteral("ddMMyyyy")) + QLatin1Char('_');
    for (int n = 0;; ++n) {
        const QString name = base + QString::number(n) + QStringLiteral(".scf");
        if (!filenames::FileExists(name) && !QFileInfo::exists(name))
            return name;
    }
}

QString RunAutomaticBackup(const Folders& folders, const QString& backupFolder, Desktop& desktop, Progress& progress,
                           const std::function<void(const QString&)>& openRemoteBackup, FileSteps* steps) {
    FileSteps plain;
    FileSteps& use = steps ? *steps : plain;

    const QString folder = QDir::cleanPath(backupFolder.trimmed());
    bool ok = QFileInfo(folder).isDir() || QDir().mkpath(folder);
    QString destination;
    QString failure;
    QList<LeftOutFile> leftOut;
    if (ok) {
        destination = FreeBackupName(folder, desktop.Today());
        const QString temp = folderops::NewTempFileName(folders, QStringLiteral("TmpSv"), QStringLiteral(".sav"));
        // The newest backup of this data folder lends the blocks that have not changed since.
        archive::BlockCache cache(folders.data);
        cache.LoadNewest(folder);
        try {
            ok = !temp.isEmpty() && ArchiveDatabase(folders, temp, desktop, progress, &use, &leftOut, &cache);
        } catch (const sc::Error& error) {
            // The program ends after this whatever happens: the failure is told by the message below.
            ok = false;
            failure = error.Message();
        } catch (const std::exception&) {
            ok = false;
        }
        // Another station may have taken the name meanwhile.
        if (ok && QFileInfo::exists(destination))
            destination = FreeBackupName(folder, desktop.Today());
        ok = ok && PlaceBackup(temp, destination, use);
        if (ok)
            cache.Save(destination); // only a shortcut for the next backup: its failure is no failure
    }
    if (!ok) {
        progress.Hide();
        desktop.Message(QCoreApplication::translate("backup", "Salvare automata"),
                        QCoreApplication::translate("backup", "\rEroare la salvare!") +
                            (failure.isEmpty() ? QString() : QStringLiteral("\r") + failure),
                        MessageKind::Error, MessageButton::Ok);
        progress.ProcessEvents();
        return QString();
    }
    if (const QString told = LeftOutText(leftOut); !told.isEmpty())
        desktop.Message(QCoreApplication::translate("backup", "Salvare automata"), told, MessageKind::Warning,
                        MessageButton::Ok);
    if (desktop.Message(QCoreApplication::translate("backup", "Copie la Distanta"),
                        QCoreApplication::translate("backup", "\rDoriti sa transmiteti salvarea si pe Server?"),
                        MessageKind::Confirmation, MessageButton::Yes | MessageButton::No) == MessageResult::Yes &&
        openRemoteBackup)
        openRemoteBackup(destination);
    progress.ProcessEvents();
    return destination;
}

} // namespace backup

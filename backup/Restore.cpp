#include "backup/Restore.h"

#include "backup/Archive.h"
#include "backup/DataFiles.h"
#include "backup/FileSteps.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "store/ProductionIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <utility>
#include <vector>

namespace {

const QString kRestoreTitle = QStringLiteral("Restaurare date");
const QString kLoadTitle = QStringLiteral("Incarcare date");

QStringList FilesIn(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext())
        files << it.next();
    files.sort(Qt::CaseInsensitive);
    return files;
}

// The changes a restore makes, in order, so that a failure can undo every one of them. Unless
// kept, they are undone when the journal goes, also when an exception passes.
class Journal {
public:
    explicit Journal(FileSteps& steps) : m_steps(steps) {}
    ~Journal() { Undo(); }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    void Keep() {
        m_created.clear();
        m_moves.clear();
    }

    bool Move(const QString& from, const QString& to) {
        if (!m_steps.Rename(from, to, nullptr))
            return false;
        m_moves.emplace_back(from, to);
        return true;
    }
    bool CopyIn(const QString& from, const QString& to) {
        if (!CopyNewFile(from, to, m_steps, nullptr))
            return false;
        m_created.push_back(to);
        return true;
    }
    // Puts everything back, last change first; false when some step could not be undone.
    bool Undo() {
        bool whole = true;
        for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
            whole = QFile::remove(*it) && whole;
        for (auto it = m_moves.rbegin(); it != m_moves.rend(); ++it)
            whole = m_steps.Rename(it->second, it->first, nullptr) && whole;
        m_created.clear();
        m_moves.clear();
        return whole;
    }

private:
    FileSteps& m_steps;
    std::vector<std::pair<QString, QString>> m_moves;
    std::vector<QString> m_created;
};

// Steps 4 to 6 of the restore. The old content of "DataBAK" and any file the archive replaces are
// first moved into `hold` (a fresh temporary folder), and only dropped once every step succeeded.
bool ReplaceDataFiles(const Folders& folders, const QStringList& incoming, const QString& hold, FileSteps& steps,
                      bool* undoneWhole) {
    *undoneWhole = true;
    const QString bak = BackupOfPreviousData(folders);
    if (!QFileInfo(bak).isDir() && !QDir().mkpath(bak))
        return false;
    const QString heldBak = hold + QStringLiteral("/DataBAK");
    const QString heldData = hold + QStringLiteral("/Data");
    if (!QDir().mkpath(heldBak) || !QDir().mkpath(heldData))
        return false;

    Journal journal(steps);
    auto fail = [&] {
        *undoneWhole = journal.Undo();
        return false;
    };

    for (const QString& file : FilesIn(bak)) {
        if (!journal.Move(file, heldBak + QLatin1Char('/') + QFileInfo(file).fileName()))
            return fail();
    }
    QStringList current;
    ListDataFiles(folders.data, &current);
    for (const QString& file : current) {
        if (!journal.Move(file, bak + QLatin1Char('/') + QFileInfo(file).fileName()))
            return fail();
    }
    for (const QString& file : incoming) {
        const QString name = QFileInfo(file).fileName();
        // What is left under this name (an empty file, or one too big to be listed) is kept aside
        // until the restore is complete.
        const QString existing = filenames::Resolve(folders.data, name);
        const QFileInfo info(existing);
        if (info.exists() || info.isSymLink()) {
            if (info.isDir() || !journal.Move(existing, heldData + QLatin1Char('/') + info.fileName()))
                return fail();
        }
        if (!journal.CopyIn(file, folders.data + QLatin1Char('/') + name))
            return fail();
    }
    journal.Keep();
    return true;
}

} // namespace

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

    const QString unpacked = NewTempSubfolder(folders, QStringLiteral("GMT"));
    if (unpacked.isEmpty()) {
        desktop.Message(kLoadTitle, QStringLiteral("\rNu pot scrie pe harddisk!"), msg::Error, msg::Ok);
        return false;
    }
    progress.SetText(QStringLiteral("Desfac baza de date..."));
    progress.Show();
    progress.ProcessEvents();

    bool done = false;
    QString hold;
    bool undoneWhole = true;
    try {
        QStringList incoming;
        // Nothing of the data folder is touched before the whole archive unpacked.
        if (UnpackArchive(archivePath, unpacked, progress) && ListDataFiles(unpacked, &incoming)) {
            hold = NewTempSubfolder(folders, QStringLiteral("OldBAK"));
            done = !hold.isEmpty() && ReplaceDataFiles(folders, incoming, hold, use, &undoneWhole);
        }
    } catch (...) {
        progress.Hide();
        RemoveFolder(unpacked);
        throw;
    }
    if (done) {
        desktop.Message(QStringLiteral("Informatie"),
                        QStringLiteral("\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !"),
                        msg::Information, msg::Ok);
    } else {
        desktop.Message(kRestoreTitle, QStringLiteral("\rRestaurare esuata!"), msg::Error, msg::Ok);
    }
    progress.Hide();
    RemoveFolder(unpacked);
    // When a failure could not be undone whole, the set-aside files stay in the temporary folder
    // for the rest of the run rather than being lost at once.
    if (!hold.isEmpty() && undoneWhole)
        RemoveFolder(hold);
    return done;
}

SaveResult SaveDatabase(const Folders& folders, const QString& target, Progress& progress, FileSteps* steps) {
    FileSteps plain;
    FileSteps& use = steps ? *steps : plain;

    progress.SetText(QStringLiteral("Pregatesc datele..."));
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
            RemoveFolder(copy);
            return SaveResult::NoCopy;
        }
        for (const QString& file : files) {
            if (QFileInfo(file).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0)
                DropProductionIndex(file);
        }
        scratch = NewTempFileName(folders, QStringLiteral("SaveTmp"), QStringLiteral(".tmp"));
        if (scratch.isEmpty()) {
            RemoveFolder(copy);
            return SaveResult::NoCopy;
        }
        progress.SetText(QStringLiteral("Salvez datele..."));
        progress.Show();
        progress.ProcessEvents();
        WriteArchive(copy, scratch, progress);
        if (!QFileInfo(scratch).isFile())
            throw sc::Error(QStringLiteral("The archive %1 was not written").arg(QDir::toNativeSeparators(scratch)));
        ReplaceWithCopy(scratch, target, use);
    } catch (...) {
        if (!scratch.isEmpty())
            QFile::remove(scratch);
        RemoveFolder(copy);
        progress.Hide();
        throw;
    }
    QFile::remove(scratch);
    RemoveFolder(copy);
    progress.Hide();
    return SaveResult::Saved;
}

#include "backup/DataFiles.h"

#include "backup/Archive.h"
#include "backup/FileSteps.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Table.h"
#include "store/ProductionIndex.h"
#include "platform/base/SystemError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kCopyChunk = 256 * 1024;

bool HasSuffix(const QString& name, const char* suffix) {
    return QFileInfo(name).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

// Waits for the shared write lock of a table: another station's write step holds it exclusively
// only for that step. The window repaints meanwhile.
bool LockForReading(sc::NativeFile& table, Progress& progress) {
    QDeadlineTimer deadline(dbase::Table::kDefaultTimeoutMs);
    int pause = 1;
    for (;;) {
        if (table.TryLock(dbase::Table::kWriteLock, 1, false))
            return true;
        if (deadline.hasExpired())
            return false;
        progress.ProcessEvents();
        QThread::msleep(pause);
        pause = std::min(pause * 2, 20);
    }
}

// Copies one data file into the new file `to` in chunks, so that the window stays responsive
// during a large table. Throws sc::Error with the reason; a partial `to` is removed.
void CopyDataFile(const QString& from, const QString& to, FileSteps& steps, Progress& progress,
                  archive::ByteProgress& meter) {
    const QString shown = QDir::toNativeSeparators(from);
    auto fail = [&](const QString& why) {
        throw sc::Error(QStringLiteral("Nu pot copia fisierul %1 pentru salvare: %2").arg(shown, why));
    };
    sc::NativeFile source;
    if (!source.Open(from, sc::NativeFile::ReadOnly))
        fail(source.ErrorString());
    std::optional<sc::RangeLock> lock;
    if (HasSuffix(from, "dbf")) {
        if (!LockForReading(source, progress))
            fail(QStringLiteral("tabela este blocata de alta statie"));
        lock.emplace(source, dbase::Table::kWriteLock, 1);
    }
    QFile dest(to);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        fail(sc::FileErrorText(dest));
    QString why;
    std::vector<char> buffer(kCopyChunk);
    for (qint64 offset = 0;;) {
        const qint64 n = source.ReadAt(offset, buffer.data(), kCopyChunk);
        if (n == 0)
            break;
        if (n < 0) {
            why = source.ErrorString();
            break;
        }
        if (!steps.Write(dest, buffer.data(), n, &why))
            break;
        offset += n;
        meter.Add(n);
        progress.ProcessEvents();
    }
    dest.close();
    if (why.isEmpty() && dest.error() != QFileDevice::NoError)
        why = sc::FileErrorText(dest);
    if (!why.isEmpty()) {
        QFile::remove(to);
        fail(why);
    }
}

} // namespace

bool ListDataFiles(const QString& folder, QStringList* files) {
    files->clear();
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    // System also brings fifos, sockets and devices on Unix: isFile() keeps regular files only. A
    // writer's scratch file (a stopped creation or rewrite) is never data.
    QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QFileInfo& info) {
                                     return !info.isFile() || info.size() <= 0 ||
                                            info.size() > std::numeric_limits<qint32>::max() ||
                                            !archive::CanHoldName(info.fileName()) ||
                                            filenames::IsScratchName(info.fileName());
                                 }),
                  entries.end());
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const int c = QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.fileName() < b.fileName();
    });
    for (const QFileInfo& info : entries)
        files->append(info.absoluteFilePath());
    return !files->isEmpty();
}

QString CopyDataFolder(const Folders& folders, const QString& source, Progress& progress, FileSteps* steps,
                       QList<LeftOutFile>* leftOut) {
    FileSteps plain;
    FileSteps& use = steps ? *steps : plain;
    const QString copy = NewTempSubfolder(folders, QStringLiteral("SaveRA"));
    if (copy.isEmpty())
        return QString();
    QStringList files;
    if (!ListDataFiles(source, &files)) {
        RemoveFolder(copy);
        return QString();
    }

    if (leftOut) {
        leftOut->clear();
        const QSet<QString> listed(files.cbegin(), files.cend());
        const QFileInfoList entries =
            QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            if (!info.isFile() || info.size() <= 0 || listed.contains(info.absoluteFilePath()))
                continue;
            const QString why = !archive::CanHoldName(info.fileName()) ? QStringLiteral("its name cannot be archived")
                                : info.size() > std::numeric_limits<qint32>::max()
                                    ? QStringLiteral("larger than an archive member can be")
                                    : QStringLiteral("not a data file");
            leftOut->append({info.fileName(), why});
        }
    }
    // The production index X.mdx of a table X.dbf is never archived: it is not copied either.
    QSet<QString> tables;
    for (const QString& file : files) {
        if (HasSuffix(file, "dbf"))
            tables.insert(QFileInfo(file).fileName().chopped(4).toCaseFolded());
    }
    QStringList toCopy;
    qint64 total = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (HasSuffix(file, "mdx") && tables.contains(info.fileName().chopped(4).toCaseFolded())) {
            if (leftOut)
                leftOut->append({info.fileName(), QStringLiteral("the index of a table")});
            continue;
        }
        toCopy << file;
        total += info.size();
    }

    archive::ByteProgress meter(progress, total);
    try {
        for (const QString& file : toCopy)
            CopyDataFile(file, copy + QLatin1Char('/') + QFileInfo(file).fileName(), use, progress, meter);
    } catch (...) {
        RemoveFolder(copy);
        throw;
    }
    return copy;
}

PackResult PackDataFolder(const Folders& folders, const QString& archivePath, Progress& progress, FileSteps* steps,
                          QList<LeftOutFile>* leftOut) {
    if (QFileInfo::exists(archivePath))
        QFile::remove(archivePath);

    progress.SetText(QStringLiteral("Pregatesc datele..."));
    progress.Show();
    QString copy;
    try {
        copy = CopyDataFolder(folders, folders.data, progress, steps, leftOut);
    } catch (...) {
        progress.Hide();
        throw;
    }
    progress.Hide();
    if (copy.isEmpty())
        return PackResult::NoCopy;

    // The copy goes on every path out of here, failures included.
    struct RemoveCopy {
        const QString& path;
        ~RemoveCopy() { RemoveFolder(path); }
    } removeCopy{copy};

    QStringList files;
    if (!ListDataFiles(copy, &files))
        return PackResult::NothingToArchive;
    for (const QString& file : files) {
        if (file.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive))
            DropProductionIndex(file);
    }

    progress.SetText(QStringLiteral("Salvez datele..."));
    progress.Show();
    try {
        WriteArchive(copy, archivePath, progress);
    } catch (...) {
        progress.Hide();
        throw;
    }
    progress.Hide();
    return PackResult::Written;
}

bool ArchiveDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress,
                     FileSteps* steps) {
    const PackResult result = PackDataFolder(folders, archivePath, progress, steps);
    if (result == PackResult::NoCopy)
        desktop.Message(QStringLiteral("Salvare"), QStringLiteral("Nu pot scrie pe harddisk!!"), msg::Error, msg::Ok);
    return result == PackResult::Written;
}

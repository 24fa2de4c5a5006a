#include "backup/DataFiles.h"

#include "backup/Archive.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/FileNames.h"
#include "store/ProductionIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kCopyChunk = 256 * 1024;

// Copies in chunks so that the window stays responsive during a large table.
bool CopyFileInChunks(const QString& from, const QString& to, Progress& progress) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    QFile::remove(to);
    QFile dest(to);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0 || dest.write(buffer.constData(), n) != n) {
            dest.close();
            dest.remove();
            return false;
        }
        progress.ProcessEvents();
    }
    dest.close();
    if (dest.error() != QFileDevice::NoError) {
        dest.remove();
        return false;
    }
    return true;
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

QString CopyDataFolder(const Folders& folders, const QString& source, Progress& progress) {
    const QString copy = NewTempSubfolder(folders, QStringLiteral("SaveRA"));
    if (copy.isEmpty())
        return QString();
    QStringList files;
    if (!ListDataFiles(source, &files)) {
        RemoveFolder(copy);
        return QString();
    }
    for (const QString& file : files) {
        CopyFileInChunks(file, copy + QLatin1Char('/') + QFileInfo(file).fileName(), progress);
        progress.ProcessEvents();
    }
    return copy;
}

PackResult PackDataFolder(const Folders& folders, const QString& archivePath, Progress& progress) {
    if (QFileInfo::exists(archivePath))
        QFile::remove(archivePath);

    progress.SetText(QStringLiteral("Pregatesc datele..."));
    progress.Show();
    QString copy;
    try {
        copy = CopyDataFolder(folders, folders.data, progress);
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

bool ArchiveDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress) {
    const PackResult result = PackDataFolder(folders, archivePath, progress);
    if (result == PackResult::NoCopy)
        desktop.Message(QStringLiteral("Salvare"), QStringLiteral("Nu pot scrie pe harddisk!!"), msg::Error, msg::Ok);
    return result == PackResult::Written;
}

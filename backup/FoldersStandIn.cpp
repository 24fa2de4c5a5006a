// Temporary-folder operations for builds in which core does not provide them yet; backup/CMakeLists
// adds this file only then, so the archive code links and runs on its own.
#include "core/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool RemoveFolder(const QString& path) {
    QDir dir(path);
    return !dir.exists() || dir.removeRecursively();
}

QString NewTempFileName(const Folders& folders, const QString& prefix, const QString& ext) {
    const QString folder = folders.temp + QStringLiteral("/TmpRA");
    if (!QDir().mkpath(folder))
        return QString();
    for (int n = 0; n <= 9999; ++n) {
        const QString name = folder + QLatin1Char('/') + prefix + QString::number(n) + ext;
        if (QFileInfo::exists(name))
            QFile::remove(name);
        if (!QFileInfo::exists(name))
            return name;
    }
    return QString();
}

QString NewTempSubfolder(const Folders& folders, const QString& prefix) {
    if (!QDir().mkpath(folders.temp))
        return QString();
    for (int n = 0; n < 50; ++n) {
        const QString path = folders.temp + QLatin1Char('/') + prefix + QString::number(n);
        if (QFileInfo::exists(path) && !RemoveFolder(path))
            continue;
        if (QDir().mkdir(path))
            return path;
    }
    return QString();
}

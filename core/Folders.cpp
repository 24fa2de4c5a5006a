#include "core/Folders.h"

#include "platform/base/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

QString WithoutTrailingSeparator(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')) && !QDir(path).isRoot())
        path.chop(1);
    return path;
}

// The absolute path with "." and ".." resolved, and symbolic links resolved as far as the path
// exists; "C:" stands for the drive's root.
QString Resolved(const QString& path) {
    QString absolute = QDir::fromNativeSeparators(path);
    if (absolute.size() == 2 && absolute.at(1) == u':')
        absolute += u'/';
    absolute = QDir::cleanPath(QFileInfo(absolute).absoluteFilePath());
    QString head = absolute;
    QStringList rest;
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty()) {
            rest.prepend(canonical);
            return QDir::cleanPath(rest.join(u'/'));
        }
        const qsizetype slash = head.lastIndexOf(u'/');
        if (slash <= 0 || QDir(head).isRoot())
            return absolute;
        rest.prepend(head.mid(slash + 1));
        head = head.left(slash);
        if (!head.contains(u'/'))
            head += u'/'; // "C:" as the root "C:/"
    }
}

bool SameOrInside(const QString& folder, const QString& base, bool inside) {
    if (folder.compare(base, Qt::CaseInsensitive) == 0)
        return true;
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    return inside && folder.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

FolderUse folderops::ProgramUseOf(const Folders& folders, const QString& folder) {
    const QString chosen = Resolved(folder);
    if (SameOrInside(chosen, Resolved(folders.data), false))
        return FolderUse::Data;
    if (SameOrInside(chosen, Resolved(folders.program + QStringLiteral("/DataBAK")), false) ||
        SameOrInside(chosen, Resolved(folders.temp), true) || SameOrInside(chosen, Resolved(folders.dbWork), true))
        return FolderUse::Emptied;
    return FolderUse::None;
}

Folders Folders::ForProgramFolder(const QString& programFolder) {
    Folders f;
    f.program = WithoutTrailingSeparator(QDir::fromNativeSeparators(programFolder));
    f.temp = f.program + QStringLiteral("/Temp");
    f.localData = f.program + QStringLiteral("/Data");
    f.data = f.localData;
    f.dbWork = f.program + QStringLiteral("/TEMPSQL");
    f.scans = f.program;
    return f;
}

bool folderops::RemoveFolder(const QString& path) {
    // An empty path would name the working folder, a root the whole volume: never ours to delete.
    if (path.trimmed().isEmpty() || QDir(path).isRoot())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

QString folderops::NewTempFileName(const Folders& folders, const QString& prefix, const QString& ext) {
    const QString folder = folders.temp + QStringLiteral("/TmpRA");
    if (!QDir().mkpath(folder))
        return QString();

    // Names are compared without regard to case, as the data folders' are: "TMPSV0.SAV" occupies
    // the name "TmpSv0.sav" too. One listing serves all candidates.
    QHash<QString, QString> present;
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        present.insert(entry.toLower(), entry);

    for (int n = 0; n <= 9999; ++n) {
        const QString name = prefix + QString::number(n) + ext;
        const auto it = present.constFind(name.toLower());
        if (it != present.constEnd()) {
            const QString existing = folder + u'/' + it.value();
            // A file still open elsewhere cannot be deleted; a folder of that name is no file to
            // delete. Either keeps the name occupied.
            if (!QFileInfo(existing).isFile() || !QFile::remove(existing) || QFileInfo::exists(existing))
                continue;
        }
        return folder + u'/' + name;
    }
    return QString();
}

QString folderops::NewTempSubfolder(const Folders& folders, const QString& prefix) {
    if (!QDir().mkpath(folders.temp))
        return QString();
    for (int n = 0; n < 50; ++n) {
        const QString wanted = folders.temp + u'/' + prefix + QString::number(n);
        const QString existing = filenames::Resolve(folders.temp, prefix + QString::number(n));
        if (QFileInfo(existing).isDir() && !folderops::RemoveFolder(existing))
            continue;
        if (QFileInfo::exists(existing) || QFileInfo(existing).isSymLink())
            continue; // a file of that name
        if (QDir().mkdir(wanted) && QFileInfo(wanted).isDir())
            return wanted;
    }
    return QString();
}

/*
 * Finds files whatever the case of their names and removes stale scratch files from a folder.
 * ScratchKind reads the role and the target from the name alone; RemoveLeftovers then judges a
 * creation scratch by its target or its lock, and a rewrite scratch by its age. Commit and
 * replacement scratches are recognised but stay in place.
 */
#include "platform/base/FileNames.h"

#include "platform/base/NativeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace filenames {

// An exact match wins and spares the folder listing. When nothing matches, the path comes back as
// asked, so the caller still has a usable name for a missing file.
QString Resolve(const QString& folder, const QString& name) {
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    }
    return exact;
}

QString ResolvePath(const QString& path) {
    const QFileInfo info(path);
    return Resolve(info.path(), info.fileName());
}

bool FileExists(const QString& path) {
    return QFileInfo(ResolvePath(path)).isFile();
}

// "a.dbf.12.new" loses ".new", then the digits, giving Rewrite with target "a.dbf"; "a.dbf.tmp"
// has no digits and gives Commit. "a.12.tmp" gives None, because "a" is left without an extension.
// The target is written only when a kind is found.
Scratch ScratchKind(const QString& name, QString* target) {
    const bool tmp = name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive);
    const bool fresh = name.endsWith(QLatin1String(".new"), Qt::CaseInsensitive);
    if (!tmp && !fresh)
        return Scratch::None;
    QString base = name.chopped(4);
    bool withPid = false;
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot + 1 < base.size()) {
        bool digits = true;
        for (qsizetype i = dot + 1; i < base.size(); ++i)
            digits = digits && base.at(i).isDigit() && base.at(i).unicode() < 128;
        if (digits) {
            withPid = true;
            base.truncate(dot);
        }
    }
    // The file it stands for has a name and an extension of its own.
    const qsizetype extension = base.lastIndexOf(QLatin1Char('.'));
    if (extension <= 0 || extension + 1 >= base.size())
        return Scratch::None;
    if (target)
        *target = base;
    if (withPid)
        return tmp ? Scratch::Creation : Scratch::Rewrite;
    return tmp ? Scratch::Commit : Scratch::Replacement;
}

namespace {

// Whether a live writer holds the creation scratch at `path`. A scratch that cannot be opened is
// taken as held: nothing is removed on a guess.
bool CreationScratchHeld(const QString& path) {
    sc::NativeFile file;
    if (file.OpenRegular(path, sc::NativeFile::ReadWrite) != sc::NativeFile::Opened::Yes)
        return true;
    if (!file.TryLock(kCreationScratchLock, 1, true))
        return true;
    file.Unlock(kCreationScratchLock, 1);
    return false;
}

} // namespace

QStringList RemoveLeftovers(const QString& folder, const QDateTime& now) {
    QStringList removed;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        QString target;
        const Scratch kind = ScratchKind(info.fileName(), &target);
        bool stale = false;
        // An existing target settles it without trying the lock; the lookup ignores case, so a
        // target saved as "A.DBF" also counts for "a.dbf".
        if (kind == Scratch::Creation)
            stale = FileExists(QDir(folder).filePath(target)) || !CreationScratchHeld(info.filePath());
        else if (kind == Scratch::Rewrite)
            stale = info.lastModified().addSecs(kRewriteScratchMinutes * 60) < now;
        // Only names whose removal succeeded are reported; a file that cannot be deleted stays for
        // a later call.
        if (stale && info.isFile() && QFile::remove(info.filePath()))
            removed << info.fileName();
    }
    return removed;
}

} // namespace filenames

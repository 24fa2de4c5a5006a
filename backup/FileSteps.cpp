#include "backup/FileSteps.h"

#include "platform/base/Error.h"
#include "platform/base/NativeFile.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

namespace {

constexpr qint64 kBlock = 256 * 1024;

// Streams `in` into `out` through steps.Write.
bool CopyContent(QFile& in, QFileDevice& out, FileSteps& steps, QString* error) {
    std::vector<char> buffer(kBlock);
    for (;;) {
        const qint64 got = in.read(buffer.data(), kBlock);
        if (got < 0) {
            *error = QCoreApplication::translate("backup", "Nu pot citi fisierul %1: %2")
                         .arg(QDir::toNativeSeparators(in.fileName()), sc::FileErrorText(in));
            return false;
        }
        if (got == 0)
            return true;
        if (!steps.Write(out, buffer.data(), got, error))
            return false;
    }
}

} // namespace

bool FileSteps::Rename(const QString& from, const QString& to, QString* error) {
    // Never through QFile::rename: when the target appears meanwhile it falls back to truncating
    // that file and copying over it.
    QString why;
    if (sc::RenameNoReplace(from, to, &why))
        return true;
    if (!QFileInfo::exists(to) && !QFileInfo(to).isSymLink() && QFileInfo(from).isFile()) {
        // Across volumes. The copy never stands under the final name before it is whole on disk,
        // and the source goes only after that, its folder being written through last. The scratch
        // name is that of a new file written before its no-replace rename, which backups leave
        // out and the next start removes once `to` exists.
        const QString scratch =
            to + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".tmp");
        QFile::remove(scratch);
        if (backup::CopyNewFile(from, scratch, *this, &why)) {
            if (!sc::RenameNoReplace(scratch, to, &why)) {
                QFile::remove(scratch);
            } else {
                sc::SyncFolder(QFileInfo(to).absolutePath());
                if (Remove(from)) {
                    sc::SyncFolder(QFileInfo(from).absolutePath());
                    return true;
                }
                QFile::remove(to);
                why = QCoreApplication::translate("backup", "Nu pot sterge fisierul %1")
                          .arg(QDir::toNativeSeparators(from));
            }
        }
    }
    if (error)
        *error = QCoreApplication::translate("backup", "Nu pot muta fisierul %1 in %2: %3")
                     .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to), why);
    return false;
}

bool FileSteps::Write(QFileDevice& out, const char* data, qint64 length, QString* error) {
    if (sc::WriteAll(out, data, length))
        return true;
    if (error)
        *error = QCoreApplication::translate("backup", "Nu pot scrie fisierul %1: %2")
                     .arg(QDir::toNativeSeparators(out.fileName()), sc::FileErrorText(out));
    return false;
}

bool FileSteps::Remove(const QString& path) {
    return QFile::remove(path) || !(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
}

namespace backup {

bool CopyNewFile(const QString& from, const QString& to, FileSteps& steps, QString* error) {
    QString why;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        why = QCoreApplication::translate("backup", "Nu pot deschide fisierul %1: %2")
                  .arg(QDir::toNativeSeparators(from), sc::FileErrorText(in));
    } else {
        QFile out(to);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            why = QCoreApplication::translate("backup", "Nu pot crea fisierul %1: %2")
                      .arg(QDir::toNativeSeparators(to), sc::FileErrorText(out));
        } else {
            bool ok = CopyContent(in, out, steps, &why);
            // A full disk may show only when the last buffered bytes go out.
            if (ok && !out.flush()) {
                why = QCoreApplication::translate("backup", "Nu pot scrie fisierul %1: %2")
                          .arg(QDir::toNativeSeparators(to), sc::FileErrorText(out));
                ok = false;
            }
            out.close();
            if (ok && !sc::SyncFile(to)) {
                why = QCoreApplication::translate("backup", "Nu pot scrie pe disc fisierul %1")
                          .arg(QDir::toNativeSeparators(to));
                ok = false;
            }
            if (ok)
                return true;
            QFile::remove(to);
        }
    }
    if (error)
        *error = why;
    return false;
}

void ReplaceWithCopy(const QString& from, const QString& to, FileSteps& steps) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw sc::Error(QCoreApplication::translate("backup", "Nu pot deschide fisierul %1: %2")
                            .arg(QDir::toNativeSeparators(from), sc::FileErrorText(in)));
    // QSaveFile writes a fresh file beside `to` and renames it over `to` on commit; until then the
    // old file stays whole.
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw sc::Error(QCoreApplication::translate("backup", "Nu pot crea fisierul %1: %2")
                            .arg(QDir::toNativeSeparators(to), sc::FileErrorText(out)));
    QString why;
    if (!CopyContent(in, out, steps, &why)) {
        out.cancelWriting();
        throw sc::Error(why);
    }
    if (!out.commit())
        throw sc::Error(QCoreApplication::translate("backup", "Nu pot scrie fisierul %1: %2")
                            .arg(QDir::toNativeSeparators(to), sc::FileErrorText(out)));
    sc::SyncFolder(QFileInfo(to).absolutePath());
}

} // namespace backup

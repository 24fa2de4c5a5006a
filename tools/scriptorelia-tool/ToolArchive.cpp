// archive pack|unpack|verify: backup archives with the program's own writer and reader.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "backup/Archive.h"
#include "backup/BlockCache.h"
#include "backup/DataFiles.h"
#include "backup/FileSteps.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>
#include <memory>

namespace tool {

namespace {

//: The command and option names and the upper-case argument names stay as they are.
const char* const kSynopsis = QT_TRANSLATE_NOOP("tool", "archive pack DATA_DIR OUT.scf [--temp DIR] [--threads N] | "
                                                        "archive unpack IN.scf DIR | archive verify IN.scf");

const QString kScratchPrefix = QStringLiteral("scriptorelia-pack-");

// The scratch folder of one pack: "scriptorelia-pack-<pid>-<random>" under the temporary base,
// beside the lock file of the same name + ".lock", taken before the folder is made and held
// while the tool runs. Removed on every way out of the pack; a run that was killed leaves both,
// and the next pack under the same base removes every such folder whose lock its owner no longer
// holds (the process is gone from this machine).
class ScratchFolder {
public:
    explicit ScratchFolder(const QString& base) {
        RemoveAbandoned(base);
        const QString name = kScratchPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
                             QString::number(QRandomGenerator::global()->generate(), 16);
        m_path = base + QLatin1Char('/') + name;
        m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
        m_lock->setStaleLockTime(0); // stale only when its process is gone, however long it ran
        if (!m_lock->tryLock(0) || !QDir().mkpath(m_path))
            throw sc::Error(QCoreApplication::translate("tool", "nu pot crea un folder temporar in %1").arg(base));
    }
    ~ScratchFolder() {
        folderops::RemoveFolder(m_path);
        m_lock->unlock();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const QString& Path() const { return m_path; }

private:
    static void RemoveAbandoned(const QString& base) {
        const QDir dir(base);
        const QStringList pattern{kScratchPrefix + QLatin1Char('*')};
        QSet<QString> names;
        for (const QString& folder : dir.entryList(pattern, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            names.insert(folder);
        for (const QString& file : dir.entryList(pattern, QDir::Files | QDir::Hidden)) {
            if (file.endsWith(QLatin1String(".lock")))
                names.insert(file.chopped(5));
        }
        for (const QString& name : names) {
            QLockFile lock(dir.filePath(name + QStringLiteral(".lock")));
            lock.setStaleLockTime(0);
            // Had at once when its owner is gone, or when only the folder is left (a cleanup cut
            // short after the lock file went).
            if (!lock.tryLock(0))
                continue;
            folderops::RemoveFolder(dir.filePath(name));
            lock.unlock();
        }
    }

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

void PrintError(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int Pack(Options& options) {
    const QString data = options.TakePositional(QStringLiteral("DATA_DIR"));
    const QString out = QFileInfo(options.TakePositional(QStringLiteral("OUT.scf"))).absoluteFilePath();
    // The copy of a large data folder may need a roomier place than the system's temporary folder.
    const QString tempBase = options.TakeValue(QStringLiteral("--temp"));
    // Compressing threads; 0 (the default) takes as many as the machine has cores.
    const QString threadsText = options.TakeValue(QStringLiteral("--threads"), QStringLiteral("0"));
    bool threadsOk = false;
    const int threads = threadsText.toInt(&threadsOk);
    if (!threadsOk || threads < 0)
        throw sc::Error(QCoreApplication::translate("tool", "--threads: '%1' is not a valid number").arg(threadsText));
    options.ExpectEnd();
    if (!QFileInfo(data).isDir())
        throw sc::Error(QCoreApplication::translate("tool", "no data folder %1").arg(data));

    const ScratchFolder scratch(tempBase.isEmpty() ? QDir::tempPath() : QFileInfo(tempBase).absoluteFilePath());
    Folders folders;
    folders.temp = scratch.Path() + QStringLiteral("/Temp");
    folders.data = QFileInfo(data).absoluteFilePath();

    // As the save does: the archive is made in the scratch folder and put in place by a copy
    // beside OUT renamed over it, so that OUT is the old archive or the new one, never a part.
    const QString made = scratch.Path() + QStringLiteral("/archive.scf");
    SilentProgress progress;
    QList<LeftOutFile> leftOut;
    // An earlier archive of this data folder at OUT lends the blocks that have not changed since.
    archive::BlockCache cache(folders.data);
    cache.Load(out);
    switch (backup::PackDataFolder(folders, made, progress, nullptr, &leftOut, threads, &cache)) {
    case PackResult::Written:
        break;
    case PackResult::NoCopy:
        throw sc::Error(
            QCoreApplication::translate("tool", "nothing to archive in %1 (or no temporary folder)").arg(data));
    case PackResult::NothingToArchive:
        throw sc::Error(QCoreApplication::translate("tool", "nothing to archive in %1 (only index files)").arg(data));
    }
    FileSteps steps;
    backup::ReplaceWithCopy(made, out, steps);
    cache.Save(out); // only a shortcut for the next pack: its failure is no failure
    for (const LeftOutFile& file : leftOut)
        //: %1 is a file name, %2 why it was not archived
        PrintError(QCoreApplication::translate("tool", "left out: %1 (%2)").arg(file.name, file.why));
    return 0;
}

int Unpack(Options& options) {
    const QString in = options.TakePositional(QStringLiteral("IN.scf"));
    const QString dir = options.TakePositional(QStringLiteral("DIR"));
    options.ExpectEnd();
    if (!QDir().mkpath(dir))
        throw sc::Error(QCoreApplication::translate("tool", "nu pot crea folderul %1").arg(dir));
    SilentProgress progress;
    QString reason;
    archive::UnpackCounts counts;
    if (!UnpackArchive(in, dir, progress, &reason, archive::kReadBufferSize, 0, &counts))
        throw sc::Error(reason);
    Print(QCoreApplication::translate("tool", "%1 members unpacked, %2 bytes")
              .arg(QString::number(counts.members), QString::number(counts.bytes)));
    return 0;
}

int Verify(Options& options) {
    const QString in = options.TakePositional(QStringLiteral("IN.scf"));
    options.ExpectEnd();
    QString reason;
    const bool ok = archive::VerifyArchive(
        in,
        [](const archive::Member& m) {
            Print(QStringLiteral("%1\t%2\t%3").arg(m.name, QString::number(m.size), QString::number(m.compressedSize)));
        },
        &reason);
    if (!ok)
        throw sc::Error(reason);
    return 0;
}

} // namespace

int Archive(QStringList args) {
    if (args.isEmpty())
        Usage(QCoreApplication::translate("tool", kSynopsis));
    const QString sub = args.takeFirst();
    Options options(args);
    if (sub == QLatin1String("pack"))
        return Pack(options);
    if (sub == QLatin1String("unpack"))
        return Unpack(options);
    if (sub == QLatin1String("verify"))
        return Verify(options);
    Usage(QCoreApplication::translate("tool", kSynopsis));
}

} // namespace tool

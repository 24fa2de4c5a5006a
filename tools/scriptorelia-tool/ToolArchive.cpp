// archive pack|unpack|verify: backup archives with the program's own writer and reader.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "backup/Archive.h"
#include "backup/DataFiles.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tool {

namespace {

const char* const kSynopsis = "archive pack DATA_DIR OUT.scf [--temp DIR] | archive unpack IN.scf DIR | "
                              "archive verify IN.scf";

int Pack(Options& options) {
    const QString data = options.TakePositional(QStringLiteral("DATA_DIR"));
    const QString out = options.TakePositional(QStringLiteral("OUT.scf"));
    // The copy of a large data folder may need a roomier place than the system's temporary folder.
    const QString tempBase = options.TakeValue(QStringLiteral("--temp"));
    options.ExpectEnd();
    if (!QFileInfo(data).isDir())
        throw sc::Error(QStringLiteral("no data folder ") + data);

    QTemporaryDir temp(tempBase.isEmpty() ? QDir::tempPath() + QStringLiteral("/scriptorelia-pack-XXXXXX")
                                          : tempBase + QStringLiteral("/scriptorelia-pack-XXXXXX"));
    if (!temp.isValid())
        throw sc::Error(QStringLiteral("cannot make a temporary folder: ") + temp.errorString());
    Folders folders;
    folders.temp = temp.path() + QStringLiteral("/Temp");
    folders.data = QFileInfo(data).absoluteFilePath();

    SilentProgress progress;
    switch (PackDataFolder(folders, QFileInfo(out).absoluteFilePath(), progress)) {
    case PackResult::Written:
        return 0;
    case PackResult::NoCopy:
        throw sc::Error(QStringLiteral("nothing to archive in %1 (or no temporary folder)").arg(data));
    case PackResult::NothingToArchive:
        throw sc::Error(QStringLiteral("no file of %1 could be copied").arg(data));
    }
    return 1;
}

// Remembers the member count that the reader announces.
class CountingProgress : public SilentProgress {
public:
    void SetMaximum(int maximum) override { m_maximum = maximum; }
    int Maximum() const { return m_maximum; }

private:
    int m_maximum = 0;
};

int Unpack(Options& options) {
    const QString in = options.TakePositional(QStringLiteral("IN.scf"));
    const QString dir = options.TakePositional(QStringLiteral("DIR"));
    options.ExpectEnd();
    if (!QDir().mkpath(dir))
        throw sc::Error(QStringLiteral("cannot make the folder ") + dir);
    CountingProgress progress;
    QString reason;
    if (!UnpackArchive(in, dir, progress, &reason))
        throw sc::Error(reason);
    Print(QStringLiteral("%1 members unpacked").arg(progress.Maximum()));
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
        Usage(QString::fromLatin1(kSynopsis));
    const QString sub = args.takeFirst();
    Options options(args);
    if (sub == QLatin1String("pack"))
        return Pack(options);
    if (sub == QLatin1String("unpack"))
        return Unpack(options);
    if (sub == QLatin1String("verify"))
        return Verify(options);
    Usage(QString::fromLatin1(kSynopsis));
}

} // namespace tool

// The restore of a backup as the program runs it: RestoreDatabase with the program's progress
// window (offscreen unless a display is given), over a data folder that holds a copy of the
// files the archive was made of, so that the old files go to "DataBAK" as in use. Prints the
// wall time of the restore alone (the copy made beforehand is not counted).
//
//   bench_restore ARCHIVE DATA_DIR WORK_DIR
#include "backup/Restore.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Unit7.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_restore ARCHIVE DATA_DIR WORK_DIR\n");
        return 2;
    }
    const QString archive = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString source = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString work = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
    const Folders folders = Folders::ForProgramFolder(work + QStringLiteral("/program"));
    folderops::RemoveFolder(folders.program);
    QDir().mkpath(folders.data);
    QDir().mkpath(folders.temp);
    // The data in use before the restore: the same files, copied (not linked, so that moving them
    // aside is what it is in use).
    for (const QFileInfo& file : QDir(source).entryInfoList(QDir::Files)) {
        if (!QFile::copy(file.absoluteFilePath(), folders.data + QLatin1Char('/') + file.fileName())) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(file.absoluteFilePath()));
            return 1;
        }
    }

    TContor contor;
    SilentDesktop desktop(MessageResult::Ok);
    QElapsedTimer timer;
    timer.start();
    const bool ended = backup::RestoreDatabase(folders, archive, desktop, contor);
    const double seconds = double(timer.elapsed()) / 1000.0;
    const bool restored = ended && QFileInfo::exists(folders.data + QStringLiteral("/REGIS.DBF")) &&
                          !QFileInfo::exists(folders.data + QStringLiteral("/.restaurare"));
    folderops::RemoveFolder(folders.program);
    if (!restored) {
        std::fprintf(stderr, "the restore failed\n");
        return 1;
    }
    std::printf("%.2f s\n", seconds);
    return 0;
}

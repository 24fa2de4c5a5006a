// The automatic backup at exit as the program runs it: RunAutomaticBackup with the program's
// progress window (offscreen unless a display is given), the remote copy declined. Prints the
// wall time and the archive's size. With "keep" the backups of earlier runs stay in the backup
// folder, and the new one with them: the backup after a day's work, beside yesterday's.
//
//   bench_exit_backup DATA_DIR WORK_DIR [keep]
#include "backup/AutoBackup.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Unit7.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool keep = argc == 4 && qstrcmp(argv[3], "keep") == 0;
    if (argc != 3 && !keep) {
        std::fprintf(stderr, "usage: bench_exit_backup DATA_DIR WORK_DIR [keep]\n");
        return 2;
    }
    const QString work = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    Folders folders = Folders::ForProgramFolder(work + QStringLiteral("/program"));
    folders.data = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString backups = work + QStringLiteral("/backups");
    folderops::RemoveFolder(folders.temp);
    if (!keep)
        folderops::RemoveFolder(backups);
    QDir().mkpath(folders.temp);

    TContor contor;
    SilentDesktop desktop(MessageResult::No);
    QElapsedTimer timer;
    timer.start();
    const QString made = backup::RunAutomaticBackup(folders, backups, desktop, contor, {});
    const double seconds = double(timer.elapsed()) / 1000.0;
    if (made.isEmpty()) {
        std::fprintf(stderr, "the backup failed\n");
        return 1;
    }
    std::printf("%.2f s, %lld bytes\n", seconds, static_cast<long long>(QFileInfo(made).size()));
    folderops::RemoveFolder(folders.temp);
    if (!keep)
        folderops::RemoveFolder(backups);
    return 0;
}

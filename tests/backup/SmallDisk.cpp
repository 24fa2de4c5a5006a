/*
 * Mounts a tmpfs of a fixed size on a folder for the object's lifetime; where that cannot be done,
 * the reason is left in m_why instead.
 */
#include "tests/backup/SmallDisk.h"

#include <QDir>
#include <QProcess>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

bool Run(const QString& program, const QStringList& arguments, QString* why) {
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started also ends here, since waitForFinished then returns false;
    // its reason comes from errorString, as stderr is empty.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed() +
               process.errorString();
        return false;
    }
    return true;
}

} // namespace

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder) {
#ifdef Q_OS_WIN
    m_why = QStringLiteral("a small disk is a tmpfs mount, which Windows has not");
#else
    if (geteuid() != 0) {
        m_why = QStringLiteral("a small disk is a tmpfs mount, which needs root");
        return;
    }
    if (!QDir().mkpath(folder)) {
        m_why = QStringLiteral("cannot make ") + folder;
        return;
    }
    m_mounted = Run(QStringLiteral("mount"),
                    {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(bytes), "tmpfs", folder}, &m_why);
#endif
}

SmallDisk::~SmallDisk() {
    // Unmounts only what the constructor mounted; a failure here is dropped, and the folder itself
    // stays.
    if (m_mounted) {
        QString why;
        Run(QStringLiteral("umount"), {m_folder}, &why);
    }
}

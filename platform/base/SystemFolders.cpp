/*
 * Collects the program and system folders from the environment on Windows, and returns a fixed
 * list elsewhere.
 */
#include "platform/base/SystemFolders.h"

#include <QDir>
#include <QProcessEnvironment>

namespace systemfolders {

QStringList InstalledProgramPrefixes() {
#ifdef Q_OS_WIN
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList prefixes;
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"}) {
        const QString value = env.value(QString::fromLatin1(name));
        // Unset variables are skipped, and two that name the same folder give one entry even when
        // their letter case differs.
        if (!value.isEmpty() && !prefixes.contains(QDir::fromNativeSeparators(value), Qt::CaseInsensitive))
            prefixes << QDir::fromNativeSeparators(value);
    }
    return prefixes;
#else
    return {QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin")};
#endif
}

} // namespace systemfolders

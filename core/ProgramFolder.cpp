/*
 * Picks a run's program folder by trying its sources in turn and stopping at the first that
 * answers. ForThisRun gathers the facts from Qt and the platform. Choose then decides from them,
 * looking at the disk and, for a relative option, at the current directory. It creates no folder
 * and keeps nothing between calls, so the answer can change when the disk does.
 */
#include "core/ProgramFolder.h"

#include "platform/base/Error.h"
#include "platform/base/SystemFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace programfolder {

namespace {

const QString kOption = QStringLiteral("--program-folder");

// Absolute, with "." and ".." resolved and no trailing separator; a relative path counts from base.
QString Absolute(const QString& path, const QString& base) {
    const QString given = QDir::fromNativeSeparators(path.trimmed());
    return QDir::cleanPath(QDir(base).absoluteFilePath(given));
}

// Both paths must already be clean and use forward slashes. The added slash keeps /usr from
// matching /usrdata, while /usr itself and /usr/bin both count as inside.
bool Inside(const QString& path, const QString& prefix) {
    return path.compare(prefix, Qt::CaseInsensitive) == 0 ||
           path.startsWith(prefix + QLatin1Char('/'), Qt::CaseInsensitive);
}

QString NamedOnCommandLine(const QStringList& arguments, bool* named) {
    *named = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString value;
        if (arguments[i] == kOption) {
            *named = true;
            value = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        } else if (arguments[i].startsWith(kOption + QLatin1Char('='))) {
            *named = true;
            value = arguments[i].mid(kOption.size() + 1);
        } else {
            continue;
        }
        // The first occurrence decides, by returning or throwing here. In "--program-folder
        // --other" the next option is not taken for a folder.
        if (value.trimmed().isEmpty() || value.startsWith(QLatin1String("--")))
            //: The option's name stays as it is.
            throw sc::Error(
                QCoreApplication::translate("programfolder", "Optiunea --program-folder cere numele unui director."));
        return Absolute(value, QDir::currentPath());
    }
    return {};
}

QString NamedInUserSettings(const QString& file) {
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return {};
    // Lines "key=value" read as written (UTF-8): a Windows path keeps its backslashes, which an
    // INI reader would take for escapes. Lines starting with '#' or ';' and "[section]" lines
    // are ignored; the last ProgramFolder line counts.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString value;
    while (!in.atEnd()) {
        const QString line = QString::fromUtf8(in.readLine()).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The key must match exactly, so "#ProgramFolder=x" does not count. A later
        // "ProgramFolder=" with no value clears an earlier one.
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("ProgramFolder"))
            value = line.mid(equals + 1).trimmed();
    }
    if (value.isEmpty())
        return {};
    // A relative folder counts from the settings file's own folder.
    return Absolute(value, QFileInfo(file).absolutePath());
}

} // namespace

bool RunsFromOwnFolder(const QString& executableFolder, const QStringList& installedPrefixes) {
    const QFileInfo info(executableFolder);
    if (!info.isDir() || !info.isWritable())
        return false;
    // Links are resolved first, so a link elsewhere that leads into a program prefix still counts
    // as installed. Each prefix is tested as given and resolved, since it may itself be a link.
    const QString real = info.canonicalFilePath();
    for (const QString& prefix : installedPrefixes) {
        const QString given = QDir::cleanPath(QDir::fromNativeSeparators(prefix));
        // An empty prefix would have Inside look for a leading "/", which every absolute Unix path
        // has, and every copy would seem installed.
        if (given.isEmpty() || QDir(given).isRoot())
            continue;
        const QString canonical = QFileInfo(given).canonicalFilePath();
        if (Inside(real, given) || (!canonical.isEmpty() && Inside(real, canonical)))
            return false;
    }
    return true;
}

Choice Choose(const Inputs& inputs) {
    bool named = false;
    const QString onCommandLine = NamedOnCommandLine(inputs.arguments, &named);
    if (named)
        return {onCommandLine, Source::CommandLine};
    if (RunsFromOwnFolder(inputs.executableFolder, inputs.installedPrefixes))
        return {inputs.executableFolder, Source::OwnFolder};
    // Reached only when the copy does not run from its own folder, so the setting has no effect on
    // an unpacked copy in a writable folder.
    const QString inSettings = NamedInUserSettings(inputs.userSettingsFile);
    if (!inSettings.isEmpty())
        return {inSettings, Source::UserSetting};
    if (inputs.userDataFolder.isEmpty())
        throw sc::Error(QCoreApplication::translate(
            "programfolder", "Nu gasesc directorul utilizatorului in care programul isi pastreaza fisierele."));
    return {QDir::cleanPath(QDir::fromNativeSeparators(inputs.userDataFolder)), Source::UserData};
}

// The application object must exist before this call, because the executable's folder and the
// arguments come from it.
Inputs ForThisRun() {
    Inputs inputs;
    inputs.executableFolder = QCoreApplication::applicationDirPath();
    inputs.arguments = QCoreApplication::arguments();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An unknown location leaves the field empty instead of producing a path at the root of the
    // disk. Choose relies on that emptiness to skip the settings file or report the missing
    // folder.
    if (!config.isEmpty())
        inputs.userSettingsFile = config + QStringLiteral("/Scriptorelia/Scriptorelia.conf");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        inputs.userDataFolder = data + QStringLiteral("/Scriptorelia");
    inputs.installedPrefixes = systemfolders::InstalledProgramPrefixes();
    return inputs;
}

} // namespace programfolder

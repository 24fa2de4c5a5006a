#pragma once

#include <QString>
#include <QStringList>

// Which folder a run uses as its program folder (settings, Data, Temp, backups).
//
// A copy runs from its own folder when the folder of its executable is writable by this user and
// lies under none of the system's program prefixes (/usr, /bin, /sbin; Program Files): the tests,
// a build tree and an unpacked copy keep everything beside the executable, as they always did. Any
// other copy is an installed one: its program folder is the one named in the per-user settings
// file, or else a folder of the user's own (~/.local/share/Scriptorelia, the user's AppData).
// "--program-folder DIR" on the command line overrides both.
namespace programfolder {

struct Inputs {
    QString executableFolder;      // folder of the executable
    QStringList arguments;         // the command line, the program's name first
    QString userSettingsFile;      // per-user settings file; its key ProgramFolder names the folder
    QString userDataFolder;        // program folder of an installed copy when none is named
    QStringList installedPrefixes; // an executable under one of them is an installed copy
};

enum class Source { CommandLine, OwnFolder, UserSetting, UserData };

struct Choice {
    QString folder; // absolute, without a trailing separator; it may not exist yet
    Source source = Source::OwnFolder;
};

// The folder named by --program-folder, else the executable's folder when the copy runs from it,
// else the per-user setting, else the per-user folder. Throws sc::Error when --program-folder
// names no folder or no per-user folder is known.
Choice Choose(const Inputs& inputs);

// Whether a copy whose executable lies in that folder runs from its own folder.
bool RunsFromOwnFolder(const QString& executableFolder, const QStringList& installedPrefixes);

// The inputs of this run: its executable, its command line and the user's standard folders.
Inputs ForThisRun();

} // namespace programfolder

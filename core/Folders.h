#pragma once

#include <QString>

// The folders of a run (paths without a trailing separator).
struct Folders {
    QString program;   // folder of the executable
    QString temp;      // program + "/Temp": emptied at start, removed at exit
    QString localData; // program + "/Data"
    QString data;      // the local data folder, or the network data folder in use
    QString dbWork;    // program + "/TEMPSQL"
    QString scans;     // attached documents; the program folder unless set

    // Every folder derived from the program folder; data is the local data folder.
    static Folders ForProgramFolder(const QString& programFolder);
};

// Folders whose files the program itself replaces or deletes, where no backup or saved copy may
// go: the data folder (a restore replaces its files), "DataBAK" under the program folder (emptied
// by every restore), and the temporary folder and the database work folder with everything inside
// them (removed at start and at exit).
enum class FolderUse { None, Data, Emptied };

namespace folderops {

// Paths are compared ignoring case, after resolving "." and ".." and, where they exist, symbolic
// links; a missing folder may lie inside one of those folders too.
FolderUse ProgramUseOf(const Folders& folders, const QString& folder);

// Deletes the folder with everything inside it; true when it is gone (also when it did not
// exist). An empty path or a root is refused (false).
bool RemoveFolder(const QString& path);
// A free name prefix + n + ext (n = 0..9999) in temp + "/TmpRA", which is created when missing. An
// existing file of a candidate name is deleted first; "" when all names stay occupied.
QString NewTempFileName(const Folders& folders, const QString& prefix, const QString& ext);
// A fresh empty folder temp + "/" + prefix + n (n = 0..49); "" when none can be made.
QString NewTempSubfolder(const Folders& folders, const QString& prefix);

} // namespace folderops

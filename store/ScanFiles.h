// Where the scan of a registration is kept: the scans folder in use and, under it, one folder per
// year with the file "Scan<IDREGIS>" followed by the registration's EXTENSIE.
#pragma once

#include <QDate>
#include <QString>

struct Folders;

namespace scanfiles {

// The scans folder in use: folders.scans when it names an existing folder, otherwise the program
// folder.
QString ScansFolder(const Folders& folders);

// The year's folder of a date under the scans folder. Throws sc::Error for a missing date.
QString YearFolder(const Folders& folders, const QDate& date);

// scans folder + "/" + yyyy + "/Scan" + idregis, without extension; nothing is created. Throws
// sc::Error for an identifier that is not a whole number or a missing date.
QString ScanFileLocation(const Folders& folders, const QString& idregis, const QDate& date);

} // namespace scanfiles

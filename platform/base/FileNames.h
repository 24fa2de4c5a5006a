#pragma once

#include <QString>

// File names of the data folder are compared without regard to case, also where the file system
// itself tells case apart: "REGIS.DBF", "Regis.dbf" and "regis.dbf" are one file.
namespace filenames {

// The path of the entry of `folder` whose name equals `name` ignoring case (an exact match wins),
// or folder + "/" + name when there is none.
QString Resolve(const QString& folder, const QString& name);

// The same for a full path: only its last component is matched ignoring case.
QString ResolvePath(const QString& path);

// Whether a file (not a folder) of that name exists, ignoring case.
bool FileExists(const QString& path);

} // namespace filenames

#pragma once

#include <QString>

namespace tables {

// Clears the production-index flag of a dBase table (header byte 28) and deletes the index file
// of the same base name with the extension ".mdx" (names compared ignoring case). A table that
// cannot be opened is left alone without a message; a missing index is no error.
void DropProductionIndex(const QString& path);

} // namespace tables

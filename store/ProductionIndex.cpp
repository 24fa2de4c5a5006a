#include "store/ProductionIndex.h"

#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"

#include <QFile>
#include <QFileInfo>

namespace tables {

void DropProductionIndex(const QString& path) {
    sc::NativeFile table;
    if (!table.Open(filenames::ResolvePath(path), sc::NativeFile::ReadWrite))
        return;
    // A file too short to hold a dBase header has no flag to clear and must not grow.
    const char zero = 0;
    if (table.Size() >= 32)
        table.WriteAt(28, &zero, 1);
    table.Close();

    const QString index = filenames::ResolvePath(path.left(path.size() - 4) + QStringLiteral(".mdx"));
    if (QFileInfo(index).isFile())
        QFile::remove(index);
}

} // namespace tables

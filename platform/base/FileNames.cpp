#include "platform/base/FileNames.h"

#include <QDir>
#include <QFileInfo>

namespace filenames {

QString Resolve(const QString& folder, const QString& name) {
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(entry);
    }
    return exact;
}

QString ResolvePath(const QString& path) {
    const QFileInfo info(path);
    return Resolve(info.path(), info.fileName());
}

bool FileExists(const QString& path) {
    return QFileInfo(ResolvePath(path)).isFile();
}

} // namespace filenames

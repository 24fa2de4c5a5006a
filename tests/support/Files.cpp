/*
 * Reads and writes whole files for tests and takes snapshots of a folder, on which the search for
 * bytes in FilesHolding is built.
 */
#include "tests/support/Files.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace files {

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // The check macros return from this function only, so the caller carries on after a failure.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> FolderBytes(const QString& folder) {
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // An unreadable file is still listed, with empty bytes. Hidden files are included.
        files.insert(root.relativeFilePath(path), ReadBytes(path));
    }
    return files;
}

QStringList FilesHolding(const QString& folder, const QByteArray& text) {
    QStringList found;
    const QMap<QString, QByteArray> all = FolderBytes(folder);
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it.value().contains(text))
            found << QDir(folder).filePath(it.key());
    return found;
}

} // namespace files

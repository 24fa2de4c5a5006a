#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace files {

// Whole-file helpers for tests: a failed write fails the running test.
void WriteBytes(const QString& path, const QByteArray& bytes);
// The file's bytes, or nothing when it cannot be read.
QByteArray ReadBytes(const QString& path);
// Every file under `folder` (subfolders included) whose bytes contain `text`.
QStringList FilesHolding(const QString& folder, const QByteArray& text);
// Every file under `folder` (subfolders included) by its path below it, with its bytes: two
// calls compare equal when nothing in the folder changed.
QMap<QString, QByteArray> FolderBytes(const QString& folder);

} // namespace files

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace files {

// Whole-file helpers for tests: a failed write fails the running test.
void WriteBytes(const QString& path, const QByteArray& bytes);
// The file's bytes, or nothing when it cannot be read.
QByteArray ReadBytes(const QString& path);
// Every file under `folder` (subfolders included) whose bytes contain `text`.
QStringList FilesHolding(const QString& folder, const QByteArray& text);

} // namespace files

#pragma once

#include <QString>
#include <QtGlobal>

class QFileDevice;

// The file steps of save and restore that the operating system can refuse halfway: a rename (a
// file held open by another station), the write of a block (a full disk) and a delete. Tests
// replace single steps to make them fail or to stop the program dead there; the program uses the
// plain ones.
class FileSteps {
public:
    virtual ~FileSteps() = default;
    // Renames without replacing an existing file. Across volumes the file is copied to a scratch
    // name beside `to`, put on disk, renamed to `to` and only then deleted at `from`, so that a
    // power cut leaves a whole file under one of the two names.
    virtual bool Rename(const QString& from, const QString& to, QString* error);
    virtual bool Write(QFileDevice& out, const char* data, qint64 length, QString* error);
    // Deletes a file; true also when nothing was there.
    virtual bool Remove(const QString& path);
};

namespace backup {

// Copies `from` to the new file `to` (which must not exist) through steps.Write, and puts the copy
// on disk before returning true. On failure the partial `to` is deleted and *error says why.
bool CopyNewFile(const QString& from, const QString& to, FileSteps& steps, QString* error);

// Puts a copy of `from` at `to` without ever leaving a partial `to`: the copy goes to a fresh name
// beside `to` and replaces it in one rename only when complete. Throws sc::Error on failure, the
// file that was at `to` being kept.
void ReplaceWithCopy(const QString& from, const QString& to, FileSteps& steps);

} // namespace backup

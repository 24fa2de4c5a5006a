#pragma once

#include <QString>
#include <QtGlobal>

class QFileDevice;

// The file steps of save and restore that the operating system can refuse halfway: a rename (a
// file held open by another station) and the write of a block (a full disk). Tests replace single
// steps to make them fail; the program uses the plain ones.
class FileSteps {
public:
    virtual ~FileSteps() = default;
    // Renames without replacing an existing file; across volumes it copies and deletes.
    virtual bool Rename(const QString& from, const QString& to, QString* error);
    virtual bool Write(QFileDevice& out, const char* data, qint64 length, QString* error);
};

// Copies `from` to the new file `to` (which must not exist) through steps.Write. On failure the
// partial `to` is deleted and *error says why.
bool CopyNewFile(const QString& from, const QString& to, FileSteps& steps, QString* error);

// Puts a copy of `from` at `to` without ever leaving a partial `to`: the copy goes to a fresh name
// beside `to` and replaces it in one rename only when complete. Throws sc::Error on failure, the
// file that was at `to` being kept.
void ReplaceWithCopy(const QString& from, const QString& to, FileSteps& steps);

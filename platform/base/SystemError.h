#pragma once

#include <QString>

class QFileDevice;
class QIODevice;

// Why a file operation failed, in the user's language: the operating system's reason where it is
// known ("nu mai este spatiu pe disc", "acces interzis", ...), never an English text.
namespace sc {

// The reason for an errno code (POSIX) or a GetLastError code (Windows).
QString SystemErrorText(int code);
// The reason for the calling thread's last failed system call.
QString LastSystemErrorText();
// The reason a Qt file operation on `file` failed: the system's reason Qt kept, else the kind of
// the failure (reading, writing, opening, ...).
QString FileErrorText(const QFileDevice& file);
// The same for any device: a file's reason as above, another device's own text.
QString FileErrorText(const QIODevice& device);

// Writes all `length` bytes to `file`. Qt reports a write the system cut short (a full disk) as
// fewer bytes written with no error; the rest is then written again, so that the failure that
// stops it is kept in the file's error and FileErrorText gives the system's reason.
bool WriteAll(QFileDevice& file, const char* data, qint64 length);

} // namespace sc

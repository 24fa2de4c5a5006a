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

} // namespace sc

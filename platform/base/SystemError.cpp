/*
 * Turns system error codes and failed Qt file operations into Romanian reasons, translatable under
 * the context "system". A numeric code is looked up in the platform's table, with a general text
 * carrying the number as the fallback. A Qt file goes the other way round: its error string is
 * matched against the system's own wording to recover the code, and the kind of failure Qt
 * recorded serves when nothing matches. WriteAll works towards the same end by carrying a short
 * write on until the real failure is recorded in the file.
 */
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QFileDevice>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace sc {

namespace {

// The text is the untranslated source string. QT_TRANSLATE_NOOP merely marks it for extraction;
// the translation is looked up in SystemErrorText at each call, so it follows the translator
// installed at that time.
struct Reason {
    int code;
    const char* text;
};

#ifdef Q_OS_WIN
// Searched from the top by both Known and CodeOfText, so a code belongs here once, while several
// codes may share a text. A code left out gets the general text with its number, and CodeOfText
// cannot recover it from a Qt error string.
const Reason kReasons[] = {
    {ERROR_DISK_FULL, QT_TRANSLATE_NOOP("system", "nu mai este spatiu pe disc")},
    {ERROR_HANDLE_DISK_FULL, QT_TRANSLATE_NOOP("system", "nu mai este spatiu pe disc")},
    {ERROR_ACCESS_DENIED, QT_TRANSLATE_NOOP("system", "acces interzis")},
    {ERROR_FILE_NOT_FOUND, QT_TRANSLATE_NOOP("system", "fisierul nu exista")},
    {ERROR_PATH_NOT_FOUND, QT_TRANSLATE_NOOP("system", "folderul nu exista")},
    {ERROR_WRITE_PROTECT, QT_TRANSLATE_NOOP("system", "discul este protejat la scriere")},
    {ERROR_SHARING_VIOLATION, QT_TRANSLATE_NOOP("system", "fisierul este folosit de alt program")},
    {ERROR_LOCK_VIOLATION, QT_TRANSLATE_NOOP("system", "fisierul este blocat de alt program")},
    {ERROR_FILE_EXISTS, QT_TRANSLATE_NOOP("system", "fisierul exista deja")},
    {ERROR_ALREADY_EXISTS, QT_TRANSLATE_NOOP("system", "fisierul exista deja")},
    {ERROR_FILENAME_EXCED_RANGE, QT_TRANSLATE_NOOP("system", "numele este prea lung")},
    {ERROR_INVALID_NAME, QT_TRANSLATE_NOOP("system", "numele nu este valid")},
    {ERROR_NOT_READY, QT_TRANSLATE_NOOP("system", "discul nu este pregatit")},
    {ERROR_NETNAME_DELETED, QT_TRANSLATE_NOOP("system", "legatura cu calculatorul din retea s-a pierdut")},
    {ERROR_BAD_NETPATH, QT_TRANSLATE_NOOP("system", "calea din retea nu este accesibila")},
    {ERROR_CRC, QT_TRANSLATE_NOOP("system", "eroare de citire sau scriere pe disc")},
    {ERROR_TOO_MANY_OPEN_FILES, QT_TRANSLATE_NOOP("system", "prea multe fisiere deschise")},
    {ERROR_NOT_ENOUGH_MEMORY, QT_TRANSLATE_NOOP("system", "memorie insuficienta")},
    {ERROR_DIRECTORY, QT_TRANSLATE_NOOP("system", "numele nu este al unui folder")},
};
#else
// ENOENT names both file and folder, since errno does not tell which part of the path is missing.
// EDQUOT and ESTALE are guarded because not every system defines them.
const Reason kReasons[] = {
    {ENOSPC, QT_TRANSLATE_NOOP("system", "nu mai este spatiu pe disc")},
#ifdef EDQUOT
    {EDQUOT, QT_TRANSLATE_NOOP("system", "cota de spatiu pe disc a fost depasita")},
#endif
    {EACCES, QT_TRANSLATE_NOOP("system", "acces interzis")},
    {EPERM, QT_TRANSLATE_NOOP("system", "operatie nepermisa")},
    {ENOENT, QT_TRANSLATE_NOOP("system", "fisierul sau folderul nu exista")},
    {EROFS, QT_TRANSLATE_NOOP("system", "discul este protejat la scriere")},
    {EBUSY, QT_TRANSLATE_NOOP("system", "fisierul este folosit de alt program")},
    {ETXTBSY, QT_TRANSLATE_NOOP("system", "fisierul este folosit de alt program")},
    {EEXIST, QT_TRANSLATE_NOOP("system", "fisierul exista deja")},
    {EISDIR, QT_TRANSLATE_NOOP("system", "numele este al unui folder")},
    {ENOTDIR, QT_TRANSLATE_NOOP("system", "o parte a caii nu este un folder")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("system", "numele este prea lung")},
    {EIO, QT_TRANSLATE_NOOP("system", "eroare de citire sau scriere pe disc")},
    {EMFILE, QT_TRANSLATE_NOOP("system", "prea multe fisiere deschise")},
    {ENFILE, QT_TRANSLATE_NOOP("system", "prea multe fisiere deschise")},
    {ENOMEM, QT_TRANSLATE_NOOP("system", "memorie insuficienta")},
    {EFBIG, QT_TRANSLATE_NOOP("system", "fisierul este prea mare")},
    {EXDEV, QT_TRANSLATE_NOOP("system", "fisierul nu poate fi mutat pe alt disc")},
    {ENOTEMPTY, QT_TRANSLATE_NOOP("system", "folderul nu este gol")},
    {EAGAIN, QT_TRANSLATE_NOOP("system", "fisierul este blocat de alt program")},
    {EINVAL, QT_TRANSLATE_NOOP("system", "operatie nevalida")},
#ifdef ESTALE
    {ESTALE, QT_TRANSLATE_NOOP("system", "legatura cu calculatorul din retea s-a pierdut")},
#endif
    {ENXIO, QT_TRANSLATE_NOOP("system", "dispozitivul nu este accesibil")},
    {ENODEV, QT_TRANSLATE_NOOP("system", "dispozitivul nu este accesibil")},
};
#endif

// Gives null for a code outside the table, which SystemErrorText takes as the sign to show the
// number.
const char* Known(int code) {
    for (const Reason& reason : kReasons) {
        if (reason.code == code)
            return reason.text;
    }
    return nullptr;
}

// The code whose system text Qt kept as the error string, or 0.
int CodeOfText(const QString& text) {
    // QFileDevice offers its error as text and a broad kind, not as the system's code. So the
    // system text of each code in the table is produced in turn and compared with the string in
    // full, not searched for inside it. On an English POSIX system "No space left on device" leads
    // back to ENOSPC.
    for (const Reason& reason : kReasons) {
#ifdef Q_OS_WIN
        wchar_t* buffer = nullptr;
        // The system allocates the buffer, which LocalFree must release. When no message is found
        // the pointer stays null, the text stays empty, and LocalFree accepts the null. The
        // message ends in a line break, hence the trimming.
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(reason.code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        const QString system = buffer ? QString::fromWCharArray(buffer).trimmed() : QString();
        LocalFree(buffer);
#else
        const QString system = QString::fromLocal8Bit(std::strerror(reason.code));
#endif
        // A code without a system text must not match a file whose error string is empty as well.
        if (!system.isEmpty() && text.trimmed().compare(system, Qt::CaseInsensitive) == 0)
            return reason.code;
    }
    return 0;
}

} // namespace

// A code outside the table still gives a usable message: 9999 becomes "eroare de sistem 9999".
QString SystemErrorText(int code) {
    if (const char* text = Known(code))
        return QCoreApplication::translate("system", text);
    return QCoreApplication::translate("system", "eroare de sistem %1").arg(code);
}

// The code is the thread's latest one, so call this before any other system call, including
// cleanup such as closing a file.
QString LastSystemErrorText() {
#ifdef Q_OS_WIN
    return SystemErrorText(int(GetLastError()));
#else
    return SystemErrorText(errno);
#endif
}

QString FileErrorText(const QFileDevice& file) {
    if (const int code = CodeOfText(file.errorString()))
        return SystemErrorText(code);
    switch (file.error()) {
    case QFileDevice::ReadError:
        return QCoreApplication::translate("system", "eroare la citire");
    case QFileDevice::WriteError:
        return QCoreApplication::translate("system", "eroare la scriere (disc plin sau deconectat)");
    case QFileDevice::ResourceError:
        return QCoreApplication::translate("system", "nu mai este spatiu pe disc sau memorie");
    case QFileDevice::OpenError:
        return QCoreApplication::translate("system", "fisierul nu poate fi deschis");
    case QFileDevice::PermissionsError:
        return QCoreApplication::translate("system", "acces interzis");
    case QFileDevice::RemoveError:
        return QCoreApplication::translate("system", "fisierul nu poate fi sters");
    case QFileDevice::RenameError:
        return QCoreApplication::translate("system", "fisierul nu poate fi redenumit");
    case QFileDevice::CopyError:
        return QCoreApplication::translate("system", "fisierul nu poate fi copiat");
    case QFileDevice::ResizeError:
        return QCoreApplication::translate("system", "marimea fisierului nu poate fi schimbata");
    case QFileDevice::PositionError:
        return QCoreApplication::translate("system", "eroare de pozitionare in fisier");
    case QFileDevice::TimeOutError:
        return QCoreApplication::translate("system", "timpul de asteptare a expirat");
    case QFileDevice::AbortError:
        return QCoreApplication::translate("system", "operatia a fost intrerupta");
    // These kinds say nothing about the cause and get the general text. They are listed instead of
    // covered by a default, so a compiler can warn about a kind that is not handled.
    case QFileDevice::FatalError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::NoError:
        break;
    }
    return QCoreApplication::translate("system", "eroare de fisier");
}

// Repeats until all bytes are accepted. Of 100 bytes with 60 taken, the second call offers the
// other 40; if the disk is full, that call fails and leaves its reason in the file. A length of 0
// succeeds without a write. On a buffered file, success means Qt has taken the bytes, and the
// system may still refuse them at the flush.
bool WriteAll(QFileDevice& file, const char* data, qint64 length) {
    while (length > 0) {
        const qint64 n = file.write(data, length);
        // Zero ends the loop as well as -1, since a write that makes no progress would be repeated
        // forever.
        if (n <= 0)
            return false;
        data += n;
        length -= n;
    }
    return true;
}

QString FileErrorText(const QIODevice& device) {
    // The cast looks at the object's real type, so a file passed as a plain QIODevice still gets
    // the full treatment. Passing *file selects the QFileDevice overload, not this one again.
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return FileErrorText(*file);
    return device.errorString();
}

} // namespace sc

#include "platform/base/SystemError.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace sc {

namespace {

struct Reason {
    int code;
    const char* text;
};

#ifdef Q_OS_WIN
const Reason kReasons[] = {
    {ERROR_DISK_FULL, "nu mai este spatiu pe disc"},
    {ERROR_HANDLE_DISK_FULL, "nu mai este spatiu pe disc"},
    {ERROR_ACCESS_DENIED, "acces interzis"},
    {ERROR_FILE_NOT_FOUND, "fisierul nu exista"},
    {ERROR_PATH_NOT_FOUND, "folderul nu exista"},
    {ERROR_WRITE_PROTECT, "discul este protejat la scriere"},
    {ERROR_SHARING_VIOLATION, "fisierul este folosit de alt program"},
    {ERROR_LOCK_VIOLATION, "fisierul este blocat de alt program"},
    {ERROR_FILE_EXISTS, "fisierul exista deja"},
    {ERROR_ALREADY_EXISTS, "fisierul exista deja"},
    {ERROR_FILENAME_EXCED_RANGE, "numele este prea lung"},
    {ERROR_INVALID_NAME, "numele nu este valid"},
    {ERROR_NOT_READY, "discul nu este pregatit"},
    {ERROR_NETNAME_DELETED, "legatura cu calculatorul din retea s-a pierdut"},
    {ERROR_BAD_NETPATH, "calea din retea nu este accesibila"},
    {ERROR_CRC, "eroare de citire sau scriere pe disc"},
    {ERROR_TOO_MANY_OPEN_FILES, "prea multe fisiere deschise"},
    {ERROR_NOT_ENOUGH_MEMORY, "memorie insuficienta"},
    {ERROR_DIRECTORY, "numele nu este al unui folder"},
};
#else
const Reason kReasons[] = {
    {ENOSPC, "nu mai este spatiu pe disc"},
#ifdef EDQUOT
    {EDQUOT, "cota de spatiu pe disc a fost depasita"},
#endif
    {EACCES, "acces interzis"},
    {EPERM, "operatie nepermisa"},
    {ENOENT, "fisierul sau folderul nu exista"},
    {EROFS, "discul este protejat la scriere"},
    {EBUSY, "fisierul este folosit de alt program"},
    {ETXTBSY, "fisierul este folosit de alt program"},
    {EEXIST, "fisierul exista deja"},
    {EISDIR, "numele este al unui folder"},
    {ENOTDIR, "o parte a caii nu este un folder"},
    {ENAMETOOLONG, "numele este prea lung"},
    {EIO, "eroare de citire sau scriere pe disc"},
    {EMFILE, "prea multe fisiere deschise"},
    {ENFILE, "prea multe fisiere deschise"},
    {ENOMEM, "memorie insuficienta"},
    {EFBIG, "fisierul este prea mare"},
    {EXDEV, "fisierul nu poate fi mutat pe alt disc"},
    {ENOTEMPTY, "folderul nu este gol"},
    {EAGAIN, "fisierul este blocat de alt program"},
    {EINVAL, "operatie nevalida"},
#ifdef ESTALE
    {ESTALE, "legatura cu calculatorul din retea s-a pierdut"},
#endif
    {ENXIO, "dispozitivul nu este accesibil"},
    {ENODEV, "dispozitivul nu este accesibil"},
};
#endif

const char* Known(int code) {
    for (const Reason& reason : kReasons) {
        if (reason.code == code)
            return reason.text;
    }
    return nullptr;
}

// The code whose system text Qt kept as the error string, or 0.
int CodeOfText(const QString& text) {
    for (const Reason& reason : kReasons) {
#ifdef Q_OS_WIN
        wchar_t* buffer = nullptr;
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(reason.code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        const QString system = buffer ? QString::fromWCharArray(buffer).trimmed() : QString();
        LocalFree(buffer);
#else
        const QString system = QString::fromLocal8Bit(std::strerror(reason.code));
#endif
        if (!system.isEmpty() && text.trimmed().compare(system, Qt::CaseInsensitive) == 0)
            return reason.code;
    }
    return 0;
}

} // namespace

QString SystemErrorText(int code) {
    if (const char* text = Known(code))
        return QString::fromLatin1(text);
    return QStringLiteral("eroare de sistem %1").arg(code);
}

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
        return QStringLiteral("eroare la citire");
    case QFileDevice::WriteError:
        return QStringLiteral("eroare la scriere (disc plin sau deconectat)");
    case QFileDevice::ResourceError:
        return QStringLiteral("nu mai este spatiu pe disc sau memorie");
    case QFileDevice::OpenError:
        return QStringLiteral("fisierul nu poate fi deschis");
    case QFileDevice::PermissionsError:
        return QStringLiteral("acces interzis");
    case QFileDevice::RemoveError:
        return QStringLiteral("fisierul nu poate fi sters");
    case QFileDevice::RenameError:
        return QStringLiteral("fisierul nu poate fi redenumit");
    case QFileDevice::CopyError:
        return QStringLiteral("fisierul nu poate fi copiat");
    case QFileDevice::ResizeError:
        return QStringLiteral("marimea fisierului nu poate fi schimbata");
    case QFileDevice::PositionError:
        return QStringLiteral("eroare de pozitionare in fisier");
    case QFileDevice::TimeOutError:
        return QStringLiteral("timpul de asteptare a expirat");
    case QFileDevice::AbortError:
        return QStringLiteral("operatia a fost intrerupta");
    case QFileDevice::FatalError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::NoError:
        break;
    }
    return QStringLiteral("eroare de fisier");
}

bool WriteAll(QFileDevice& file, const char* data, qint64 length) {
    while (length > 0) {
        const qint64 n = file.write(data, length);
        if (n <= 0)
            return false;
        data += n;
        length -= n;
    }
    return true;
}

QString FileErrorText(const QIODevice& device) {
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return FileErrorText(*file);
    return device.errorString();
}

} // namespace sc

// Another station's add through the storing step alone, as the companion tool makes it (no
// editor, no lock of its own around it), with the moments a test needs to order two of them:
//
//   add_writer DATA_DIR NR pause|full
//
// pause: prints "paused" at its first write to the journal and goes on when a line arrives on
// stdin. full: every write to REGIS.DBF fails as on a full disk. Either way it prints "waiting"
// the first time a lock it asks for is held by someone else, and at the end "added ID",
// "duplicate", "later" or "error: TEXT" (exit code 1).
// Linux only: the file layer writes through pwrite and locks through fcntl, which this program
// takes over.
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "store/AddRegistration.h"
#include "store/Journal.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
char g_pauseOn[4096] = {};
char g_failOn[4096] = {};
bool g_told = false;

bool Names(int fd, const char* path) {
    if (!path[0])
        return false;
    char link[64];
    char target[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 && std::strcmp(target, path) == 0;
}

void Say(const char* line) {
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}

long Fcntl(int fd, int cmd, void* arg) {
    const long result = syscall(SYS_fcntl, fd, cmd, arg);
    if (result == -1 && (errno == EAGAIN || errno == EACCES) && !g_told && (cmd == F_SETLK || cmd == F_OFD_SETLK)) {
        g_told = true;
        const int saved = errno;
        Say("waiting");
        errno = saved;
    }
    return result;
}
} // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset) {
    if (Names(fd, g_failOn)) {
        errno = ENOSPC;
        return -1;
    }
    if (Names(fd, g_pauseOn)) {
        g_pauseOn[0] = 0;
        Say("paused");
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            _exit(4);
    }
    return ssize_t(syscall(SYS_pwrite64, fd, buffer, length, offset));
}

extern "C" int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return int(Fcntl(fd, cmd, arg));
}

extern "C" int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return int(Fcntl(fd, cmd, arg));
}
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4)
        return 2;
    const QString data = a[1];
#ifdef __linux__
    const QString target = a[3] == QLatin1String("full") ? regis::TablePath(data) : journal::JournalPath(data);
    const QByteArray path = QFileInfo(target).canonicalFilePath().toLocal8Bit();
    std::strncpy(a[3] == QLatin1String("full") ? g_failOn : g_pauseOn, path.constData(), sizeof g_pauseOn - 1);
#endif
    try {
        const SettingsFiles settings(data, data);
        Registration r;
        r.nr = a[2].toLongLong();
        r.dinData = QDate(2026, 3, 2);
        r.continut = QStringLiteral("de la statia ") + QString::number(QCoreApplication::applicationPid());
        const AddOutcome outcome =
            regis::AddRegistration(dbase::Table::Open(regis::TablePath(data)), settings, NumberingMode::Single, r,
                                   {QStringLiteral("STATIE"), {}, {}, {}});
        switch (outcome.status) {
        case AddOutcome::Added:
            Say(qPrintable(QStringLiteral("added %1").arg(outcome.idRegis)));
            break;
        case AddOutcome::DuplicateNumber:
            Say("duplicate");
            break;
        case AddOutcome::LaterDate:
            Say("later");
            break;
        }
        return 0;
    } catch (const sc::Error& e) {
        Say(qPrintable(QStringLiteral("error: ") + e.Message()));
        return 1;
    }
}

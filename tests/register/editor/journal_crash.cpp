// A station switched off in the middle of a change to the register: it makes one change through
// the store and dies (exit code 3) at its first write to the named file, as the power going off
// at that moment would leave the files.
//
//   journal_crash DATA_DIR REGIS|JOURNAL add|modify|delete IDREGIS
//
// REGIS stops it between the journal's row and the register's change; JOURNAL before either.
// Linux only: the file layer writes through pwrite, which this program takes over.
#include "core/Settings.h"
#include "register/Numbering.h"
#include "store/Journal.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QTextStream>

#include <cstring>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int kCrashed = 3;
char g_dieOn[4096] = {};
} // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset) {
    if (g_dieOn[0]) {
        char link[64];
        char target[4096] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0 && std::strcmp(target, g_dieOn) == 0)
            _exit(kCrashed);
    }
    return ssize_t(syscall(SYS_pwrite64, fd, buffer, length, offset));
}
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5)
        return 2;
    const QString data = a[1];
    const QString table = regis::TablePath(data);
    const QString target = a[2] == QLatin1String("REGIS") ? table : journal::JournalPath(data);
#ifdef __linux__
    const QByteArray path = QFileInfo(target).canonicalFilePath().toLocal8Bit();
    std::strncpy(g_dieOn, path.constData(), sizeof g_dieOn - 1);
#endif
    SettingsFiles files(data, data);
    const journal::Author author{QStringLiteral("CRASH"), QStringLiteral("STATIA-C"), {}};
    const qint64 id = a[4].toLongLong();
    numbering::Registration r;
    r.nr = 99;
    r.dinData = QDate::currentDate();
    r.continut = QStringLiteral("oprita");
    if (a[3] == QLatin1String("add")) {
        numbering::PendingInsert(table).Commit(files, {}, r, author);
    } else if (a[3] == QLatin1String("modify")) {
        numbering::PendingUpdate(table).Commit(id, r, author);
    } else {
        numbering::DeleteLast(table, files, {}, id, author);
    }
    return 0; // the change went through without stopping
}

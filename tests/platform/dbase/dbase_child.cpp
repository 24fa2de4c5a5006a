// A second station for the table tests: acts on a table from its own process.
//   dbase_child hold PATH              opens the table, prints "ready", waits for stdin to close
//   dbase_child append PATH NAME N     appends N records with NAME in the first field
//   dbase_child update PATH REC NAME   sets the first field of record REC
//   dbase_child delete PATH REC        marks record REC deleted
//   dbase_child section PATH NAME      appends inside a write section held until stdin closes
//   dbase_child race PATH NAME N       opens the table, prints "ready", waits for a line on stdin,
//                                      then appends N records NAME0, NAME1, ... one at a time
//   dbase_child queue PATH NAME MARK   opens the table, prints "ready", waits for a line on stdin,
//                                      prints "waiting", takes a write section, prints "got lock
//                                      after release" when the file MARK exists by then (the other
//                                      side makes it just before it lets the lock go) or "got lock
//                                      before release", then appends NAME
//   dbase_child crash PATH NAME W B    appends NAME and dies (exit code 3) inside its write call
//                                      number W + 1 to the file system, after B bytes of it: as
//                                      a station switched off at that moment (Linux only)
//   dbase_child create PATH B          creates the table PATH and dies (exit code 3) inside the
//                                      first write of its scratch file, after B bytes of it
//                                      (Linux only)
//   dbase_child creating PATH          creates the table PATH, printing "ready" and waiting for
//                                      stdin to close at its first write (Linux only)
#include "platform/dbase/Table.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr int kCrashed = 3;
int g_writesLeft = -1; // complete writes before the one that dies; -1: never die
size_t g_bytesOfLast = 0;
bool g_pauseInstead = false; // at that write, wait for stdin to close instead of dying
} // namespace

// The table's file layer writes through pwrite; this definition takes the place of the C
// library's in this program, so that the process can stop between two writes of one step.
extern "C" ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset) {
    if (g_writesLeft == 0 && g_pauseInstead) {
        g_writesLeft = -1;
        std::puts("ready");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    }
    if (g_writesLeft == 0) {
        if (g_bytesOfLast > 0)
            syscall(SYS_pwrite64, fd, buffer, std::min(length, g_bytesOfLast), offset);
        _exit(kCrashed);
    }
    if (g_writesLeft > 0)
        --g_writesLeft;
    return syscall(SYS_pwrite64, fd, buffer, length, offset);
}
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        if (a.at(1) == QLatin1String("create") || a.at(1) == QLatin1String("creating")) {
#ifdef __linux__
            g_writesLeft = 0;
            g_pauseInstead = a.at(1) == QLatin1String("creating");
            g_bytesOfLast = g_pauseInstead ? 0 : a.at(3).toULongLong();
            dbase::Table::Create(a.at(2), {{QStringLiteral("NUME"), 'C', 20, 0}});
#endif
            return 0; // the creation went through: the caller sees that it never stopped
        }
        auto table = dbase::Table::Open(a.at(2));
        const QString first = table->Fields().at(0).name;
        const QString cmd = a.at(1);
        if (cmd == QLatin1String("hold")) {
            std::puts("ready");
            std::fflush(stdout);
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        } else if (cmd == QLatin1String("append")) {
            for (int i = 0; i < a.at(4).toInt(); ++i)
                table->Append({{first, a.at(3)}});
        } else if (cmd == QLatin1String("update")) {
            table->Update(a.at(3).toUInt(), {{first, a.at(4)}});
        } else if (cmd == QLatin1String("delete")) {
            table->MarkDeleted(a.at(3).toUInt());
        } else if (cmd == QLatin1String("section")) {
            dbase::Table::WriteSection section(table);
            table->Append({{first, a.at(3)}});
            std::puts("ready");
            std::fflush(stdout);
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        } else if (cmd == QLatin1String("race")) {
            std::puts("ready");
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
            for (int i = 0; i < a.at(4).toInt(); ++i)
                table->Append({{first, a.at(3) + QString::number(i)}});
        } else if (cmd == QLatin1String("queue")) {
            std::puts("ready");
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
            std::puts("waiting");
            std::fflush(stdout);
            dbase::Table::WriteSection section(table);
            std::puts(QFileInfo::exists(a.at(4)) ? "got lock after release" : "got lock before release");
            std::fflush(stdout);
            table->Append({{first, a.at(3)}});
        } else if (cmd == QLatin1String("crash")) {
#ifdef __linux__
            g_writesLeft = a.at(4).toInt();
            g_bytesOfLast = a.at(5).toULongLong();
            table->Append({{first, a.at(3)}});
#endif
            return 0; // the write went through: the caller sees that it never stopped
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Load on the backup service: N companion tools at once each send a copy of M megabytes to the
// real backup-server on 127.0.0.1 and then N at once fetch their copy back. Prints the
// throughput each way and the server's peak resident memory, and fails when a copy is lost or
// comes back different.
//   bench_server --server PATH --tool PATH [--clients 50] [--size-mb 5]
// With --flood N the server runs under a limit of 1,024 descriptors instead, N idle TCP
// connections from 100 loopback addresses (127.0.0.2-101) are opened and held, and a real
// client's sign-in is timed before and during the flood, with the CPU the server used meanwhile.
//   bench_server --server PATH --tool PATH --flood 1100 [--seconds 8]
#include "tests/tools/backup-server/ServerProcess.h"

#include "backup/Archive.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "remote/Exchange.h"
#include "remote/RemoteFiles.h"
#include "remote/StocList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The in-process exchanges and the tool runs all log in to this one account, so every copy sent
// lands in the single list that is read back later.
const QString kEmail = QStringLiteral("bench@firma.ro");
const QString kPassword = QStringLiteral("BENCH");

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// One exchange through the program's own client; the response's tags, and the list of copies
// when it came with one.
bool Exchange(const ServerProcess& server, const QStringList& lines, remote::ResponseTags* tags,
              QList<remote::StocRow>* rows = nullptr) {
    // The program folder lasts only for this call, so the response and any list in it must be read
    // before returning.
    QTemporaryDir dir;
    const Folders folders = Folders::ForProgramFolder(dir.path());
    QDir().mkpath(folders.temp);
    QDir().mkpath(folders.localData);
    SettingsFiles files(folders.data, folders.localData);
    files.WriteLocalSetting("CONST", "ADRESAWEB", QStringLiteral("127.0.0.1:%1").arg(server.HttpPort()));
    files.WriteLocalSetting("CONST", "PORTSERVER", QString::number(server.Port()));
    files.WriteLocalSetting("CONST", "CAFILE", server.CaFile());
    SilentProgress progress;
    remote::Exchange exchange(folders, files, progress);
    exchange.SetLogin(kEmail, kPassword, QStringLiteral("BENCH"));
    if (!exchange.Run(lines))
        return false;
    *tags = remote::ReadResponse(exchange.ResponseFile(), folders.temp, [](const QString&) {});
    // Unless the response wrote exactly one file, *rows is left as it was and the call still
    // returns true; the caller notices by counting the rows.
    if (rows && tags->written.size() == 1)
        *rows = remote::ReadStocList(tags->written.first());
    return true;
}

// The peak resident memory of a process, in kB (Linux).
qint64 PeakKb(qint64 pid) {
    // The kernel drops this entry once the process has ended and been reaped, so the peak must be
    // read while it runs. For "VmHWM:  20480 kB", mid(6) cuts the label, trimming leaves "20480
    // kB" and the first word gives 20480.
    for (const QByteArray& line : ReadAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Runs one tool per argument list at once; true when every one ended with 0.
bool RunAll(const QString& tool, const QList<QStringList>& runs) {
    // All processes are started before the first is waited for; waiting inside the first loop
    // would run them one after another and measure no concurrent load.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& args : runs) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(tool, args);
        p->write(kPassword.toUtf8() + "\n");
        // Closing the channel sends end of input after the buffered password line.
        p->closeWriteChannel();
        processes.push_back(std::move(p));
    }
    bool ok = true;
    // The wait comes first and ok last in the condition, so after one failure the remaining
    // processes are still waited for. The limit is ten minutes for each wait in turn, not for the
    // whole group.
    for (auto& p : processes)
        ok = p->waitForFinished(600000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && ok;
    return ok;
}

// CPU seconds (user and system) a process has used so far (Linux).
double CpuSeconds(qint64 pid) {
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return (f[11].toDouble() + f[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

double Median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

// Milliseconds of one sign-in of the bench account, or -1 when it failed.
double TimedSignIn(const ServerProcess& server) {
    QElapsedTimer clock;
    clock.start();
    remote::ResponseTags tags;
    if (!Exchange(server, {"/INFO"}, &tags) || tags.passRefused)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

int Flood(ServerProcess& server, int count, int seconds) {
    QList<double> quiet;
    for (int i = 0; i < 5; ++i)
        quiet << TimedSignIn(server);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    int connected = 0, dropped = 0;
    for (int i = 0; i < count; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 100)));
        QObject::connect(socket.get(), &QTcpSocket::connected, [&connected] { ++connected; });
        QObject::connect(socket.get(), &QTcpSocket::disconnected, [&dropped] { ++dropped; });
        socket->connectToHost(QHostAddress::LocalHost, server.Port());
        flood.push_back(std::move(socket));
    }
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = CpuSeconds(server.Pid());
    QTest::qWaitFor([&] { return connected == count; }, 30000);
    const qint64 connectMs = clock.elapsed();
    // First the flood alone, then with a client signing in every 200 ms.
    const double idleFrom = CpuSeconds(server.Pid());
    QElapsedTimer idleClock;
    idleClock.start();
    QTest::qWait(2000);
    const double idleCpu = (CpuSeconds(server.Pid()) - idleFrom) / (idleClock.elapsed() / 1000.0);
    QList<double> during;
    int failed = 0;
    while (clock.elapsed() < (seconds + 2) * 1000) {
        const double ms = TimedSignIn(server);
        if (ms < 0)
            ++failed;
        else
            during << ms;
        QTest::qWait(200);
    }
    const double cpu = CpuSeconds(server.Pid()) - cpuBefore;
    const double wall = clock.elapsed() / 1000.0;
    std::printf("backup-server under %d idle connections from 100 addresses (1,024 descriptors): all connected "
                "in %lld ms, %d dropped by the server meanwhile; sign-in quiet %.1f ms (median of 5), during the "
                "flood %.1f ms (median of %lld, slowest %.1f ms, %d failed); server CPU %.1f %% of one core over "
                "%.1f s, %.1f %% while the flood alone was held\n",
                count, static_cast<long long>(connectMs), dropped, Median(quiet), Median(during),
                static_cast<long long>(during.size()),
                during.isEmpty() ? -1 : *std::max_element(during.begin(), during.end()), failed, 100.0 * cpu / wall,
                wall, 100.0 * idleCpu);
    server.Stop();
    return failed == 0 && !during.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto value = [&](const char* name, const QString& fallback = {}) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QString tool = value("--tool");
    const int clients = value("--clients", "50").toInt();
    const int sizeMb = value("--size-mb", "5").toInt();
    qputenv("SC_BACKUP_SERVER", QFile::encodeName(value("--server")));
    if (tool.isEmpty() || clients <= 0 || sizeMb <= 0) {
        std::fprintf(stderr, "usage: bench_server --server PATH --tool PATH [--clients N] [--size-mb M]\n");
        return 2;
    }

    const int flood = value("--flood", "0").toInt();
    ServerProcess server(QByteArray("max_copies=") + QByteArray::number(clients + 1) + "\n");
    if (flood > 0) {
        server.SetChildSetup([] {
            const rlimit limit{1024, 1024};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        const rlimit own{rlim_t(flood) + 1024, rlim_t(flood) + 1024};
        ::setrlimit(RLIMIT_NOFILE, &own);
    }
    if (!server.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
        return 1;
    }
    remote::ResponseTags tags;
    if (!Exchange(server, {"/INFO"}, &tags) || !Exchange(server, {"/CHECKCOD " + server.LastCode(), "/INFO"}, &tags) ||
        tags.codConf != 0) {
        std::fprintf(stderr, "the bench account could not be confirmed\n");
        return 1;
    }
    if (flood > 0)
        return Flood(server, flood, value("--seconds", "8").toInt());

    // One archive per client: a data folder of one file of incompressible bytes.
    QTemporaryDir work;
    QList<QStringList> sends;
    QStringList archives;
    for (int i = 0; i < clients; ++i) {
        const QString dir = work.filePath(QString::number(i));
        QDir().mkpath(dir + "/data");
        QByteArray bytes(qsizetype(sizeMb) << 20, Qt::Uninitialized);
        quint32 x = 12345u + quint32(i);
        for (char& c : bytes)
            c = char((x = x * 1103515245u + 12345u) >> 24);
        WriteAll(dir + "/data/REGIS.DBF", bytes);
        SilentProgress progress;
        archives << dir + "/copy.scf";
        archive::WriteArchive(dir + "/data", archives.last(), progress, 1);
        WriteAll(dir + "/Scriptorelia.set",
                 "[CONST]\r\nSocDenum=BENCH\r\nADRESAWEB=127.0.0.1:" + QByteArray::number(server.HttpPort()) +
                     "\r\nPORTSERVER=" + QByteArray::number(server.Port()) +
                     "\r\nCAFILE=" + QFile::encodeName(server.CaFile()) + "\r\n");
        sends << QStringList{"remote",           "send",    dir,    archives.last(),   "--note",
                             QString::number(i), "--email", kEmail, "--password-stdin"};
    }
    qint64 total = 0;
    for (const QString& a : archives)
        total += QFileInfo(a).size();

    QElapsedTimer clock;
    clock.start();
    if (!RunAll(tool, sends)) {
        std::fprintf(stderr, "a send failed\n");
        return 1;
    }
    const double sendSeconds = clock.elapsed() / 1000.0;

    QList<remote::StocRow> rows;
    if (!Exchange(server, {"/GET_STOC"}, &tags, &rows)) {
        std::fprintf(stderr, "no list\n");
        return 1;
    }
    if (rows.size() != clients) {
        std::fprintf(stderr, "%lld copies listed, %d sent\n", static_cast<long long>(rows.size()), clients);
        return 1;
    }
    QList<QStringList> gets;
    for (const remote::StocRow& row : rows)
        gets << QStringList{"remote",  "get",  work.filePath(row.obs), row.id, work.filePath(row.obs + "/back.scf"),
                            "--email", kEmail, "--password-stdin"};
    clock.restart();
    if (!RunAll(tool, gets)) {
        std::fprintf(stderr, "a fetch failed\n");
        return 1;
    }
    const double getSeconds = clock.elapsed() / 1000.0;
    for (int i = 0; i < clients; ++i)
        if (ReadAll(work.filePath(QString::number(i) + "/back.scf")) != ReadAll(archives.at(i))) {
            std::fprintf(stderr, "copy %d came back different\n", i);
            return 1;
        }
    const qint64 peak = PeakKb(server.Pid());
    std::printf("backup-server: %d clients x %d MB: send %.1f MB/s (%.2f s), fetch %.1f MB/s (%.2f s), "
                "server peak memory %lld MB\n",
                clients, sizeMb, total / 1048576.0 / sendSeconds, sendSeconds, total / 1048576.0 / getSeconds,
                getSeconds, static_cast<long long>(peak / 1024));
    server.Stop();
    return 0;
}

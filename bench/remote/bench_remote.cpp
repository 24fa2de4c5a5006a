// Remote backup throughput: an archive of --size-mb megabytes sent with `scriptorelia-tool remote
// send` and fetched back with `remote get`, against the scripted server in this process on
// 127.0.0.1. Prints MB/s each way and the tool's peak resident memory.
//   bench_remote --tool PATH --work DIR --size-mb N
#include "tests/remote/WebServer.h"
#include "tests/support/ScriptedServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>

namespace {

bool WriteData(const QString& path, const QByteArray& head, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(head);
    QByteArray block(1 << 20, Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 done = 0; done < size; done += block.size()) {
        for (char& c : block)
            c = char((x = x * 1103515245u + 12345u) >> 24);
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - done)) < 0)
            return false;
    }
    return true;
}

int RunTool(const QString& tool, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(tool, args);
    process.write("BENCH\n");
    process.closeWriteChannel();
    loop.exec();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto value = [&](const char* name) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    const QString tool = value("--tool");
    const QString work = value("--work");
    const qint64 size = value("--size-mb").toLongLong() << 20;
    if (tool.isEmpty() || work.isEmpty() || size <= 0) {
        std::fputs("usage: bench_remote --tool PATH --work DIR --size-mb N\n", stderr);
        return 2;
    }
    QDir().mkpath(work);
    ScriptedServer server;
    WebServer web;
    if (!server.IsListening()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.Error()));
        return 1;
    }
    web.body = "127.0.0.1\r\n";
    QFile settings(work + "/Scriptorelia.set");
    settings.open(QIODevice::WriteOnly | QIODevice::Truncate);
    settings.write("[CONST]\r\nSocDenum=BENCH\r\nADRESAWEB=" + web.HostAndPort().toLatin1() + "\r\nPORTSERVER=" +
                   QByteArray::number(server.Port()) + "\r\nCAFILE=" + QFile::encodeName(server.CaFile()) + "\r\n");
    settings.close();

    const QString archive = work + "/archive.scf";
    const QString response = work + "/response.cmd";
    if (!WriteData(archive, {}, size) ||
        !WriteData(response, "#ATTACH 1 : " + QByteArray::number(size) + "\r\n/END\r\n", size)) {
        std::fputs("cannot write the data\n", stderr);
        return 1;
    }
    const QStringList account{"--email", "bench@bench.ro", "--password-stdin"};

    server.SetResponse("/END\r\n");
    QElapsedTimer timer;
    timer.start();
    if (RunTool(tool, QStringList{"remote", "send", work, archive} + account) != 0)
        return 1;
    const double send = timer.nsecsElapsed() / 1e9;

    server.SetResponseFile(response);
    const QString back = work + "/back.scf";
    timer.restart();
    if (RunTool(tool, QStringList{"remote", "get", work, "1", back} + account) != 0)
        return 1;
    const double get = timer.nsecsElapsed() / 1e9;

    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double mb = double(size) / (1 << 20);
    std::printf("size %.0f MB: send %.1f MB/s (%.2f s), get %.1f MB/s (%.2f s), tool peak RSS %ld KB\n", mb, mb / send,
                send, mb / get, get, usage.ru_maxrss);
    QFile::remove(archive);
    QFile::remove(response);
    QFile::remove(back);
    return 0;
}

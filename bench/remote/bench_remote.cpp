// Remote backup throughput: an archive of --size-mb megabytes sent with `scriptorelia-tool remote
// send` and fetched back with `remote get`, against the scripted server in this process on
// 127.0.0.1 (or the --listen address, which its certificate then names). Prints MB/s each way and
// the tool's peak resident memory. With --tool-netns the tool runs in that network namespace
// (`ip netns exec`, which execs the tool in place, so the peak is still the tool's own).
// --credits-ahead sets the packets the server lets the client send ahead of its next request.
//   bench_remote --tool PATH --work DIR --size-mb N [--listen IP] [--tool-netns NAME] [--credits-ahead N]
#include "tests/remote/WebServer.h"
#include "tests/support/ScriptedServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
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

int RunTool(const QString& netns, const QString& tool, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    if (netns.isEmpty())
        process.start(tool, args);
    else
        process.start(QStringLiteral("ip"), QStringList{"netns", "exec", netns, tool} + args);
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
    const QString listen = value("--listen");
    const QString netns = value("--tool-netns");
    const QHostAddress address(listen.isEmpty() ? QStringLiteral("127.0.0.1") : listen);
    if (tool.isEmpty() || work.isEmpty() || size <= 0 || address.isNull()) {
        std::fputs("usage: bench_remote --tool PATH --work DIR --size-mb N [--listen IP] [--tool-netns NAME] "
                   "[--credits-ahead N]\n",
                   stderr);
        return 2;
    }
    QDir().mkpath(work);
    ScriptedServer server(address);
    WebServer web(address);
    if (!server.IsListening()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.Error()));
        return 1;
    }
    if (const int credits = value("--credits-ahead").toInt(); credits > 0)
        server.Server().SetCreditsAhead(credits);
    web.body = address.toString().toLatin1() + "\r\n";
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
    if (RunTool(netns, tool, QStringList{"remote", "send", work, archive} + account) != 0)
        return 1;
    const double send = timer.nsecsElapsed() / 1e9;

    server.SetResponseFile(response);
    const QString back = work + "/back.scf";
    timer.restart();
    if (RunTool(netns, tool, QStringList{"remote", "get", work, "1", back} + account) != 0)
        return 1;
    const double get = timer.nsecsElapsed() / 1e9;
    if (QFileInfo(back).size() != size) {
        std::fprintf(stderr, "the archive fetched back has %lld bytes, not %lld\n", QFileInfo(back).size(), size);
        return 1;
    }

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

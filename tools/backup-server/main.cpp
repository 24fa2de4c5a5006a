// backup-server: the reference remote backup service. "--config FILE" runs it; "--check-config
// FILE" says what is wrong with a configuration and exits.
#include "tools/backup-server/AddressWeb.h"
#include "tools/backup-server/Mail.h"
#include "tools/backup-server/Service.h"
#include "tools/backup-server/ServerConfig.h"
#include "tools/backup-server/Store.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

void Print(FILE* to, const QString& text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

// Everything a start would need, tried without listening: the certificate, the database.
QStringList Check(const backupserver::ServerConfig& config) {
    QStringList problems;
    problems << backupserver::CheckCertificateAndKey(config.certificate, config.key);
    try {
        backupserver::Store store(config.database);
    } catch (const std::exception& e) {
        problems << QString::fromUtf8(e.what());
    }
    return problems;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != QLatin1String("--config") && args[1] != QLatin1String("--check-config"))) {
        Print(stderr, QStringLiteral("Folosire: backup-server --config FISIER | --check-config FISIER"));
        return 2;
    }
    QStringList problems;
    const backupserver::ServerConfig config = backupserver::ReadConfig(args[2], &problems);
    if (problems.isEmpty())
        problems = Check(config);
    if (!problems.isEmpty()) {
        for (const QString& p : problems)
            Print(stderr, p);
        return 1;
    }
    if (args[1] == QLatin1String("--check-config")) {
        Print(stdout, QStringLiteral("Configuratia este corecta."));
        return 0;
    }

    try {
        backupserver::Store store(config.database);
        Mailer mailer(config.mail);
        backupserver::Service service(config, store, mailer);
        QString error;
        if (!service.Start(&error)) {
            Print(stderr, error);
            return 1;
        }
        backupserver::AddressWeb web(config.publicAddress);
        if ((config.httpPort && !web.ListenHttp(config.listen, config.httpPort, &error)) ||
            (config.httpsPort &&
             !web.ListenHttps(config.listen, config.httpsPort, config.certificate, config.key, &error))) {
            Print(stderr, error);
            return 1;
        }
        // SIGTERM and SIGINT end the event loop, so that the database is closed in order.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
            std::signal(SIGTERM, OnSignal);
            std::signal(SIGINT, OnSignal);
            auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
            QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        }
        Print(stderr, QStringLiteral("backup-server: port %1, HTTP %2, HTTPS %3")
                          .arg(service.Port())
                          .arg(web.HttpPort())
                          .arg(web.HttpsPort()));
        return app.exec();
    } catch (const std::exception& e) {
        Print(stderr, QString::fromUtf8(e.what()));
        return 1;
    }
}

// backup-server: the reference remote backup service. "--config FILE" runs it; "--check-config
// FILE" says what is wrong with a configuration and exits.
#include "core/Translators.h"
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

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The text goes out as UTF-8 bytes whatever the locale, with the line end added here.
void Print(FILE* to, const QString& text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

// Index 1 is written by the signal handler and index 0 is watched by the event loop. They are
// globals because a signal handler is given nothing but the signal number.
int gSignalPipe[2] = {-1, -1};

// A signal can arrive in the middle of any call, so only async-signal-safe functions may run here.
// write() is one and Qt's calls are not, so the handler just sends a byte and leaves the quitting
// to the event loop.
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

// Raises the soft limit of open descriptors to the hard one and returns it: every connection
// holds one, and the bounds on connections are made from it.
int DescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur > 1 << 20 ? 1 << 20 : int(limit.rlim_cur);
}

struct ConnectionBounds {
    int service = 0;
    int servicePerAddress = 0;
    int web = 0;
    int webPerAddress = 0;
};

// A connection of the backup protocol holds its socket and, while it transfers, one file; one of
// the address file only its socket. 64 descriptors stay for the database, the journal and the
// copies being checked, so that a flood of connections never leaves the service without one.
ConnectionBounds BoundsFor(int descriptors) {
    const int usable = qMax(32, descriptors - 64);
    ConnectionBounds b;
    b.service = usable * 2 / 5;
    b.web = usable / 10;
    b.servicePerAddress = qMax(4, b.service / 16);
    b.webPerAddress = qMax(2, b.web / 16);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    // Copies, the database and the transfers are the customers' data: whatever umask the service
    // was started with (outside systemd often 022), what it creates is its own alone, files 0600
    // and folders 0700.
    ::umask(0077);
    QCoreApplication app(argc, argv);
    // The operator's lines only: what the service sends its clients stays as the protocol has it.
    translations::Install(app, translations::RequestedLanguages());
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--version")) {
        Print(stdout, QStringLiteral("backup-server ") + QStringLiteral(SC_PACKAGE_VERSION));
        return 0;
    }
    if (args.size() != 3 || (args[1] != QLatin1String("--config") && args[1] != QLatin1String("--check-config"))) {
        //: The option names stay as they are.
        Print(stderr,
              QCoreApplication::translate(
                  "backupserver", "Folosire: backup-server --config FISIER | --check-config FISIER | --version"));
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
        Print(stdout, QCoreApplication::translate("backupserver", "Configuratia este corecta."));
        return 0;
    }

    try {
        backupserver::Store store(config.database);
        Mailer mailer(config.mail);
        const ConnectionBounds bounds = BoundsFor(DescriptorLimit());
        backupserver::Service service(config, store, mailer);
        service.SetConnectionLimits(bounds.service, bounds.servicePerAddress);
        QString error;
        if (!service.Start(&error)) {
            Print(stderr, error);
            return 1;
        }
        backupserver::AddressWeb web(config.publicAddress);
        web.SetConnectionLimits(bounds.web, bounds.webPerAddress);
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
        // The ports stay literal: whoever starts the service on port 0 reads the port it bound here.
        Print(stderr, QStringLiteral("backup-server: port %1, HTTP %2, HTTPS %3, ")
                              .arg(QString::number(service.Port()), QString::number(web.HttpPort()),
                                   QString::number(web.HttpsPort())) +
                          //: the bounds on connections: %1 in all, %2 from one address
                          QCoreApplication::translate("backupserver", "conexiuni %1 (%2 de la o adresa)")
                              .arg(QString::number(bounds.service), QString::number(bounds.servicePerAddress)));
        return app.exec();
    } catch (const std::exception& e) {
        Print(stderr, QString::fromUtf8(e.what()));
        return 1;
    }
}

/*
 * Answers small HTTP requests with one line of text, the address given at construction, over a
 * plain listener, a TLS listener or both. Each listener hands its accepted sockets to the same
 * Serve, so the two differ only in setup. From there the socket's own signals drive the work:
 * bytes gather until the header is complete, one response goes out, and the connection closes. It
 * all runs on Qt signals, so the owning thread needs an event loop.
 */
#include "tools/backup-server/AddressWeb.h"

#include "platform/transport/SocketErrorText.h"

#include <QFile>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace backupserver {

namespace {
constexpr int kMaxHeader = 8192;
constexpr int kTimeoutMs = 10000;
} // namespace

AddressWeb::AddressWeb(const QString& publicAddress, QObject* parent) : QObject(parent), m_address(publicAddress) {}

AddressWeb::~AddressWeb() = default;

// `error` must point to a string, since a failed listen writes to it. Port 0 lets the system
// choose a port, which HttpPort then reports.
bool AddressWeb::ListenHttp(const QHostAddress& address, quint16 port, QString* error) {
    m_http = new QTcpServer(this);
    if (!m_http->listen(address, port)) {
        *error = QStringLiteral("HTTP port %1: %2").arg(port).arg(transport::SocketErrorText(m_http->serverError()));
        return false;
    }
    connect(m_http, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* s = m_http->nextPendingConnection())
            Serve(s);
    });
    return true;
}

bool AddressWeb::ListenHttps(const QHostAddress& address, quint16 port, const QString& certificateFile,
                             const QString& keyFile, QString* error) {
    QFile certFile(certificateFile), kFile(keyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !kFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("HTTPS: nu pot citi certificatul sau cheia.");
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyPem = kFile.readAll();
    // QSslKey has to be told the algorithm, so the PEM is tried as EC first and as RSA when that
    // gives a null key.
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        *error = QStringLiteral("HTTPS: certificatul sau cheia nu sunt valide.");
        return false;
    }
    auto* server = new QSslServer(this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate; only the server proves its identity.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    server->setHandshakeTimeout(kTimeoutMs);
    m_https = server;
    if (!server->listen(address, port)) {
        *error = QStringLiteral("HTTPS port %1: %2").arg(port).arg(transport::SocketErrorText(server->serverError()));
        return false;
    }
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
        while (QTcpSocket* s = server->nextPendingConnection())
            Serve(s);
    });
    return true;
}

quint16 AddressWeb::HttpPort() const {
    return m_http ? m_http->serverPort() : 0;
}

quint16 AddressWeb::HttpsPort() const {
    return m_https ? m_https->serverPort() : 0;
}

void AddressWeb::Serve(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Limits the connection's whole life, not its idle time, so a client sending slowly is cut off
    // too. With the socket as context, the timer dies with it.
    QTimer::singleShot(kTimeoutMs, socket, [socket] { socket->abort(); });
    auto header = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, header] {
        // Reads at most one byte past the limit, enough to detect an excess: with 8000 bytes held
        // it takes up to 193, and 8193 without a blank line aborts.
        header->append(socket->read(kMaxHeader + 1 - header->size()));
        const int end = header->indexOf("\r\n\r\n");
        if (end < 0) {
            if (header->size() > kMaxHeader)
                socket->abort();
            return;
        }
        const QList<QByteArray> request = header->left(header->indexOf("\r\n")).split(' ');
        // Later bytes must not trigger a second response.
        socket->disconnect(SIGNAL(readyRead()));
        QByteArray status = "404 Not Found", body = "Not found\r\n";
        if (request.size() == 3 && (request[0] == "GET" || request[0] == "HEAD")) {
            const QByteArray path = request[1].split('?').first();
            if (path == "/demo/BackUpS/adr.txt") {
                status = "200 OK";
                body = m_address.toLatin1() + "\r\n";
            }
            if (request[0] == "HEAD")
                body.clear();
        } else {
            status = "400 Bad Request";
        }
        socket->write("HTTP/1.1 " + status +
                      "\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the queued response is written; `disconnected` then frees the socket.
        socket->disconnectFromHost();
    });
}

} // namespace backupserver

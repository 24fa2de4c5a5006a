/*
 * Answers small HTTP requests on a plain and a TLS port with one text line, one request per
 * connection. Both Listen calls build a bounded server as a child of the AddressWeb and pass its
 * accepted sockets to the same Serve, which buffers the header, replies and closes. The limits are
 * copied into a server when it is built, so they must be set first. Sockets are freed through
 * their own disconnected signal, whether the close comes from the peer, a timeout or the bounds.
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
// Used for the TLS handshake and then again for the request, so an HTTPS connection can spend this
// long on each.
constexpr int kTimeoutMs = 10000;
constexpr int kAcceptRetryMs = 100;

// A listener that holds a bounded number of connections, in all and from one address: a new one
// past a bound takes the place of the oldest (every request here is one short line, so the
// oldest is the idlest). Accepting resumes a moment after it failed (no descriptor left), where
// QTcpServer alone would stop for good.
template <class Base> class BoundedServer : public Base {
public:
    BoundedServer(int total, int perAddress, QObject* parent) : Base(parent), m_total(total), m_perAddress(perAddress) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 3, 0)
        this->setListenBacklogSize(1024);
#endif
        QObject::connect(this, &QTcpServer::acceptError, this, [this] {
            this->pauseAccepting();
            QTimer::singleShot(kAcceptRetryMs, this, [this] { this->resumeAccepting(); });
        });
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        Base::incomingConnection(descriptor);
        // The sockets this server made are its children, oldest first, until they are deleted;
        // the last one is the connection just accepted.
        QList<QTcpSocket*> open = this->template findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
        // Aborted sockets stay children until their deferred deletion runs; counting them would
        // push out live connections.
        open.removeIf([](QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; });
        if (open.isEmpty())
            return;
        const QHostAddress peer = open.last()->peerAddress();
        if (m_perAddress > 0) {
            QList<QTcpSocket*> same = open;
            same.removeIf([&peer](QTcpSocket* s) { return !s->peerAddress().isEqual(peer); });
            // With a bound of 2 and 3 sockets from one peer, i stops at 1 and only the oldest is
            // aborted. Below the bound the signed difference is zero or negative, so nothing
            // happens. Each one aborted also leaves the open list, so the total below doesn't
            // count it.
            for (qsizetype i = 0; i < same.size() - m_perAddress; ++i) {
                open.removeOne(same[i]);
                same[i]->abort();
            }
        }
        while (m_total > 0 && open.size() > m_total)
            open.takeFirst()->abort();
    }

private:
    int m_total;
    int m_perAddress;
};

} // namespace

AddressWeb::AddressWeb(const QString& publicAddress, QObject* parent) : QObject(parent), m_address(publicAddress) {}

void AddressWeb::SetConnectionLimits(int total, int perAddress) {
    m_total = total;
    m_perAddress = perAddress;
}

AddressWeb::~AddressWeb() = default;

bool AddressWeb::ListenHttp(const QHostAddress& address, quint16 port, QString* error) {
    m_http = new BoundedServer<QTcpServer>(m_total, m_perAddress, this);
    if (!m_http->listen(address, port)) {
        *error = tr("HTTP port %1: %2").arg(QString::number(port), transport::SocketErrorText(m_http->serverError()));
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
        *error = tr("HTTPS: nu pot citi certificatul sau cheia.");
        return false;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const QByteArray keyPem = kFile.readAll();
    // A QSslKey is null when the PEM does not hold the algorithm named, so EC is tried first and
    // RSA second.
    QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa, QSsl::Pem);
    if (chain.isEmpty() || key.isNull()) {
        *error = tr("HTTPS: certificatul sau cheia nu sunt valide.");
        return false;
    }
    // Kept under its own type because the TLS setters do not exist on QTcpServer, the type of
    // m_https.
    auto* server = new BoundedServer<QSslServer>(m_total, m_perAddress, this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // Clients are not asked for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    server->setHandshakeTimeout(kTimeoutMs);
    m_https = server;
    if (!server->listen(address, port)) {
        *error = tr("HTTPS port %1: %2").arg(QString::number(port), transport::SocketErrorText(server->serverError()));
        return false;
    }
    // QSslServer queues a socket only once its handshake is done, so Serve reads decrypted bytes.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
        while (QTcpSocket* s = server->nextPendingConnection())
            Serve(s);
    });
    return true;
}

// Gives the port really bound, which matters when 0 was passed to let the system choose; 0 means
// not listening.
quint16 AddressWeb::HttpPort() const {
    return m_http ? m_http->serverPort() : 0;
}

quint16 AddressWeb::HttpsPort() const {
    return m_https ? m_https->serverPort() : 0;
}

void AddressWeb::Serve(QTcpSocket* socket) {
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater(); // gave its place to a newer connection while it waited
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Limits the whole exchange, not the idle time: bytes trickling in do not extend it. With the
    // socket as context, the timer is dropped if the socket goes first.
    QTimer::singleShot(kTimeoutMs, socket, [socket] { socket->abort(); });
    auto header = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, header] {
        // Reads at most one byte past the bound: with 8000 bytes held, up to 193 more. Reaching
        // 8193 without a blank line ends the connection.
        header->append(socket->read(kMaxHeader + 1 - header->size()));
        const int end = header->indexOf("\r\n\r\n");
        if (end < 0) {
            if (header->size() > kMaxHeader)
                socket->abort();
            return;
        }
        const QList<QByteArray> request = header->left(header->indexOf("\r\n")).split(' ');
        // One reply per connection: later bytes must not run this handler again.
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
        // Closes only after the queued reply is written; abort would discard it.
        socket->disconnectFromHost();
    });
}

} // namespace backupserver

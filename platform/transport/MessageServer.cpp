/*
 * Listens for TCP connections, secures each with TLS and gives it a MessageConnection that turns
 * Link frames into signals. Incoming wraps the descriptor in a socket, asks MakeRoom for a place
 * and starts the handshake; NewConnection is raised once that succeeds. A connection then moves in
 * order from login seen to logged in, and streams are refused before the second step. Incoming
 * streams are paced by credits, topped up after each packet unless the owner holds them. The
 * stream, idle and login limits are read when a connection is made, so later changes reach only
 * new ones, while the credit window is read at each use.
 */
#include "platform/transport/MessageServer.h"

#include "platform/transport/Link.h"
#include "platform/transport/MessageClient.h"
#include "platform/transport/SocketErrorText.h"

#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <functional>

namespace transport {
namespace {

// Hands each accepted socket descriptor over, so that the TLS socket is made around it. When
// accepting fails (no descriptor left, no memory), QTcpServer stops accepting for good; the
// listener tries again a moment later.
class Listener : public QTcpServer {
public:
    // Must be set before the listener starts, since incomingConnection calls it unchecked; the
    // MessageServer constructor does so.
    std::function<void(qintptr)> onIncoming;
    Listener() {
        connect(this, &QTcpServer::acceptError, this, [this] {
            pauseAccepting();
            QTimer::singleShot(kAcceptRetryMs, this, [this] { resumeAccepting(); });
        });
    }
    static constexpr int kAcceptRetryMs = 100;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

constexpr int kListenBacklog = 1024;

} // namespace

struct MessageServer::Private {
    Listener listener;
    QSslCertificate certificate;
    // Filled by LoadCertificate only. When it is empty, Incoming presents the single certificate
    // instead.
    QList<QSslCertificate> chain;
    QSslKey key;
    qint64 streamLimit = kDefaultStreamLimit;
    int creditsAhead = kReceiveWindow;
    int idleLimit = MessageServer::kDefaultIdleLimit;
    int loginLimit = MessageServer::kDefaultLoginLimit;
    int maxConnections = 0;
    int maxPerAddress = 0;
    QString error;
    // In order of acceptance, which MakeRoom relies on to find the oldest. Connections delete
    // themselves, so entries can turn null until the next pruning.
    QList<QPointer<MessageConnection>> connections;
};

MessageConnection::MessageConnection(Link* link, MessageServer* server)
    : QObject(server), m_link(link), m_idle(new QTimer(this)), m_server(server) {
    // The link becomes a child and is destroyed with the connection.
    m_link->setParent(this);
    m_link->SetStreamLimit(server->StreamLimit());
    if (server->IdleLimit() > 0) {
        // One shot, restarted by each readyRead: at 120000 it fires only after two minutes in a
        // row without data.
        m_idle->setSingleShot(true);
        m_idle->start(server->IdleLimit());
        connect(m_idle, &QTimer::timeout, this,
                [this] { m_link->Fail(tr("Clientul nu a mai trimis nimic de prea mult timp.")); });
        connect(m_link->Socket(), &QSslSocket::readyRead, m_idle, qOverload<>(&QTimer::start));
    }

    // Kept now because the socket forgets its peer once disconnected, while MakeRoom and the owner
    // may still ask for it.
    m_peer = m_link->Socket()->peerAddress();
    // One deadline for handshake and login together. Unlike the idle timer it is not extended by
    // arriving data; only a Login frame stops it.
    if (server->d->loginLimit > 0) {
        m_login = new QTimer(this);
        m_login->setSingleShot(true);
        connect(m_login, &QTimer::timeout, this, [this] { m_link->Fail(tr("Clientul nu s-a conectat la timp.")); });
        m_login->start(server->d->loginLimit);
    }

    connect(m_link, &Link::ControlFrame, this, [this](const Frame& frame) {
        // Only the first login is taken; a second one falls through to the check below and fails
        // the link.
        if (frame.type == FrameType::Login && !m_loginSeen) {
            if (m_login)
                m_login->stop();
            if (!DecodeLogin(frame.payload, &m_user, &m_room)) {
                m_link->Fail(tr("Clientul a trimis o conectare gresita."));
                return;
            }
            // Set before the signal, because a handler may answer at once and both Accept and
            // NotLetIn do nothing until it is set.
            m_loginSeen = true;
            emit LoginRequested(m_user, m_room);
            return;
        }
        // Pongs are not awaited here; anything else a client does not send.
        if (frame.type != FrameType::Pong)
            m_link->Fail(tr("Clientul a trimis un mesaj nepermis."));
    });
    connect(m_link, &Link::StreamAnnounced, this, [this](qint64 size, const QString& description) {
        // Having sent a login is not enough: the owner must have answered it with Accept.
        if (!m_loggedIn) {
            m_link->Fail(tr("Clientul a anuntat un flux inainte de conectare."));
            return;
        }
        emit StreamAnnounced(size, description);
    });
    connect(m_link, &Link::PacketArrived, this, [this](const QByteArray& data) {
        // The handler may delete this connection, after which no member may be touched.
        QPointer<MessageConnection> alive(this);
        emit PacketReceived(data);
        if (!alive)
            return;
        // Checked after the handler, so that a hold or release it made already counts for this
        // packet.
        if (!m_holdCredits)
            TopUpCredits();
    });
    connect(m_link, &Link::IncomingComplete, this, &MessageConnection::StreamReceived);
    connect(m_link, &Link::IncomingStopped, this, &MessageConnection::StreamStopped);
    connect(m_link, &Link::OutgoingAccepted, this, &MessageConnection::StreamAccepted);
    connect(m_link, &Link::ReadyForPacket, this, &MessageConnection::NeedMoreData);
    connect(m_link, &Link::OutgoingDenied, this, &MessageConnection::StreamDenied);
    connect(m_link, &Link::OutgoingDelivered, this, &MessageConnection::StreamDelivered);
    connect(m_link, &Link::OutgoingStopped, this, &MessageConnection::ReceivingStopped);
    connect(m_link, &Link::Failed, this, &MessageConnection::Error);
    connect(m_link, &Link::Closed, this, [this] {
        emit Disconnected();
        // Deleted later, since this runs inside a signal of the link, which is a child of this
        // object.
        deleteLater();
    });
}

MessageConnection::~MessageConnection() {
    // The link outlives this body, as children are destroyed by the QObject base; its signals must
    // not reach a connection whose members are already gone.
    m_link->disconnect(this);
}

QHostAddress MessageConnection::PeerAddress() const {
    return m_peer;
}
bool MessageConnection::IsOpen() const {
    return !m_link->IsClosed();
}

void MessageConnection::Accept() {
    // Takes effect once, after a login; called too early or a second time, it sends nothing.
    if (!m_loginSeen || m_loggedIn)
        return;
    m_loggedIn = true;
    m_link->Send(FrameType::Accept);
}

void MessageConnection::NotLetIn() {
    // An accepted client can no longer be turned away this way; Kick and the disconnect notices
    // are for that.
    if (!m_loginSeen || m_loggedIn)
        return;
    NotifyAndClose(static_cast<int>(FrameType::NotLetIn));
}

void MessageConnection::AcceptStream() {
    m_holdCredits = false;
    m_link->AcceptIncoming(static_cast<quint32>(m_server->CreditsAhead()));
}
// With 0 credits the stream is accepted but the client may send nothing until GrantCredits or
// ReleaseCredits. Values outside 0 to kMaxGrant are brought into that range.
void MessageConnection::AcceptStreamHeld(int credits) {
    m_holdCredits = true;
    m_link->AcceptIncoming(static_cast<quint32>(qBound(0, credits, int(kMaxGrant))));
}
void MessageConnection::GrantCredits(int credits) {
    const IncomingStream& in = m_link->Incoming();
    // Ignored when no stream is accepted or every byte has arrived, so a late call from the owner
    // does no harm to the link.
    if (in.accepted && in.received < in.size && credits > 0)
        m_link->Grant(static_cast<quint32>(qMin(credits, int(kMaxGrant))));
}
// Tops up at once rather than at the next packet: a client left with no credits would never send
// that packet.
void MessageConnection::ReleaseCredits() {
    m_holdCredits = false;
    TopUpCredits();
}
void MessageConnection::TopUpCredits() {
    // Keep the client's window of credits open: top it up when half of it was spent.
    const IncomingStream& in = m_link->Incoming();
    const qint64 ahead = m_server->CreditsAhead();
    // With a window of 32, 17 credits left grant nothing and 16 left grant 16, so requests go out
    // in batches rather than per packet. With a window of 1 the half is 0, and one credit is
    // granted each time the last is spent. The amount is at least 1, so the cast cannot wrap.
    if (in.accepted && in.received < in.size && in.credits <= ahead / 2)
        m_link->Grant(static_cast<quint32>(ahead - in.credits));
}
void MessageConnection::DenyStream() {
    m_link->DenyIncoming();
}
void MessageConnection::StopReceiving() {
    m_link->StopReceiving();
}
bool MessageConnection::SendStream(qint64 size, const QString& description) {
    // Before Accept nothing is announced and the result is false.
    return m_loggedIn && m_link->Announce(size, description);
}
bool MessageConnection::SendPacket(const QByteArray& data) {
    return m_link->SendPacket(data);
}
int MessageConnection::Credits() const {
    return static_cast<int>(m_link->Outgoing().credits);
}
void MessageConnection::StopSending() {
    m_link->StopSending();
}
void MessageConnection::DisconnectAll() {
    NotifyAndClose(static_cast<int>(FrameType::DisconnectAll));
}
void MessageConnection::DisconnectYou() {
    NotifyAndClose(static_cast<int>(FrameType::DisconnectYou));
}
void MessageConnection::Kick() {
    NotifyAndClose(static_cast<int>(FrameType::Kick));
}
void MessageConnection::Close() {
    m_link->CloseGracefully();
}
void MessageConnection::Abort() {
    m_link->Abort();
}

// Takes the frame type as an int because the header only declares Link and does not know
// FrameType. The notice is written first, and the graceful close lets it go out.
void MessageConnection::NotifyAndClose(int frameType) {
    m_link->Send(static_cast<FrameType>(frameType));
    m_link->CloseGracefully();
}

MessageServer::MessageServer(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    d->listener.onIncoming = [this](qintptr descriptor) { Incoming(descriptor); };
}

// Connections are children and are destroyed after d is gone. Cutting their links here keeps late
// link signals from running handlers that would reach into the server. Disconnected is not raised
// for them.
MessageServer::~MessageServer() {
    d->listener.close();
    for (const QPointer<MessageConnection>& connection : std::as_const(d->connections))
        if (connection)
            connection->m_link->disconnect(connection);
}

void MessageServer::SetCertificate(const QSslCertificate& certificate, const QSslKey& key) {
    d->certificate = certificate;
    // A chain left from an earlier LoadCertificate would otherwise be preferred by Incoming over
    // the new certificate.
    d->chain.clear();
    d->key = key;
}

bool MessageServer::LoadCertificate(const QString& certificateFile, const QString& keyFile) {
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
    if (chain.isEmpty()) {
        d->error = tr("Certificatul \"%1\" nu poate fi citit.").arg(certificateFile);
        return false;
    }
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        d->error = tr("Cheia \"%1\" nu poate fi citita.").arg(keyFile);
        return false;
    }
    const QByteArray pem = file.readAll();
    // QSslKey must be told the algorithm, so RSA is tried first and then EC; a key of another kind
    // counts as unreadable.
    QSslKey key(pem, QSsl::Rsa);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec);
    if (key.isNull()) {
        d->error = tr("Cheia \"%1\" nu poate fi citita.").arg(keyFile);
        return false;
    }
    // Stored only after both files were read, so a failed call leaves the previous certificate and
    // key in use. The server's own certificate must come first in its file.
    d->certificate = chain.first();
    d->chain = chain;
    d->key = key;
    return true;
}

void MessageServer::SetStreamLimit(qint64 bytes) {
    d->streamLimit = bytes;
}
qint64 MessageServer::StreamLimit() const {
    return d->streamLimit;
}
void MessageServer::SetCreditsAhead(int packets) {
    // At least 1: with a window of 0 no credit would be granted and accepted streams would stall.
    // A change also reaches running connections at their next top-up.
    d->creditsAhead = qBound(1, packets, int(kMaxGrant));
}
int MessageServer::CreditsAhead() const {
    return d->creditsAhead;
}
void MessageServer::SetIdleLimit(int milliseconds) {
    // Negative values become 0, which switches the limit off.
    d->idleLimit = qMax(0, milliseconds);
}
int MessageServer::IdleLimit() const {
    return d->idleLimit;
}
void MessageServer::SetLoginLimit(int milliseconds) {
    d->loginLimit = qMax(0, milliseconds);
}
void MessageServer::SetConnectionLimits(int total, int perAddress) {
    d->maxConnections = qMax(0, total);
    d->maxPerAddress = qMax(0, perAddress);
}
quint16 MessageServer::Port() const {
    return d->listener.serverPort();
}
QString MessageServer::ErrorString() const {
    return d->error;
}

bool MessageServer::Listen(const QHostAddress& address, quint16 port) {
    // Refused up front, since no handshake could succeed without a certificate and key.
    if (d->certificate.isNull() || d->key.isNull()) {
        d->error = tr("Serverul nu are certificat.");
        return false;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 3, 0)
    // Connections the system completes before we accept them: a burst (or a flood the bounds
    // then thin out) does not make a real client's handshake wait for a resent SYN.
    d->listener.setListenBacklogSize(kListenBacklog);
#endif
    if (!d->listener.listen(address, port)) {
        d->error = tr("Portul %1 nu poate fi deschis: %2").arg(port).arg(SocketErrorText(d->listener.serverError()));
        return false;
    }
    return true;
}

void MessageServer::Close() {
    d->listener.close();
    // Works on a copy, because Abort can run the owner's handlers while the loop is going; the
    // null check covers connections deleted by then.
    const QList<QPointer<MessageConnection>> connections = d->connections;
    for (const QPointer<MessageConnection>& connection : connections)
        if (connection)
            connection->Abort();
}

// Includes connections still in their handshake or waiting for a login, as they are listed from
// the moment they are accepted.
QList<MessageConnection*> MessageServer::Connections() const {
    QList<MessageConnection*> open;
    for (const QPointer<MessageConnection>& connection : std::as_const(d->connections))
        if (connection && connection->IsOpen())
            open << connection;
    return open;
}

// Applies the bound per address first, then the total. With 2 per address and two held, one of
// them without a login, that one is dropped and the newcomer takes its place; if both have sent a
// login, the newcomer is refused.
bool MessageServer::MakeRoom(const QHostAddress& peer) {
    const auto prune = [this] {
        d->connections.removeIf([](const QPointer<MessageConnection>& c) { return !c || !c->IsOpen(); });
    };
    prune();
    // Finds the first, and so oldest, connection whose login has not arrived. One that sent its
    // login but still waits for the answer is not given up. Entries are used without a null check,
    // so prune must have run before.
    const auto oldestWaiting = [this](const std::function<bool(const MessageConnection*)>& among) {
        for (const QPointer<MessageConnection>& c : std::as_const(d->connections))
            if (!c->m_loginSeen && among(c))
                return c.data();
        return static_cast<MessageConnection*>(nullptr);
    };
    if (d->maxPerAddress > 0) {
        // isEqual also matches an IPv4 address with its IPv6-mapped form, so a client counts as
        // one address in either form.
        const auto fromPeer = [&peer](const MessageConnection* c) { return c->m_peer.isEqual(peer); };
        const qsizetype held = std::count_if(d->connections.cbegin(), d->connections.cend(),
                                             [&](const QPointer<MessageConnection>& c) { return fromPeer(c); });
        if (held >= d->maxPerAddress) {
            MessageConnection* oldest = oldestWaiting(fromPeer);
            if (!oldest)
                return false;
            oldest->Abort();
            // Pruned again, so that the total below no longer counts the dropped connection and
            // does not cost a second one its place.
            prune();
        }
    }
    if (d->maxConnections > 0 && d->connections.size() >= d->maxConnections) {
        MessageConnection* oldest = oldestWaiting([](const MessageConnection*) { return true; });
        if (!oldest)
            return false;
        oldest->Abort();
    }
    return true;
}

void MessageServer::Incoming(qintptr descriptor) {
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Decided before any TLS work, so a refused connection costs no handshake. The peer address is
    // known once the descriptor is set.
    if (!MakeRoom(socket->peerAddress())) {
        socket->abort();
        delete socket;
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for a certificate; they identify themselves by the login.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The chain includes the intermediate certificates, which clients may need to reach an
    // authority they trust.
    if (d->chain.isEmpty())
        config.setLocalCertificate(d->certificate);
    else
        config.setLocalCertificateChain(d->chain);
    config.setPrivateKey(d->key);
    socket->setSslConfiguration(config);

    auto* connection = new MessageConnection(new Link(socket), this);
    d->connections.removeAll(nullptr);
    d->connections << connection;
    connect(socket, &QSslSocket::encrypted, this, [this, connection] { emit NewConnection(connection); });
    // Reported once (a failed handshake is often followed by the close it causes), with the
    // address taken now: the socket forgets it once it has failed.
    connect(socket, &QSslSocket::errorOccurred, this,
            [this, socket, peer = socket->peerAddress().toString(), reported = false]() mutable {
                // After the handshake, failures reach the owner through the connection's Error
                // signal instead. The flag lives in the lambda, so each socket has its own.
                if (reported || socket->isEncrypted())
                    return;
                reported = true;
                emit HandshakeFailed(peer, SocketFailureText(*socket));
            });
    // Started last, when all handlers are connected, so that no result of the handshake is missed.
    socket->startServerEncryption();
}

} // namespace transport

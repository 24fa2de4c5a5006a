/*
 * Runs one connection at a time and turns what its Link reports into the client's signals. Open
 * builds a socket and a Link, connects their handlers and starts the TLS handshake; the login and
 * the ping timer follow once the link is encrypted. Sending commands go straight to the current
 * link and have no effect without one. Close and the link's Closed handler both take the link away
 * and clear the open flag, so whichever runs first raises OnDisconnected and the other finds
 * nothing left to do.
 */
#include "platform/transport/MessageClient.h"

#include "platform/transport/Link.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace transport {

struct MessageClient::Private {
    QString host;
    quint16 port = 1235;
    QString userName;
    QString room;
    int maxPing = 30000;
    QString caFile;
    qint64 streamLimit = kDefaultStreamLimit;

    QPointer<Link> link;
    QTimer ping;
    // Set with each ping and cleared by a Pong; the timer finding it still set means a whole
    // interval went by unanswered.
    bool pingOutstanding = false;
    bool open = false;
    bool loggedIn = false;
    // The outgoing stream was accepted without credit: OnServerAcceptStream waits for the first.
    bool acceptOwed = false;
    QString error;
};

MessageClient::MessageClient(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    connect(&d->ping, &QTimer::timeout, this, [this] {
        if (!d->link)
            return;
        // With maxPing 30000 and a silent server, the ping goes out at 30 s and OnTimeOut comes at
        // 60 s. The link is left open here, so ending the connection is up to the handler.
        if (d->pingOutstanding) {
            // Stopped before the signal: a handler may open a new connection, whose timer must not
            // be stopped afterwards.
            d->ping.stop();
            emit OnTimeOut();
            return;
        }
        d->pingOutstanding = true;
        d->link->Send(FrameType::Ping);
    });
}

MessageClient::~MessageClient() {
    if (d->link) {
        // Cut the signals before Abort, so that no handler runs on a client that is being
        // destroyed; OnDisconnected is therefore not raised here.
        d->link->disconnect(this);
        d->link->Abort();
        delete d->link;
    }
}

void MessageClient::SetHost(const QString& host) {
    d->host = host;
}
void MessageClient::SetPort(quint16 port) {
    d->port = port;
}
void MessageClient::SetUserName(const QString& userName) {
    d->userName = userName;
}
void MessageClient::SetRoom(const QString& room) {
    d->room = room;
}
void MessageClient::SetMaxPing(int milliseconds) {
    d->maxPing = milliseconds;
}
void MessageClient::SetCaFile(const QString& path) {
    d->caFile = path;
}
void MessageClient::SetStreamLimit(qint64 bytes) {
    d->streamLimit = bytes;
}
bool MessageClient::IsOpen() const {
    return d->open;
}
QString MessageClient::ErrorString() const {
    return d->error;
}

void MessageClient::Open() {
    // A connection still open is ended first, with its OnDisconnected, before the state below is
    // reset for the new one.
    Close();
    d->error.clear();
    d->loggedIn = false;
    d->acceptOwed = false;
    d->pingOutstanding = false;

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // The server's certificate must chain to a trusted authority and name the host we asked for.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QString caProblem;
    if (!d->caFile.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(d->caFile, QSsl::Pem);
        if (authorities.isEmpty())
            caProblem = tr("Certificatul de autoritate \"%1\" nu poate fi citit.").arg(d->caFile);
        // Replaces the default authorities, so with a CA file set only the certificates in it
        // count.
        config.setCaCertificates(authorities);
    }

    auto* socket = new QSslSocket;
    socket->setSslConfiguration(config);
    Link* link = new Link(socket, this);
    link->SetStreamLimit(d->streamLimit);
    d->link = link;
    // Set before connecting, so that a failed attempt also ends in OnDisconnected.
    d->open = true;

    connect(socket, &QSslSocket::encrypted, this, [this, link] {
        // The room may hold the account's password: it is written only here, once the link is
        // encrypted and the server's certificate was verified, so it never crosses the network
        // in the clear.
        link->Send(EncodeLogin(d->userName, d->room));
        d->ping.start(d->maxPing);
    });
    connect(link, &Link::ControlFrame, this, [this, link](const Frame& frame) {
        switch (frame.type) {
        case FrameType::Accept:
            if (d->loggedIn) {
                link->Fail(tr("Serverul a acceptat de doua ori conectarea."));
                return;
            }
            d->loggedIn = true;
            emit OnServerAccept();
            return;
        // This notice and the disconnect and kick ones below only raise their signal; the link's
        // Closed handler reports the end when it comes.
        case FrameType::NotLetIn:
            emit OnServerNotLetIn();
            return;
        case FrameType::Pong:
            d->pingOutstanding = false;
            return;
        case FrameType::DisconnectAll:
            emit OnServerDisconnectAll();
            return;
        case FrameType::DisconnectYou:
            emit OnServerDisconnectYou();
            return;
        case FrameType::Kick:
            emit OnServerKickYouOut();
            return;
        default:
            link->Fail(tr("Serverul a trimis un mesaj nepermis."));
            return;
        }
    });
    connect(link, &Link::StreamAnnounced, this, [this, link](qint64 size, const QString& description) {
        QPointer<Link> alive(link);
        // Without a connected handler the stream is accepted.
        bool accept = true;
        emit OnNewStreamComing(size, &accept, description);
        // The handler may have closed or destroyed the client, or the announcement may be gone by
        // now; in each case there is nothing left to answer.
        if (!alive || link->IsClosed() || !link->Incoming().announced)
            return;
        if (accept)
            link->AcceptIncoming(kReceiveWindow);
        else
            link->DenyIncoming();
    });
    connect(link, &Link::PacketArrived, this, &MessageClient::OnPacketCome);
    connect(link, &Link::IncomingComplete, this, &MessageClient::OnStreamReceived);
    connect(link, &Link::IncomingStopped, this, &MessageClient::OnServerStopSendingStream);
    connect(link, &Link::OutgoingStopped, this, &MessageClient::OnServerStopReceivingStream);
    connect(link, &Link::OutgoingDenied, this, &MessageClient::OnServerDenyStream);
    connect(link, &Link::OutgoingDelivered, this, &MessageClient::OnServerReceivedStream);
    // One event per credit, so that the sender writes one packet per event; the first credit of
    // a stream stands for its acceptance.
    connect(link, &Link::OutgoingAccepted, this, [this, link] {
        // An empty stream needs no packet and so waits for no credit: its acceptance is reported
        // at once.
        d->acceptOwed = link->Outgoing().size > 0;
        if (!d->acceptOwed)
            emit OnServerAcceptStream();
    });
    connect(link, &Link::ReadyForPacket, this, [this] {
        // Three credits give one OnServerAcceptStream, then two OnServerNeedMoreData. The flag is
        // cleared before the signal, so that a credit arriving during the handler is not taken for
        // a second acceptance.
        if (d->acceptOwed) {
            d->acceptOwed = false;
            emit OnServerAcceptStream();
        } else {
            emit OnServerNeedMoreData();
        }
    });
    connect(link, &Link::Failed, this, [this](const QString& reason) {
        d->error = reason;
        emit OnError(reason);
    });
    connect(link, &Link::Closed, this, [this, link] {
        if (d->link != link)
            return;
        d->ping.stop();
        // The state is settled before OnDisconnected, so a handler can call Open again. The link
        // is deleted later because this runs inside its own signal.
        d->link = nullptr;
        link->deleteLater();
        if (d->open) {
            d->open = false;
            emit OnDisconnected();
        }
    });

    if (!caProblem.isEmpty()) {
        // Deferred, so that Open returns before OnError is raised, as with a network failure. The
        // link is the timer's context: the call is dropped if it is destroyed first.
        QTimer::singleShot(0, link, [link, caProblem] { link->Fail(caProblem); });
        return;
    }
    socket->connectToHostEncrypted(d->host, d->port);
}

void MessageClient::Close() {
    d->ping.stop();
    if (Link* link = d->link) {
        d->link = nullptr;
        // Disconnected before Abort, so the link's own Closed cannot reach the client and
        // OnDisconnected comes only from below.
        link->disconnect(this);
        link->Abort();
        link->deleteLater();
    }
    if (d->open) {
        d->open = false;
        emit OnDisconnected();
    }
}

void MessageClient::SendStream(qint64 size, const QString& description) {
    if (d->link)
        d->link->Announce(size, description);
}

bool MessageClient::SendPacket(const QByteArray& data) {
    return d->link && d->link->SendPacket(data);
}

// Gives back the one credit a packet spent, which keeps the window at kReceiveWindow. An owner
// that never calls this leaves the server without credits after 32 packets.
void MessageClient::RequestNextPacket() {
    if (d->link)
        d->link->Grant(1);
}

} // namespace transport

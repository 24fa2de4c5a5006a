// The server side of the message link: a TLS listener whose connections each carry a login (user
// name and room), pings, and one announced stream each way in packets of at most 65535 bytes,
// paced by the receiver's credits.
//
// Use:
//   MessageServer server;
//   server.SetCertificate(certPem, keyPem);              // or LoadCertificate(certFile, keyFile)
//   connect(&server, &MessageServer::NewConnection, [](MessageConnection* c) {
//       connect(c, &MessageConnection::LoginRequested, ...);   // answer c->Accept() or c->NotLetIn()
//       connect(c, &MessageConnection::StreamAnnounced, ...);  // c->AcceptStream() or c->DenyStream()
//       connect(c, &MessageConnection::PacketReceived, ...);   // write it somewhere, never hold it all
//       connect(c, &MessageConnection::StreamReceived, ...);   // the whole stream arrived
//       connect(c, &MessageConnection::NeedMoreData, ...);     // one c->SendPacket() per signal
//   });
//   server.Listen(QHostAddress::LocalHost, 0);
//
// Every signal is raised from the event loop of the thread that owns the server. A connection
// belongs to the server and is deleted (later) after it raised Disconnected.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>

class QTimer;

#include <memory>

namespace transport {

class Link;
class MessageServer;

class MessageConnection : public QObject {
    Q_OBJECT
public:
    ~MessageConnection() override;

    QString UserName() const { return m_user; }
    QString Room() const { return m_room; }
    QHostAddress PeerAddress() const;
    bool IsLoggedIn() const { return m_loggedIn; }
    bool IsOpen() const;

    // The answer to LoginRequested; NotLetIn also closes the connection once the answer went.
    void Accept();
    void NotLetIn();

    // The answer to StreamAnnounced. AcceptStream grants the server's credits ahead; more follow
    // by themselves as packets arrive, so the owner only writes what PacketReceived gives it.
    void AcceptStream();
    // Accepts with only `credits` packets granted and no top-up until ReleaseCredits: the owner
    // reads the start of the stream (e.g. a request's text) before letting more of it come, and
    // asks for each further packet with GrantCredits.
    void AcceptStreamHeld(int credits);
    void GrantCredits(int credits);
    // Back to the server's window of credits ahead, topped up as packets arrive.
    void ReleaseCredits();
    void DenyStream();
    // Gives up the stream being received.
    void StopReceiving();

    // Sends a stream to the client: announce it, then one SendPacket per NeedMoreData (the
    // client's credits); StreamAccepted/StreamDenied answer the announcement, StreamDelivered
    // says the client has every byte. False when a stream is already going out.
    bool SendStream(qint64 size, const QString& description);
    // At most kMaxPacket bytes; false (nothing sent) without a credit or past the announced size.
    bool SendPacket(const QByteArray& data);
    int Credits() const;
    void StopSending();

    // Notices to the client; each closes the connection after it went.
    void DisconnectAll();
    void DisconnectYou();
    void Kick();
    // Closes after what was written has gone.
    void Close();
    // Drops the connection at once.
    void Abort();

signals:
    void LoginRequested(const QString& userName, const QString& room);
    void StreamAnnounced(qint64 size, const QString& description);
    void PacketReceived(const QByteArray& data);
    void StreamReceived();
    // The client gave up the stream it was sending.
    void StreamStopped();
    void StreamAccepted();
    void StreamDenied();
    void NeedMoreData();
    void StreamDelivered();
    // The client gave up the stream it was receiving.
    void ReceivingStopped();
    // A broken rule of the link or a socket failure; Disconnected follows.
    void Error(const QString& text);
    void Disconnected();

private:
    friend class MessageServer;
    MessageConnection(Link* link, MessageServer* server);
    void NotifyAndClose(int frameType);
    void TopUpCredits();

    Link* m_link;
    QTimer* m_idle;
    QTimer* m_login = nullptr;
    QHostAddress m_peer;
    MessageServer* m_server;
    QString m_user;
    QString m_room;
    bool m_loggedIn = false;
    bool m_loginSeen = false;
    bool m_holdCredits = false;
};

class MessageServer : public QObject {
    Q_OBJECT
public:
    explicit MessageServer(QObject* parent = nullptr);
    ~MessageServer() override;

    void SetCertificate(const QSslCertificate& certificate, const QSslKey& key);
    // PEM files of the server's certificate (with its chain after it) and its private key; false
    // with ErrorString() when either cannot be read.
    bool LoadCertificate(const QString& certificateFile, const QString& keyFile);
    // The largest stream a client may announce; a larger one closes its connection.
    void SetStreamLimit(qint64 bytes);
    qint64 StreamLimit() const;
    // Packets a client may send ahead of the server's next request (at least 1).
    void SetCreditsAhead(int packets);
    int CreditsAhead() const;
    // A connection from which nothing arrives for this many milliseconds (handshake, login and
    // pings included) is closed with Error; 0: never. Default kDefaultIdleLimit, four missed
    // pings of a client at the usual 30 s.
    static constexpr int kDefaultIdleLimit = 120000;
    void SetIdleLimit(int milliseconds);
    int IdleLimit() const;
    // A connection that has not finished its TLS handshake and sent its login this many
    // milliseconds after it was accepted is closed; 0: never.
    static constexpr int kDefaultLoginLimit = 10000;
    void SetLoginLimit(int milliseconds);
    // Connections held at once, in all and from one address (0: no bound). A connection past a
    // bound takes the place of the oldest one not yet logged in (from that address, or from any
    // for the total), so that idle connections cannot keep a real client out; when every held
    // one is logged in, the new one is closed at once.
    void SetConnectionLimits(int total, int perAddress);

    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const;
    QString ErrorString() const;
    // Stops listening and drops every connection.
    void Close();
    QList<MessageConnection*> Connections() const;

signals:
    // A client connected and its TLS handshake succeeded; its login follows as LoginRequested.
    void NewConnection(transport::MessageConnection* connection);
    // A client's connection ended before its TLS handshake succeeded: the client's address and
    // the reason, so that the service can log it.
    void HandshakeFailed(const QString& peer, const QString& reason);

private:
    friend class MessageConnection;
    void Incoming(qintptr descriptor);
    // Makes room for one more connection from `peer`; false when there is none to make.
    bool MakeRoom(const QHostAddress& peer);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace transport

// The message-based TCP client of the remote backup service: a login with a user name and a room
// text, pings, and streams announced with a size and a description and carried in packets of at
// most 65535 bytes, each sent when the receiver asks for it. The link is TLS. Every event is
// delivered through the event loop of the thread that owns the client, so handlers run nested
// inside a command that waits by processing events.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace transport {

inline constexpr int kMaxPacket = 65535;
inline constexpr qint64 kDefaultStreamLimit = qint64(4) << 30;
// Packets a receiver lets the sender have in flight: granted with the acceptance of a stream and
// kept topped up, so that a transfer does not wait one round trip per packet.
inline constexpr int kReceiveWindow = 32;

class MessageClient : public QObject {
    Q_OBJECT
public:
    explicit MessageClient(QObject* parent = nullptr);
    ~MessageClient() override;

    // Connection values, set before Open.
    void SetHost(const QString& host);
    void SetPort(quint16 port);
    void SetUserName(const QString& userName);
    // The room travels inside the TLS link only; callers may put a secret in it.
    void SetRoom(const QString& room);
    // Ping interval in milliseconds (MaxPing); a ping unanswered until the next one raises OnTimeOut.
    void SetMaxPing(int milliseconds);
    // A CA certificate file (PEM) that the server's certificate must chain to, for a self-hosted
    // service; empty: the system's trust store.
    void SetCaFile(const QString& path);
    // The largest stream the server may announce; a larger announcement closes the connection
    // with OnError. Default kDefaultStreamLimit.
    void SetStreamLimit(qint64 bytes);

    // Starts connecting; the outcome arrives as OnServerAccept, OnServerNotLetIn, OnError or
    // OnDisconnected. A certificate that is refused counts as a failed connection (OnError).
    void Open();
    // Closes the connection at once; raises OnDisconnected when it was open. Nothing of the
    // connection is raised afterwards, also when Close is called from one of its handlers.
    void Close();
    // From Open (connecting counts) until the connection ended.
    bool IsOpen() const;

    // Sending: announce a stream, then send one packet on each OnServerAcceptStream and
    // OnServerNeedMoreData until `size` bytes went; the server confirms with OnServerReceivedStream.
    // The server grants several packets ahead, so these events come in runs, one per packet it
    // asked for (the first is OnServerAcceptStream); none comes once `size` bytes went.
    void SendStream(qint64 size, const QString& description);
    // At most kMaxPacket bytes, one per event; false (nothing sent) when the server has not asked
    // for a packet or the data would pass the announced size.
    bool SendPacket(const QByteArray& data);
    // Receiving: after OnNewStreamComing was accepted, asks the server for the next packet. The
    // acceptance itself already asks for kReceiveWindow packets, and each request keeps that many
    // in flight.
    void RequestNextPacket();

    // Raised when the last failure happened (OnError); empty otherwise.
    QString ErrorString() const;

signals:
    void OnServerAccept();
    void OnServerNotLetIn();
    void OnServerAcceptStream();
    void OnServerNeedMoreData();
    void OnServerReceivedStream();
    void OnServerDenyStream();
    void OnServerStopReceivingStream();
    void OnServerStopSendingStream();
    // The server announces a stream; a handler sets *accept to false to refuse it.
    void OnNewStreamComing(qint64 size, bool* accept, const QString& description);
    void OnPacketCome(const QByteArray& data);
    void OnStreamReceived();
    void OnServerDisconnectAll();
    void OnServerDisconnectYou();
    void OnServerKickYouOut();
    void OnTimeOut();
    // A failure (refused certificate, unreachable host, a frame against the rules of the link):
    // the connection is closed, and OnDisconnected follows unless a handler called Close.
    void OnError(const QString& text);
    // Raised once when a connection that Open started ends, whatever ended it.
    void OnDisconnected();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace transport

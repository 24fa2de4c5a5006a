// One TLS connection carrying frames, shared by the client and each connection of the server:
// reads frames as they arrive, keeps the count of the stream going each way and of its credits,
// answers pings, and closes the connection on any frame that breaks the rules of the link.
#pragma once

#include "platform/transport/Frames.h"

#include <QObject>

#include <limits>

class QSslSocket;

namespace transport {

class Link : public QObject {
    Q_OBJECT
public:
    // Takes ownership of `socket`, which may still be connecting or shaking hands.
    Link(QSslSocket* socket, QObject* parent = nullptr);
    ~Link() override;

    QSslSocket* Socket() const { return m_socket; }
    bool IsClosed() const { return m_closed; }
    void SetStreamLimit(qint64 bytes) { m_limit = bytes; }

    void Send(const QByteArray& frameBytes);
    void Send(FrameType type) { Send(EncodeFrame(type)); }

    // Outgoing stream.
    bool Announce(qint64 size, const QString& description); // false while another one is busy
    // Sends one packet against one credit; false (and nothing sent) without credit, when the data
    // is empty or longer than a packet, or when it would pass the announced size.
    bool SendPacket(const QByteArray& data);
    void StopSending();
    const OutgoingStream& Outgoing() const { return m_out; }

    // Incoming stream: the answer to StreamAnnounced, and further credits.
    void AcceptIncoming(quint32 credits);
    void DenyIncoming();
    void Grant(quint32 credits);
    void StopReceiving();
    const IncomingStream& Incoming() const { return m_in; }

    // Ends the connection with `reason` (Failed, then Closed).
    void Fail(const QString& reason);
    // Ends the connection at once (Closed).
    void Abort();
    // Ends the connection after the frames already written have gone (Closed follows later).
    void CloseGracefully();

signals:
    // Frames outside the streams (login, accept, pong, disconnect notices...).
    void ControlFrame(const transport::Frame& frame);
    void StreamAnnounced(qint64 size, const QString& description);
    void PacketArrived(const QByteArray& data);
    void IncomingComplete();
    void IncomingStopped();
    void OutgoingAccepted();
    void OutgoingDenied();
    // One per credit of the outgoing stream, for one packet each; held back while more than
    // kMaxBacklog bytes wait to be written, so a receiver that grants much and reads little
    // costs no memory.
    void ReadyForPacket();
    void OutgoingDelivered();
    void OutgoingStopped();
    void Failed(const QString& reason);
    // Raised once, whatever ended the connection.
    void Closed();

private:
    void OnReadyRead();
    void Dispatch(Frame& frame);
    void OnAnnounce(const Frame& frame);
    void OnPacket(const Frame& frame);
    void OnAcceptStream(const Frame& frame);
    void OnPacketRequest(const Frame& frame);
    void OnSocketError();
    void Finish();
    void Pump();
    // Puts what was written on the wire now; may raise Pump, Failed and Closed.
    void Flush();
    // Bytes written and not yet taken by the network.
    qint64 Backlog() const;

    QSslSocket* m_socket;
    FrameReader m_reader;
    OutgoingStream m_out;
    IncomingStream m_in;
    qint64 m_limit = std::numeric_limits<qint64>::max();
    bool m_reading = false;
    bool m_pumping = false;
    qint64 m_owed = 0; // credits of the outgoing stream not yet raised as ReadyForPacket
    // Frames that cross our own stop on the wire: packets the sender may still have had credit
    // for, and the receiver's answers to a stream we gave up. They are dropped, not failures.
    qint64 m_staleIn = 0;
    bool m_outStopped = false;
    bool m_closed = false;
    QString m_sslErrors;
};

} // namespace transport

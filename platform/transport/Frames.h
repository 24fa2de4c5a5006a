// The framing of the message link shared by the client and the server side: every message is one
// frame of a type byte, a payload length and the payload; a reader that takes frames off a socket
// one at a time and never holds more than the one frame being read.
#pragma once

#include <QByteArray>
#include <QString>

class QSslSocket;

namespace transport {

// Frame layout, all integers big-endian:
//   byte 0       type (FrameType)
//   bytes 1..4   payload length n, unsigned 32 bits, checked against the type's bounds before
//                any payload byte is read
//   bytes 5..    n bytes of payload, laid out per type below
enum class FrameType : quint8 {
    // client -> server. Payload: u16 user length, user (UTF-8), u16 room length, room (UTF-8).
    Login = 0x01,
    // server -> client, no payload: the login was accepted / refused.
    Accept = 0x02,
    NotLetIn = 0x03,
    // either way, no payload. The client pings; the server answers each ping with a pong.
    Ping = 0x04,
    Pong = 0x05,
    // sender -> receiver. Payload: u64 stream size, description (UTF-8, the rest of the payload).
    Announce = 0x10,
    // receiver -> sender. Payload: u32 credits granted with the acceptance (may be 0).
    AcceptStream = 0x11,
    // receiver -> sender, no payload: the announced stream is refused.
    DenyStream = 0x12,
    // sender -> receiver. Payload: 1 to 65535 bytes of the stream; each packet spends one credit.
    Packet = 0x13,
    // receiver -> sender. Payload: u32 further credits (at least 1).
    PacketRequest = 0x14,
    // receiver -> sender, no payload: every byte of the stream arrived.
    Received = 0x15,
    // sender -> receiver, no payload: the sender gives up its stream.
    StopSending = 0x16,
    // receiver -> sender, no payload: the receiver gives up the stream it was receiving.
    StopReceiving = 0x17,
    // server -> client, no payload; the server closes the connection after each.
    DisconnectAll = 0x20,
    DisconnectYou = 0x21,
    Kick = 0x22,
};

inline constexpr int kFrameHeader = 5;
inline constexpr int kMaxUserName = 512;     // bytes of UTF-8
inline constexpr int kMaxRoom = 4096;        // bytes of UTF-8
inline constexpr int kMaxDescription = 1024; // bytes of UTF-8
// Credits a single frame may grant, and the most a peer may hold at once.
inline constexpr quint32 kMaxGrant = 4096;
inline constexpr qint64 kMaxHeldCredits = 65536;
// Bytes waiting to be written above which no further packet is asked of the sender, and above
// which a peer that does not read what it is sent (e.g. pongs to a flood of pings) is dropped.
inline constexpr qint64 kMaxBacklog = qint64(2) << 20;
inline constexpr qint64 kMaxUnread = qint64(16) << 20;

struct Frame {
    FrameType type{};
    QByteArray payload;
};

// Bytes of one whole frame.
QByteArray EncodeFrame(FrameType type, const QByteArray& payload = {});
QByteArray EncodeLogin(const QString& user, const QString& room);
QByteArray EncodeAnnounce(qint64 size, const QString& description);
QByteArray EncodeCredits(FrameType type, quint32 credits);

// Payload readers; false when the payload does not hold what its type says.
bool DecodeLogin(const QByteArray& payload, QString* user, QString* room);
bool DecodeAnnounce(const QByteArray& payload, qint64* size, QString* description);
bool DecodeCredits(const QByteArray& payload, quint32* credits);

// Takes frames off a socket. Read() returns the next whole frame when one has arrived; a header
// that announces a length outside its type's bounds (or an unknown type) makes it fail, with the
// reason in Error(), before any of that payload is read.
class FrameReader {
public:
    enum class Result { Frame, Incomplete, Bad };
    Result Read(QSslSocket* socket, Frame* frame);
    QString Error() const { return m_error; }

private:
    char m_header[kFrameHeader] = {};
    int m_headerRead = 0;
    QByteArray m_payload;
    qint64 m_payloadRead = 0;
    qint64 m_length = -1; // payload length of the frame being read; -1 while its header is incomplete
    FrameType m_type{};
    QString m_error;
};

// Counting of one stream in each direction, shared by both ends.
struct OutgoingStream {
    bool announced = false; // announced and not yet accepted, denied or finished
    bool accepted = false;
    qint64 size = 0;
    qint64 sent = 0;
    qint64 credits = 0;
    bool Busy() const { return announced || accepted; }
    bool Complete() const { return sent >= size; }
};

struct IncomingStream {
    bool announced = false; // waiting for the owner's accept or deny
    bool accepted = false;
    qint64 size = 0;
    qint64 received = 0;
    qint64 credits = 0; // granted to the sender and not yet spent
    bool Busy() const { return announced || accepted; }
};

// The Romanian reason for a stream/packet frame that breaks the rules of the link, or empty text
// when the frame is allowed. `limit` is the largest stream size accepted.
QString CheckIncomingPacket(const IncomingStream& in, const Frame& frame);
QString CheckAnnounce(const IncomingStream& in, qint64 size, qint64 limit);
QString CheckGrant(const OutgoingStream& out, quint32 credits);

} // namespace transport

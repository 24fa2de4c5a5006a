/*
 * Builds the frames of the message link, takes them apart again, and judges whether a stream frame
 * fits the state of its stream. The encoders lay out a payload and hand it to EncodeFrame;
 * FrameReader goes the other way, collecting header and payload over as many calls as the socket
 * needs, with TypeBounds consulted between the two. Length bounds alone do not prove the inner
 * layout, so the decoders check that afterwards. The Check functions change no counters: the
 * caller updates them once the returned text is empty.
 */
#include "platform/transport/Frames.h"

#include "platform/transport/MessageClient.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QtEndian>

#include <limits>

namespace transport {
namespace {

// Both ends are inclusive, so an equal pair demands one exact length.
struct Bounds {
    qint64 min;
    qint64 max;
};

// Payload lengths each type allows; false for a type this link does not know.
bool TypeBounds(quint8 type, Bounds* bounds) {
    // The enum has a fixed underlying type, so casting an unknown byte is well defined; it matches
    // no case and reaches the final return.
    switch (static_cast<FrameType>(type)) {
    // The minimum is the two u16 length fields with both texts empty; the maximum is 4 + 512 +
    // 4096 = 4612.
    case FrameType::Login:
        *bounds = {4, 4 + kMaxUserName + kMaxRoom};
        return true;
    case FrameType::Announce:
        *bounds = {8, 8 + kMaxDescription};
        return true;
    case FrameType::AcceptStream:
    case FrameType::PacketRequest:
        *bounds = {4, 4};
        return true;
    // An empty packet would spend a credit without moving the stream forward, hence the minimum of
    // one byte.
    case FrameType::Packet:
        *bounds = {1, kMaxPacket};
        return true;
    case FrameType::Accept:
    case FrameType::NotLetIn:
    case FrameType::Ping:
    case FrameType::Pong:
    case FrameType::DenyStream:
    case FrameType::Received:
    case FrameType::StopSending:
    case FrameType::StopReceiving:
    case FrameType::DisconnectAll:
    case FrameType::DisconnectYou:
    case FrameType::Kick:
        *bounds = {0, 0};
        return true;
    }
    return false;
}

void AppendU16(QByteArray* out, quint16 value) {
    char bytes[2];
    qToBigEndian(value, bytes);
    out->append(bytes, 2);
}

void AppendU32(QByteArray* out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out->append(bytes, 4);
}

// A text of at most `max` UTF-8 bytes, cut at a character boundary when longer.
QByteArray Utf8Within(const QString& text, int max) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max)
        return bytes;
    // bytes[end] is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the
    // cut would split a character, so it moves back. With max 4, "abc" followed by C3 A9 moves
    // from 4 to 3 and leaves "abc".
    int end = max;
    while (end > 0 && (static_cast<quint8>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

} // namespace

// The payload must already be within its type's bounds, or the peer's reader refuses the frame.
// Four bytes of credits become nine: the type, 00 00 00 04, then the credits.
QByteArray EncodeFrame(FrameType type, const QByteArray& payload) {
    QByteArray out;
    out.reserve(kFrameHeader + payload.size());
    out.append(static_cast<char>(type));
    AppendU32(&out, static_cast<quint32>(payload.size()));
    out.append(payload);
    return out;
}

// Both texts are cut before their lengths are written, so the lengths fit in 16 bits and the total
// stays within the Login bound. User "ana" and room "x" give 2 + 3 + 2 + 1 = 8 bytes.
QByteArray EncodeLogin(const QString& user, const QString& room) {
    const QByteArray userBytes = Utf8Within(user, kMaxUserName);
    const QByteArray roomBytes = Utf8Within(room, kMaxRoom);
    QByteArray payload;
    AppendU16(&payload, static_cast<quint16>(userBytes.size()));
    payload.append(userBytes);
    AppendU16(&payload, static_cast<quint16>(roomBytes.size()));
    payload.append(roomBytes);
    return EncodeFrame(FrameType::Login, payload);
}

// The size must not be negative: as a u64 it would exceed 2^63-1 and DecodeAnnounce would refuse
// it.
QByteArray EncodeAnnounce(qint64 size, const QString& description) {
    QByteArray payload;
    char bytes[8];
    qToBigEndian(static_cast<quint64>(size), bytes);
    payload.append(bytes, 8);
    payload.append(Utf8Within(description, kMaxDescription));
    return EncodeFrame(FrameType::Announce, payload);
}

// Serves both AcceptStream and PacketRequest, whose payloads are alike. More than kMaxGrant is
// refused by DecodeCredits at the other end.
QByteArray EncodeCredits(FrameType type, quint32 credits) {
    QByteArray payload;
    AppendU32(&payload, credits);
    return EncodeFrame(type, payload);
}

// Login payload: bytes 0..1 user length u, bytes 2..2+u-1 user, then two bytes room length r and
// r bytes of room; nothing may follow.
bool DecodeLogin(const QByteArray& payload, QString* user, QString* room) {
    const auto* p = reinterpret_cast<const uchar*>(payload.constData());
    const qsizetype n = payload.size();
    if (n < 2)
        return false;
    const qsizetype userLength = qFromBigEndian<quint16>(p);
    // The second + 2 proves that the room's length field lies inside the payload before it is read
    // below.
    if (userLength > kMaxUserName || 2 + userLength + 2 > n)
        return false;
    const qsizetype roomLength = qFromBigEndian<quint16>(p + 2 + userLength);
    // Equality refuses both a cut-off room and trailing bytes: with a user of 3 bytes and a room
    // of 1, only n = 8 passes.
    if (roomLength > kMaxRoom || 2 + userLength + 2 + roomLength != n)
        return false;
    *user = QString::fromUtf8(payload.mid(2, userLength));
    *room = QString::fromUtf8(payload.mid(4 + userLength, roomLength));
    return true;
}

// Announce payload: bytes 0..7 stream size (u64, at most 2^63-1), bytes 8.. description.
bool DecodeAnnounce(const QByteArray& payload, qint64* size, QString* description) {
    if (payload.size() < 8)
        return false;
    const quint64 value = qFromBigEndian<quint64>(payload.constData());
    // A larger value would turn negative in the cast to qint64 and slip under any size limit.
    if (value > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        return false;
    *size = static_cast<qint64>(value);
    *description = QString::fromUtf8(payload.mid(8));
    return true;
}

// AcceptStream / PacketRequest payload: bytes 0..3 credits (u32).
bool DecodeCredits(const QByteArray& payload, quint32* credits) {
    if (payload.size() != 4)
        return false;
    *credits = qFromBigEndian<quint32>(payload.constData());
    // The output is written even when it is over the limit, so callers must go by the return
    // value. Zero passes here; CheckGrant refuses it for a PacketRequest.
    return *credits <= kMaxGrant;
}

// m_length tells which half is being read: negative for the header, otherwise the payload. Partial
// bytes stay in the members, so Incomplete means calling again when more has arrived. After Bad
// the header is kept, and another call fails the same way.
FrameReader::Result FrameReader::Read(QSslSocket* socket, Frame* frame) {
    if (m_length < 0) {
        const qint64 got = socket->read(m_header + m_headerRead, kFrameHeader - m_headerRead);
        if (got > 0)
            m_headerRead += static_cast<int>(got);
        if (m_headerRead < kFrameHeader)
            return Result::Incomplete;
        // Header: byte 0 type, bytes 1..4 payload length.
        const quint8 type = static_cast<quint8>(m_header[0]);
        // Widened to 64 bits so that a length above 2^31 stays positive and cannot be mistaken for
        // the -1 marker.
        const qint64 length = qFromBigEndian<quint32>(m_header + 1);
        Bounds bounds{};
        if (!TypeBounds(type, &bounds)) {
            m_error = QCoreApplication::translate("transport", "Conexiunea a primit un mesaj necunoscut.");
            return Result::Bad;
        }
        if (length > bounds.max) {
            m_error = QCoreApplication::translate("transport", "Conexiunea a primit un mesaj prea lung.");
            return Result::Bad;
        }
        if (length < bounds.min) {
            m_error = QCoreApplication::translate("transport", "Conexiunea a primit un mesaj prea scurt.");
            return Result::Bad;
        }
        m_type = static_cast<FrameType>(type);
        m_length = length;
        m_headerRead = 0;
        // The payload is read in place: its length was checked against the type's bound above.
        m_payload = QByteArray(length, Qt::Uninitialized);
        m_payloadRead = 0;
    }
    // A frame without payload skips this read and is returned in the same call as its header.
    if (m_payloadRead < m_length) {
        const qint64 got = socket->read(m_payload.data() + m_payloadRead, m_length - m_payloadRead);
        if (got > 0)
            m_payloadRead += got;
        if (m_payloadRead < m_length)
            return Result::Incomplete;
    }
    frame->type = m_type;
    frame->payload = std::move(m_payload);
    m_payload = QByteArray();
    // Back to waiting for a header; without this the next call would take the new header's bytes
    // for payload.
    m_length = -1;
    return Result::Frame;
}

QString CheckIncomingPacket(const IncomingStream& in, const Frame& frame) {
    if (!in.accepted)
        return QCoreApplication::translate("transport", "Conexiunea a primit date fara un flux acceptat.");
    if (in.credits <= 0)
        return QCoreApplication::translate("transport", "Conexiunea a primit date necerute.");
    // Compared with what remains, so received never passes size: with 90 of 100 bytes in, a packet
    // of 10 passes and one of 11 does not.
    if (frame.payload.size() > in.size - in.received)
        return QCoreApplication::translate("transport", "Conexiunea a primit mai multe date decat au fost anuntate.");
    return {};
}

QString CheckAnnounce(const IncomingStream& in, qint64 size, qint64 limit) {
    if (in.Busy())
        return QCoreApplication::translate("transport", "Un flux a fost anuntat inaintea sfarsitului celui precedent.");
    if (size > limit)
        return QCoreApplication::translate("transport", "Fluxul anuntat este mai mare decat limita permisa.");
    return {};
}

QString CheckGrant(const OutgoingStream& out, quint32 credits) {
    if (credits == 0 || !out.Busy())
        return QCoreApplication::translate("transport", "Conexiunea a primit o cerere de date nepermisa.");
    // The sum is 64-bit and cannot wrap. With 65000 credits held, 536 more reach the limit exactly
    // and pass, while 537 are refused.
    if (out.credits + credits > kMaxHeldCredits)
        return QCoreApplication::translate("transport", "Conexiunea a primit prea multe cereri de date.");
    return {};
}

} // namespace transport

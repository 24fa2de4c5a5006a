/*
 * Runs one connection as two independent streams, m_out and m_in, each moving from announced to
 * accepted to finished. Arriving bytes go from OnReadyRead through the frame reader to Dispatch,
 * which updates the stream and raises a signal. Sending goes from Announce through the peer's
 * acceptance to Pump, which raises ReadyForPacket, and the owner answers with SendPacket. A stream
 * that is delivered, denied or stopped is reset before its signal, so a handler finds the
 * direction free. Handlers may close or delete the link, which is why several methods hold a
 * QPointer to it across a signal.
 */
#include "platform/transport/Link.h"

#include "platform/transport/MessageClient.h"
#include "platform/transport/SocketErrorText.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSslSocket>

namespace transport {

Link::Link(QSslSocket* socket, QObject* parent) : QObject(parent), m_socket(socket) {
    m_socket->setParent(this);
    // Credits and pings are frames of a few bytes that the peer waits for, written whole and
    // flushed at once: Nagle's algorithm would hold each behind the previous unacknowledged
    // segment and, with delayed acknowledgements, stall every turn of the credit loop (up to a
    // round trip each on a link with delay).
    const auto lowDelay = [this] { m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); };
    // A socket handed over already connected will not raise connected again, so it gets the option
    // here; one still connecting gets it from the signal below.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        lowDelay();
    connect(m_socket, &QSslSocket::connected, this, lowDelay);
    connect(m_socket, &QSslSocket::readyRead, this, &Link::OnReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &Link::Finish);
    connect(m_socket, &QSslSocket::errorOccurred, this, &Link::OnSocketError);
    // Backlog adds plain and encrypted bytes, so a drop in either count may let a held-back Pump
    // go on.
    connect(m_socket, &QSslSocket::bytesWritten, this, &Link::Pump);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &Link::Pump);
    // Kept for OnSocketError, which prefers these reasons to the socket's general error.
    connect(m_socket, &QSslSocket::sslErrors, this,
            [this](const QList<QSslError>& errors) { m_sslErrors = SslErrorsText(errors); });
}

// The socket is a child and is destroyed later, by the QObject base; its signals must not reach a
// Link whose own part is already gone.
Link::~Link() {
    if (m_socket)
        m_socket->disconnect(this);
}

void Link::Send(const QByteArray& frameBytes) {
    if (m_closed)
        return;
    // Tested before the write, so the backlog can pass the limit by one frame at most. Fail raises
    // signals, so a caller of Send may find the link closed afterwards.
    if (Backlog() > kMaxUnread) {
        Fail(tr("Conexiunea nu mai preia datele trimise."));
        return;
    }
    m_socket->write(frameBytes);
}

qint64 Link::Backlog() const {
    // bytesToWrite() counts only what the socket has not encrypted yet; once encrypted, the bytes
    // wait in the socket beneath it until the network takes them.
    return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
}

void Link::Flush() {
    // The socket would otherwise encrypt and write only at the next turn of the event loop, and
    // a receiver that reads a run of packets in one go would hold its credits back (and a sender
    // its packets) until the run ends: each side would wait for the other in turn.
    if (!m_closed)
        m_socket->flush();
}

void Link::Pump() {
    // SendPacket flushes, which can raise bytesWritten and come back here from inside the loop;
    // the outer loop then carries on with the remaining credits.
    if (m_pumping)
        return;
    m_pumping = true;
    QPointer<Link> self(this);
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_pumping = false;
    });
    // Tested anew each turn, since a handler may finish, stop or close. With three credits owed
    // and a stream that fits in two packets, the loop ends after two signals, and the next
    // Announce clears the leftover.
    while (!m_closed && m_owed > 0 && m_out.accepted && !m_out.Complete() && Backlog() < kMaxBacklog) {
        // Lowered before the signal, because a handler that announces a new stream sets the count
        // to zero. If the handler sends nothing, the credit itself still stays in m_out.credits
        // for a later SendPacket.
        --m_owed;
        emit ReadyForPacket();
        if (!self)
            return;
    }
}

bool Link::Announce(qint64 size, const QString& description) {
    if (m_closed || m_out.Busy() || size < 0)
        return false;
    m_out = OutgoingStream{};
    m_out.announced = true;
    m_out.size = size;
    m_owed = 0;
    // From here on, answers are judged against the new stream instead of being dropped as late
    // ones.
    m_outStopped = false;
    Send(EncodeAnnounce(size, description));
    return true;
}

bool Link::SendPacket(const QByteArray& data) {
    if (m_closed || !m_out.accepted || m_out.credits <= 0 || data.isEmpty() || data.size() > kMaxPacket ||
        data.size() > m_out.size - m_out.sent)
        return false;
    // Counted before writing: the flush can run Pump, whose handler may send the next packet and
    // needs the current counts.
    --m_out.credits;
    m_out.sent += data.size();
    Send(EncodeFrame(FrameType::Packet, data));
    Flush();
    return true;
}

void Link::StopSending() {
    if (!m_out.Busy())
        return;
    m_out = OutgoingStream{};
    // Lets Dispatch drop answers the peer sent before it learned of the stop.
    m_outStopped = true;
    Send(FrameType::StopSending);
}

void Link::AcceptIncoming(quint32 credits) {
    if (!m_in.announced)
        return;
    m_in.announced = false;
    m_in.accepted = true;
    // Clamped because the peer refuses a larger grant: 5000 becomes 4096.
    m_in.credits = qMin(credits, kMaxGrant);
    Send(EncodeCredits(FrameType::AcceptStream, static_cast<quint32>(m_in.credits)));
    Flush();
    if (m_closed)
        return;
    // An empty stream has no packets, so OnPacket would never complete it; it is confirmed right
    // here.
    if (m_in.size == 0) {
        m_in = IncomingStream{};
        Send(FrameType::Received);
        emit IncomingComplete();
    }
}

void Link::DenyIncoming() {
    if (!m_in.announced)
        return;
    m_in = IncomingStream{};
    Send(FrameType::DenyStream);
}

void Link::Grant(quint32 credits) {
    credits = qMin(credits, kMaxGrant);
    // The held limit mirrors the peer's CheckGrant, which would end the connection. With 64000
    // unspent, a grant of 2000 would make 66000, over 65536, so nothing is sent.
    if (!m_in.accepted || credits == 0 || m_in.credits + credits > kMaxHeldCredits)
        return;
    m_in.credits += credits;
    Send(EncodeCredits(FrameType::PacketRequest, credits));
    Flush();
}

void Link::StopReceiving() {
    if (!m_in.Busy())
        return;
    // Must be taken before the reset. Each packet spends one credit, so with five unspent at most
    // five packets can still arrive, and OnPacket drops that many.
    m_staleIn = m_in.accepted ? m_in.credits : 0;
    m_in = IncomingStream{};
    Send(FrameType::StopReceiving);
}

void Link::Fail(const QString& reason) {
    if (m_closed)
        return;
    // Cut off first, so that the abort below does not come back through Finish or OnSocketError.
    m_socket->disconnect(this);
    // Set before the signal, so that calls to Send or Fail from a handler do nothing.
    m_closed = true;
    QPointer<Link> self(this);
    emit Failed(reason);
    // A handler may delete the link, and the socket goes with it.
    if (!self)
        return;
    m_socket->abort();
    emit Closed();
}

void Link::Abort() {
    if (m_closed)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    // The socket's signals are already cut off, so Closed has to be raised from here.
    Finish();
}

void Link::CloseGracefully() {
    // The signals stay connected: frames are still handled until disconnected leads to Finish.
    if (!m_closed)
        m_socket->disconnectFromHost();
}

void Link::Finish() {
    // Several paths lead here, and one closing can take more than one of them; the flag keeps
    // Closed to a single signal.
    if (m_closed)
        return;
    m_closed = true;
    emit Closed();
}

void Link::OnSocketError() {
    const QAbstractSocket::SocketError error = m_socket->error();
    // A peer that closes an encrypted connection ends it normally, with Closed alone. Before
    // encryption is up, the same error means the connection was never made, and it is reported as
    // a failure.
    if (error == QAbstractSocket::RemoteHostClosedError && m_socket->isEncrypted()) {
        Finish();
        return;
    }
    if (!m_sslErrors.isEmpty())
        Fail(tr("Certificatul serverului a fost refuzat: %1").arg(m_sslErrors));
    else
        Fail(tr("Conexiunea a esuat: %1").arg(SocketErrorText(m_socket->error())));
}

void Link::OnReadyRead() {
    // Handlers may run nested event loops; frames keep their order because only the outermost
    // call reads, and it reads until the socket has nothing more.
    if (m_reading)
        return;
    m_reading = true;
    QPointer<Link> self(this);
    // A handler that throws leaves the link readable for the next readyRead.
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_reading = false;
    });
    Frame frame;
    while (!m_closed) {
        const FrameReader::Result result = m_reader.Read(m_socket, &frame);
        if (result == FrameReader::Result::Incomplete)
            break;
        if (result == FrameReader::Result::Bad) {
            Fail(m_reader.Error());
            break;
        }
        Dispatch(frame);
        // Checked before the loop condition reads a member of a link that a handler may have
        // deleted.
        if (!self)
            return;
    }
}

void Link::Dispatch(Frame& frame) {
    // Applies only while no newer stream is busy. A PacketRequest that crossed our StopSending
    // would otherwise fail CheckGrant and end the connection.
    if (m_outStopped && !m_out.Busy()) {
        switch (frame.type) {
        case FrameType::AcceptStream:
        case FrameType::DenyStream:
        case FrameType::PacketRequest:
        case FrameType::Received:
        case FrameType::StopReceiving:
            return;
        default:
            break;
        }
    }
    switch (frame.type) {
    case FrameType::Ping:
        Send(FrameType::Pong);
        return;
    case FrameType::Announce:
        OnAnnounce(frame);
        return;
    case FrameType::Packet:
        OnPacket(frame);
        return;
    case FrameType::AcceptStream:
        OnAcceptStream(frame);
        return;
    case FrameType::DenyStream:
        if (!m_out.announced) {
            Fail(tr("Conexiunea a primit un refuz de flux nepermis."));
            return;
        }
        m_out = OutgoingStream{};
        emit OutgoingDenied();
        return;
    case FrameType::PacketRequest:
        OnPacketRequest(frame);
        return;
    case FrameType::Received:
        // Only valid once every announced byte has been sent; an earlier confirmation breaks the
        // rules of the link.
        if (!m_out.accepted || !m_out.Complete()) {
            Fail(tr("Conexiunea a primit o confirmare nepermisa."));
            return;
        }
        m_out = OutgoingStream{};
        emit OutgoingDelivered();
        return;
    case FrameType::StopSending:
        // A stop that crosses our own deny or stop finds nothing to end.
        if (m_in.Busy()) {
            m_in = IncomingStream{};
            emit IncomingStopped();
        }
        return;
    case FrameType::StopReceiving:
        if (m_out.Busy()) {
            m_out = OutgoingStream{};
            emit OutgoingStopped();
        }
        return;
    default:
        // Passed on without judging whether the type suits this end; that is left to the receiver
        // of the signal.
        emit ControlFrame(frame);
        return;
    }
}

void Link::OnAnnounce(const Frame& frame) {
    qint64 size = 0;
    QString description;
    if (!DecodeAnnounce(frame.payload, &size, &description)) {
        Fail(tr("Conexiunea a primit un anunt de flux gresit."));
        return;
    }
    const QString problem = CheckAnnounce(m_in, size, m_limit);
    if (!problem.isEmpty()) {
        Fail(problem);
        return;
    }
    m_in = IncomingStream{};
    m_in.announced = true;
    m_in.size = size;
    // Frames arrive in order, so no packet of the stopped stream can follow a new announcement,
    // and the old allowance ends here.
    m_staleIn = 0;
    emit StreamAnnounced(size, description);
}

void Link::OnPacket(const Frame& frame) {
    QPointer<Link> self(this);
    if (!m_in.Busy() && m_staleIn > 0) {
        --m_staleIn;
        return;
    }
    const QString problem = CheckIncomingPacket(m_in, frame);
    if (!problem.isEmpty()) {
        Fail(problem);
        return;
    }
    --m_in.credits;
    m_in.received += frame.payload.size();
    // Worked out before the signal, since a handler may reset m_in. A stream of 100000 bytes sent
    // as 65535 and 34465 is complete at the second packet.
    const bool complete = m_in.received == m_in.size;
    emit PacketArrived(frame.payload);
    // The handler may have deleted or closed the link, or stopped receiving; in the last case
    // accepted is false and no confirmation may follow the stop.
    if (!self || m_closed || !complete || !m_in.accepted)
        return;
    m_in = IncomingStream{};
    Send(FrameType::Received);
    emit IncomingComplete();
}

void Link::OnAcceptStream(const Frame& frame) {
    QPointer<Link> self(this);
    quint32 credits = 0;
    if (!m_out.announced || !DecodeCredits(frame.payload, &credits)) {
        Fail(tr("Conexiunea a primit o acceptare de flux nepermisa."));
        return;
    }
    m_out.announced = false;
    m_out.accepted = true;
    m_out.credits = credits;
    m_owed = credits;
    // Raised before Pump, so the owner hears of the acceptance before the first ReadyForPacket. An
    // acceptance with 0 credits leaves Pump idle until a PacketRequest comes.
    emit OutgoingAccepted();
    if (self)
        Pump();
}

void Link::OnPacketRequest(const Frame& frame) {
    quint32 credits = 0;
    const QString problem = DecodeCredits(frame.payload, &credits)
                                ? CheckGrant(m_out, credits)
                                : tr("Conexiunea a primit o cerere de date gresita.");
    if (!problem.isEmpty()) {
        Fail(problem);
        return;
    }
    // The two counts differ: credits are what SendPacket may still spend, m_owed what has not been
    // signalled yet. With 2 credits signalled but unspent, a request for 8 gives 10 credits and 8
    // owed.
    m_out.credits += credits;
    m_owed += credits;
    Pump();
}

} // namespace transport

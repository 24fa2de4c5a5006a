#include "remote/Exchange.h"

#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/transport/MessageClient.h"
#include "remote/RemoteFiles.h"
#include "remote/ServerAddress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QStorageInfo>

namespace remote {

namespace {

constexpr int kWaitMs = 60000;
constexpr int kMaxPingMs = 30000;
// The program's product number, in front of the user name.
const QString kProduct = QStringLiteral("053");

} // namespace

Exchange::Exchange(const Folders& folders, const SettingsFiles& files, Progress& progress, QObject* parent)
    : QObject(parent), m_folders(folders), m_files(files), m_progress(progress),
      m_client(new transport::MessageClient(this)) {
    m_wait.setSingleShot(true);
    m_wait.setInterval(kWaitMs);
    connect(&m_wait, &QTimer::timeout, this, &Exchange::WaitTimerExpired);
    using C = transport::MessageClient;
    connect(m_client, &C::OnServerAccept, this, [this] { m_state = Accepted; });
    connect(m_client, &C::OnServerAcceptStream, this, &Exchange::SendNextPacket);
    connect(m_client, &C::OnServerNeedMoreData, this, &Exchange::SendNextPacket);
    connect(m_client, &C::OnServerReceivedStream, this, &Exchange::ServerReceivedStream);
    connect(m_client, &C::OnNewStreamComing, this,
            [this](qint64 size, bool* accept, const QString&) { NewStreamComing(size, accept); });
    connect(m_client, &C::OnPacketCome, this, &Exchange::PacketCome);
    connect(m_client, &C::OnStreamReceived, this, &Exchange::StreamReceived);
    for (auto signal : {&C::OnDisconnected, &C::OnServerDenyStream, &C::OnServerDisconnectAll,
                        &C::OnServerDisconnectYou, &C::OnServerKickYouOut, &C::OnServerNotLetIn,
                        &C::OnServerStopReceivingStream, &C::OnServerStopSendingStream, &C::OnTimeOut})
        connect(m_client, signal, this, &Exchange::Disconnection);
    connect(m_client, &C::OnError, this, [this](const QString&) {
        // A broken link or a refused announcement (one past the client's limit) while the answer
        // is awaited is a failed transfer, not a server that simply closed.
        if (m_state == Accepted && m_delivered)
            m_errorText = tr("Eroare la transmisie.");
        Disconnection();
    });
}

// The file is closed and the writer dropped before the removal, because Windows does not delete a
// file that is still open.
Exchange::~Exchange() {
    m_stop = true;
    m_client->Close();
    m_transfer.close();
    m_writer.reset();
    if (!m_requestFile.isEmpty())
        QFile::remove(m_requestFile);
}

void Exchange::SetLogin(const QString& email, const QString& password, const QString& organisation) {
    m_email = email;
    m_password = password;
    m_organisation = organisation;
}

QString Exchange::UserName() const {
    return kProduct + m_email;
}

// Fixed columns: the password is padded to 40 characters and the whole to 140, so after a password
// of 8 characters come 32 spaces and the organisation starts at index 40. leftJustified pads but
// does not cut, so the password must not be longer than 40.
QString Exchange::Room() const {
    // The password travels in the room: the client sends it only inside the TLS link, whose
    // certificate was verified, and nothing here keeps it anywhere else.
    return (m_password.leftJustified(40, QLatin1Char(' ')) + m_organisation).leftJustified(140, QLatin1Char(' '));
}

void Exchange::Stop() {
    m_stop = true;
    m_client->Close();
}

void Exchange::BeginRequest() {
    m_requestFile = folderops::NewTempFileName(m_folders, QStringLiteral("Comanda"), QStringLiteral("cmd"));
    m_commands.clear();
    m_attachments.clear();
}

void Exchange::WriteRequestFile() {
    const QStringList commands = std::exchange(m_commands, {});
    const QStringList attachments = std::exchange(m_attachments, {});
    if (m_requestFile.isEmpty())
        throw sc::Error(tr("Nu pot crea fisierul comenzii in directorul temporar."));
    m_writer.reset();
    // The attachments' bytes are copied while the exchange connects and sends: the sender waits
    // only for bytes not yet in place, instead of for the whole copy before the connection.
    m_writer = std::make_unique<RequestFileWriter>(m_requestFile, commands, attachments);
}

// Does the whole sequence for a ready list of commands. True means that an answer file exists;
// false leaves any reason in m_errorText, and a request file that cannot be written throws.
bool Exchange::Run(const QStringList& commandLines, const QStringList& attachments) {
    BeginRequest();
    for (const QString& line : commandLines)
        AddCommand(line);
    for (const QString& path : attachments)
        AddAttachment(path);
    try {
        WriteRequestFile();
    } catch (...) {
        // The cleanup in RunExchange has not been set up yet at this point, so the request is
        // removed here.
        QFile::remove(m_requestFile);
        throw;
    }
    return RunExchange();
}

// Sleeps until an event arrives, handles it, then tests again. The condition must therefore be
// changed by something that runs from this loop, such as a client signal, the timer or Stop. User
// input is handled too, so other code of the program can run during the wait.
void Exchange::WaitWhile(const std::function<bool()>& condition) {
    while (condition() && !m_stop)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool Exchange::ConnectToServer() {
    const QString address = FindServerAddress(m_folders, AddressFileUrl(m_files), ServerCaFile(m_files));
    if (address.isEmpty()) {
        m_errorText = tr("Nu aveti internet!");
        return false;
    }
    m_client->SetPort(ServerPort(m_files));
    m_client->SetHost(address);
    m_client->SetCaFile(ServerCaFile(m_files));
    m_client->SetMaxPing(kMaxPingMs);
    m_progress.SetText(tr("Conectare Server..."));
    m_client->SetUserName(UserName());
    m_client->SetRoom(Room());
    m_state = Connecting;
    m_client->Open();
    m_wait.start();
    WaitWhile([this] { return m_state == Connecting; });
    if (m_stop) {
        m_client->Close();
        m_errorText = tr("Timp de asteptare prea mare!");
        return false;
    }
    if (m_state == Accepted)
        return true;
    m_wait.stop();
    m_client->Close();
    m_errorText = tr("Serverul nu raspunde!");
    return false;
}

bool Exchange::RunExchange() {
    m_errorText.clear();
    m_progress.SetText(tr("Verific conexiunea..."));
    m_progress.SetPosition(0);
    m_progress.Show();
    struct Finish {
        Exchange& e;
        ~Finish() {
            e.m_wait.stop();
            e.m_transfer.close();
            e.m_writer.reset();
            // The request may hold a new password: it never outlives its exchange.
            QFile::remove(e.m_requestFile);
            e.m_progress.Hide();
        }
    } finish{*this};
    m_responseFile.clear();
    m_delivered = false;
    m_writerFailed = false;
    if (!ConnectToServer())
        return false;
    m_state = Sending;
    m_responseFile = folderops::NewTempFileName(m_folders, QStringLiteral("Primit"), QStringLiteral(".cmd"));
    m_progress.SetText(tr("Transmit comanda..."));
    m_progress.SetPosition(0);
    m_transfer.setFileName(m_requestFile);
    // Unbuffered: no read ahead past the bytes the writer has put in place.
    if (!m_transfer.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_client->Close();
        m_errorText = tr("Eroare la transmisie.");
        return false;
    }
    m_requestSize = m_writer ? m_writer->Size() : m_transfer.size();
    SetProgressMaximum(m_requestSize);
    m_client->SendStream(m_requestSize, QStringLiteral("\"trimit\""));
    WaitWhile([this] { return m_client->IsOpen(); });
    if (m_writerFailed)
        m_writer->Finish(); // throws the reason the request file could not be written
    if (m_stop) {
        m_errorText = tr("Oprire fortata.");
        if (m_client->IsOpen())
            m_client->Close();
        if (m_state == Sending || m_state == Receiving)
            Disconnection();
        m_errorText = tr("Oprire fortata.");
    }
    return !m_responseFile.isEmpty() && QFileInfo::exists(m_responseFile);
}

// Runs once when the server accepts the stream and again each time it asks for more, one packet
// per call. The file position is the only count of what was sent, so a short read is continued
// correctly by the next call.
void Exchange::SendNextPacket() {
    if (m_state != Sending || !m_transfer.isOpen() || !m_transfer.isReadable())
        return;
    const qint64 position = m_transfer.pos();
    SetProgressPosition(position);
    const qint64 length = qMin<qint64>(transport::kMaxPacket, m_requestSize - position);
    if (length <= 0)
        return;
    // Waits until the writer has put this packet's bytes in place. On failure the flag is set
    // before Disconnection, which then keeps the writer so that RunExchange can throw its reason.
    if (m_writer && !m_writer->WaitFor(position + length)) {
        m_writerFailed = true;
        Disconnection();
        return;
    }
    const QByteArray packet = m_transfer.read(length);
    if (packet.isEmpty()) {
        Disconnection();
        return;
    }
    m_client->SendPacket(packet);
}

void Exchange::ServerReceivedStream() {
    m_delivered = true;
    // A server may answer before the whole request is in (a refused copy): the answer being
    // written is kept.
    if (m_state == Receiving) {
        m_writer.reset();
        QFile::remove(m_requestFile);
        return;
    }
    m_state = Accepted;
    m_transfer.close();
    m_writer.reset();
    QFile::remove(m_requestFile);
    m_progress.SetText(tr("Astept raspuns..."));
    m_progress.SetPosition(0);
}

void Exchange::NewStreamComing(qint64 size, bool* accept) {
    *accept = true;
    m_state = Receiving;
    m_wait.stop();
    m_transfer.close();
    m_transfer.setFileName(m_responseFile);
    m_expected = size;
    m_received = 0;
    // An answer that cannot fit on the disk is refused at once rather than written until the disk
    // is full.
    const QStorageInfo disk(QFileInfo(m_responseFile).absolutePath());
    if (m_responseFile.isEmpty() || (disk.isValid() && size > disk.bytesAvailable()) ||
        !m_transfer.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *accept = false;
        Disconnection();
        return;
    }
    SetProgressMaximum(size);
    m_progress.SetText(tr("Primesc raspunsul..."));
}

void Exchange::PacketCome(const QByteArray& data) {
    if (m_state != Receiving || !m_transfer.isOpen())
        return;
    // More bytes than announced end the transfer: with 1000 expected and 900 received, a packet of
    // 200 is refused. So does a write that falls short.
    if (m_received + data.size() > m_expected || m_transfer.write(data) != data.size()) {
        Disconnection();
        return;
    }
    m_received += data.size();
    SetProgressPosition(m_received);
    if (m_received < m_expected)
        m_client->RequestNextPacket();
}

void Exchange::StreamReceived() {
    if (m_state != Receiving)
        return;
    // The file is buffered, so a write error may show only at the flush.
    if (!m_transfer.flush() || m_received != m_expected) {
        Disconnection(); // the answer is not whole
        return;
    }
    // With the state back at Accepted, the closing of the link that follows keeps the answer file.
    m_state = Accepted;
    m_transfer.close();
}

void Exchange::Disconnection() {
    if (m_state == Sending || m_state == Receiving) {
        m_transfer.close();
        if (!m_writerFailed)
            m_writer.reset();
        QFile::remove(m_requestFile);
        if (!m_responseFile.isEmpty())
            QFile::remove(m_responseFile);
        m_errorText = tr("Eroare la transmisie.");
    }
    m_state = Disconnected;
    if (m_client->IsOpen())
        m_client->Close();
}

void Exchange::WaitTimerExpired() {
    m_stop = true;
    m_wait.stop();
    Disconnection();
}

// The progress takes an int, so larger sizes are halved until they fit: 5,000,000,000 becomes
// 1,250,000,000 with a shift of 2, and position 4,000,000,000 is then shown as 1,000,000,000. It
// must run before SetProgressPosition, which uses the same shift.
void Exchange::SetProgressMaximum(qint64 maximum) {
    m_progressShift = 0;
    while ((maximum >> m_progressShift) > std::numeric_limits<int>::max())
        ++m_progressShift;
    m_progress.SetMaximum(int(maximum >> m_progressShift));
}

void Exchange::SetProgressPosition(qint64 position) {
    m_progress.SetPosition(int(position >> m_progressShift));
}

} // namespace remote

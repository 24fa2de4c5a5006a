#include "tools/backup-server/Service.h"

#include "tools/backup-server/Mail.h"
#include "tools/backup-server/Messages.h"
#include "tools/backup-server/Request.h"
#include "tools/backup-server/Store.h"

#include "platform/base/Error.h"
#include "platform/base/SystemError.h"
#include "platform/transport/MessageClient.h"
#include "remote/RemoteFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using transport::MessageConnection;

namespace backupserver {

namespace {

// Room for the command lines around the archive in a request.
constexpr qint64 kRequestText = 64 * 1024;

qint64 Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QString LogField(const QString& text, bool peerText) {
    if (text.isEmpty())
        return QStringLiteral("-");
    // A line break or a NUL would start or break a line of the journal. In the fields the peer
    // chooses (account, command words) a blank or an "=" would make a field of its own: those
    // are escaped too, as is the escape character, as \xNN (\u{NNNN} beyond Latin-1).
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029 ||
                             c.category() == QChar::Other_Format || c.isSurrogate();
        if (control || u == '\\' || (peerText && (c.isSpace() || u == '=')))
            out += u <= 0xff ? QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u{%1}").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void LogLine(const QString& account, const QString& command, const QString& outcome, qint64 bytes, qint64 ms) {
    const QString line = QStringLiteral("%1 account=%2 command=%3 outcome=%4 bytes=%5 ms=%6\n")
                             .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), LogField(account, true),
                                  LogField(command, true), LogField(outcome, false))
                             .arg(bytes)
                             .arg(ms);
    const QByteArray bytesOut = line.toUtf8();
    std::fwrite(bytesOut.constData(), 1, size_t(bytesOut.size()), stderr);
    std::fflush(stderr);
}

struct Service::Session {
    QElapsedTimer clock;
    QString user;
    QString room;
    QString peer;
    QString command;
    QFile request;
    qint64 requestBytes = 0;
    QFile response;
    qint64 responseSize = 0;
    qint64 sent = 0;
    QStringList temporary; // files and folders removed when the connection ends
    QString outcome;
    bool answered = false;
    bool delivered = false;
    bool logged = false;
    qint64 announced = 0; // size of the request stream
    QByteArray head;      // the request's first bytes, until its text part is judged
    bool headJudged = false;
    bool early = false;         // answered from the text part, before the attached bytes came
    qint64 reservedAccount = 0; // the account whose upload this is, counted in flight
    qint64 reserved = 0;        // ... with this many bytes
};

const Clock& SystemClock() {
    static const Clock clock;
    return clock;
}

Service::Service(const ServerConfig& config, Store& store, Mailer& mailer, const Clock* clock, QObject* parent)
    : QObject(parent), m_config(config), m_store(store), m_mailer(mailer), m_clock(clock ? *clock : SystemClock()) {
    connect(&m_server, &transport::MessageServer::NewConnection, this, &Service::Serve);
    // A key that does not fit, a client that speaks no TLS: the operator sees it in the journal.
    connect(
        &m_server, &transport::MessageServer::HandshakeFailed, this, [](const QString& peer, const QString& reason) {
            LogLine({}, QStringLiteral("tls"), QStringLiteral("handshake-failed peer=%1: %2").arg(peer, reason), 0, 0);
        });
}

// The server is closed first, so no new connection can use the folder being removed. The lock is
// held until the folder is gone, which keeps the CleanUp of another process away from it
// meanwhile.
Service::~Service() {
    m_server.Close();
    if (m_tmpLock >= 0) {
        QDir(m_tmp).removeRecursively();
        QFile::remove(m_tmp + QStringLiteral(".lock"));
        ::close(m_tmpLock);
    }
}

void Service::SetConnectionLimits(int total, int perAddress) {
    m_server.SetConnectionLimits(total, perAddress);
}

quint16 Service::Port() const {
    return const_cast<Service*>(this)->m_server.Port();
}

// Only makes up a name, nothing is created. The random UUID keeps the files of simultaneous
// connections apart.
QString Service::TempPath(const QString& suffix) const {
    return QDir(m_tmp).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix);
}

// The name is the index id in decimal, so copy 42 is the file "42" in the storage folder. No text
// from the client enters the path.
QString Service::CopyPath(qint64 id) const {
    return QDir(m_config.storage).filePath(QString::number(id));
}

// Every server process (several may share the storage folder) keeps its transfers in a folder
// of its own under "tmp", with a lock file beside it that it holds while it runs. A folder whose
// lock nobody holds was left by a process that ended: its transfers are removed.
void Service::CleanUp() {
    QDir tmp(QDir(m_config.storage).filePath(QStringLiteral("tmp")));
    for (const QFileInfo& info : tmp.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (info.suffix() != QLatin1String("lock") || info.filePath() == m_tmp + QStringLiteral(".lock"))
            continue;
        const int fd = ::open(QFile::encodeName(info.filePath()).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The system drops a flock when its holder ends, even after a crash, so getting the lock
        // proves that the owner is gone. LOCK_NB makes the call fail at once instead of waiting
        // for a living process.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The base name of "abc.lock" is its folder "abc". The folder goes before the lock
            // file because the search goes by lock files: if this is interrupted, the next start
            // still finds the rest.
            QDir(tmp.filePath(info.completeBaseName())).removeRecursively();
            QFile::remove(info.filePath());
        }
        ::close(fd);
    }
    // An index row not confirmed belongs to a copy being stored. With SQLite this process is the
    // only one; on a shared PostgreSQL database only rows that no transfer can still be writing go.
    const bool shared = m_config.database.driver == QLatin1String("postgresql");
    // The argument is a cut-off time in milliseconds: one hour ago on a shared database, otherwise
    // just ahead of now, so that the newest rows are included.
    for (qint64 id : m_store.StaleCopies(shared ? Now() - 3600 * 1000 : Now() + 1)) {
        // The file goes before its row. If the process stops in between, the row is still there to
        // lead the next clean-up to it.
        QFile::remove(CopyPath(id));
        m_store.DropCopy(id);
    }
}

bool Service::Start(QString* error) {
    const QString tmp = QDir(m_config.storage).filePath(QStringLiteral("tmp"));
    m_tmp = QDir(tmp).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(m_tmp)) {
        *error = tr("Nu pot face dosarul %1.").arg(m_tmp);
        return false;
    }
    m_tmpLock =
        ::open(QFile::encodeName(m_tmp + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_tmpLock < 0 || ::flock(m_tmpLock, LOCK_EX | LOCK_NB) != 0) {
        *error = tr("Nu pot bloca %1.lock: %2").arg(m_tmp, sc::SystemErrorText(errno));
        return false;
    }
    CleanUp();
    // A key that is not the certificate's would fail every handshake, long after the start.
    if (const QStringList problems = CheckCertificateAndKey(m_config.certificate, m_config.key); !problems.isEmpty()) {
        *error = problems.join(QLatin1Char('\n'));
        return false;
    }
    if (!m_server.LoadCertificate(m_config.certificate, m_config.key)) {
        *error = m_server.ErrorString();
        return false;
    }
    // The limit is checked (and logged, and the stream denied) when a request is announced; the
    // transport's own limit would drop the connection without a word.
    m_server.SetStreamLimit(std::numeric_limits<qint64>::max());
    if (!m_server.Listen(m_config.listen, m_config.port)) {
        *error = m_server.ErrorString();
        return false;
    }
    return true;
}

void Service::Log(const Session& s, const QString& outcome) {
    LogLine(s.user.mid(3), s.command, outcome, s.requestBytes + s.sent, s.clock.elapsed());
}

void Service::Serve(MessageConnection* connection) {
    auto session = std::make_shared<Session>();
    session->clock.start();
    session->peer = connection->PeerAddress().toString();
    connect(connection, &MessageConnection::LoginRequested, this,
            [this, connection, session](const QString& user, const QString& room) {
                session->user = user;
                session->room = room;
                if (!user.startsWith(QLatin1String("053"))) {
                    session->command = QStringLiteral("login");
                    session->logged = true;
                    Log(*session, QStringLiteral("not-let-in"));
                    connection->NotLetIn();
                    return;
                }
                connection->Accept();
            });
    connect(connection, &MessageConnection::StreamAnnounced, this,
            [this, connection, session](qint64 size, const QString&) {
                // One request per connection, and none larger than the limit: refused before
                // any of it is received.
                if (session->request.isOpen() || session->answered || size > m_config.maxArchive + kRequestText) {
                    session->command = QStringLiteral("announce");
                    session->logged = true;
                    Log(*session, QStringLiteral("too-large"));
                    connection->DenyStream();
                    return;
                }
                session->request.setFileName(TempPath(QStringLiteral(".request")));
                session->temporary << session->request.fileName();
                if (!session->request.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                    connection->DenyStream();
                    return;
                }
                // One packet at a time until the request's text part has been judged: nobody
                // sends the attached bytes before the account and password were checked.
                session->announced = size;
                connection->AcceptStreamHeld(1);
            });
    connect(connection, &MessageConnection::PacketReceived, this, [this, connection, session](const QByteArray& data) {
        if (session->early) {
            session->requestBytes += data.size(); // on its way when the request was answered; dropped
            return;
        }
        if (session->request.write(data) != data.size()) {
            connection->Abort();
            return;
        }
        session->requestBytes += data.size();
        if (!session->headJudged)
            JudgeHead(connection, session, data);
    });
    connect(connection, &MessageConnection::StreamReceived, this, [this, connection, session] {
        if (session->early)
            return;
        session->request.close();
        Respond(connection, session);
    });
    connect(connection, &MessageConnection::NeedMoreData, this, [connection, session] {
        if (!session->response.isOpen())
            return;
        const QByteArray packet =
            session->response.read(qMin<qint64>(session->responseSize - session->sent, transport::kMaxPacket));
        if (packet.isEmpty())
            return;
        session->sent += packet.size();
        connection->SendPacket(packet);
    });
    connect(connection, &MessageConnection::StreamDelivered, connection, [connection, session] {
        session->delivered = true;
        connection->Close();
    });
    connect(connection, &MessageConnection::Disconnected, this, [this, session] {
        Release(*session);
        session->request.close();
        session->response.close();
        if (!session->logged && !session->user.isEmpty()) {
            if (session->outcome.isEmpty())
                Log(*session, QStringLiteral("disconnected"));
            else
                Log(*session,
                    session->delivered ? session->outcome : session->outcome + QStringLiteral("+undelivered"));
        }
        for (const QString& path : session->temporary)
            if (!QFile::remove(path))
                QDir(path).removeRecursively();
    });
}

// The answer to the request, also when answering it failed: the service says so and goes on.
Response Service::AnswerSafely(const Session& session, const std::function<Response()>& answer) {
    try {
        return answer();
    } catch (const std::exception& e) {
        LogLine(session.user.mid(3), QStringLiteral("-"), QStringLiteral("error: ") + QString::fromUtf8(e.what()), 0,
                0);
        Response response;
        response.lines << Msg(QStringLiteral("Eroare la server. Incercati mai tarziu."));
        response.outcome = QStringLiteral("error");
        return response;
    }
}

void Service::Respond(MessageConnection* connection, const std::shared_ptr<Session>& session) {
    Release(*session);
    const Response response = AnswerSafely(
        *session, [&] { return Answer(session->user, session->room, session->peer, session->request.fileName()); });
    QFile::remove(session->request.fileName());
    session->command = response.command;
    session->answered = true;
    SendResponse(connection, session, response);
}

// The text part of the request has come in with its first packets: a request that carries
// attached bytes (a copy to store) is judged on it, account and password, quotas, the bytes other
// uploads of the same account and address have in flight and the free space, before one more
// packet is asked for. A refusal is answered at once, and the bytes already on their way are
// dropped; the client reads the answer as it would after the whole request.
void Service::JudgeHead(MessageConnection* connection, const std::shared_ptr<Session>& session,
                        const QByteArray& data) {
    // A request whose last byte came with this packet is answered whole, as any other.
    if (session->requestBytes >= session->announced)
        return;
    session->head += data;
    Request request;
    qint64 headLength = 0;
    QString error;
    switch (ParseRequestHead(session->head, &request, &headLength, &error)) {
    case HeadResult::Incomplete:
        connection->GrantCredits(1);
        return;
    case HeadResult::Bad:
        return AnswerEarly(connection, session, Malformed(error, request));
    case HeadResult::Complete:
        break;
    }
    session->headJudged = true;
    session->head.clear();
    const qint64 attached = AttachedBytes(request);
    if (attached != session->announced - headLength)
        return AnswerEarly(
            connection, session,
            Malformed(QStringLiteral("Marimea fisierelor atasate nu se potriveste cu cererea."), request));
    if (attached == 0) {
        connection->ReleaseCredits();
        return;
    }
    if (request.commands.size() != 1 || CommandWord(request.commands.first()) != QLatin1String("/PUT_FILE"))
        return AnswerEarly(
            connection, session,
            Malformed(QStringLiteral("O cerere cu fisiere atasate contine doar comanda /PUT_FILE."), request));
    request.head = true;
    Response verdict = AnswerSafely(
        *session, [&] { return AnswerRequest(session->user, session->room, session->peer, request, QString()); });
    if (verdict.proceed && m_inFlightByAddress.value(session->peer) + attached > 4 * m_config.maxArchive) {
        verdict = Response{};
        verdict.lines << Msg(QStringLiteral("Se trimit deja prea multe copii de la aceasta adresa. "
                                            "Incercati din nou dupa ce se termina."))
                      << QStringLiteral("/STOCAT NO");
        verdict.command = QStringLiteral("/PUT_FILE");
        verdict.outcome = QStringLiteral("busy-address");
    }
    if (!verdict.proceed)
        return AnswerEarly(connection, session, verdict);
    session->reservedAccount = verdict.account;
    session->reserved = attached;
    m_inFlightByAccount[verdict.account] += attached;
    m_inFlightByAddress[session->peer] += attached;
    m_inFlight += attached;
    connection->ReleaseCredits();
}

void Service::Release(Session& session) {
    if (session.reserved == 0)
        return;
    const auto drop = [&session](auto& map, const auto& key) {
        if ((map[key] -= session.reserved) <= 0)
            map.remove(key);
    };
    drop(m_inFlightByAccount, session.reservedAccount);
    drop(m_inFlightByAddress, session.peer);
    m_inFlight -= session.reserved;
    session.reserved = 0;
}

void Service::AnswerEarly(MessageConnection* connection, const std::shared_ptr<Session>& session,
                          const Response& response) {
    session->early = true;
    session->answered = true;
    session->head.clear();
    session->request.close();
    QFile::remove(session->request.fileName());
    session->command = response.command;
    SendResponse(connection, session, response);
}

void Service::SendResponse(MessageConnection* connection, const std::shared_ptr<Session>& session,
                           const Response& response) {
    const QString path = TempPath(QStringLiteral(".response"));
    // Registered before anything is written, so that every way out of this method leaves the
    // removal to the Disconnected handler.
    session->temporary << path << response.temporary;
    try {
        remote::WriteRequestFile(path, response.lines, response.attachments);
    } catch (const std::exception& e) {
        session->logged = true;
        Log(*session, QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        connection->Abort();
        return;
    }
    // The response file is complete, so the files it was made from can go now instead of taking up
    // space during the whole transfer.
    for (const QString& t : response.temporary)
        if (!QFile::remove(t))
            QDir(t).removeRecursively();
    session->response.setFileName(path);
    if (!session->response.open(QIODevice::ReadOnly)) {
        connection->Abort();
        return;
    }
    session->responseSize = session->response.size();
    session->outcome = response.outcome;
    // The size is announced here, and the NeedMoreData handler in Serve then delivers the content.
    connection->SendStream(session->responseSize, QStringLiteral("\"raspuns\""));
}

Response Service::Malformed(const QString& error, const Request& request) {
    Response r;
    r.lines << Msg(QStringLiteral("Cerere gresita: %1")
                       .arg(error.isEmpty() ? QStringLiteral("nu contine nicio comanda.") : error));
    MarkStored(request, r);
    r.outcome = QStringLiteral("malformed");
    r.command = QStringLiteral("-");
    return r;
}

// A client that asked to store a copy learns whether it was kept: "/STOCAT id" when it was,
// "/STOCAT NO" when anything refused it (older clients ignore the tag).
void Service::MarkStored(const Request& request, Response& r) {
    bool put = false;
    for (const QString& line : request.commands)
        put = put || CommandWord(line) == QLatin1String("/PUT_FILE");
    if (!put || r.proceed)
        return;
    for (const QString& line : std::as_const(r.lines))
        if (CommandWord(line) == QLatin1String("/STOCAT"))
            return;
    r.lines << QStringLiteral("/STOCAT NO");
}

Response Service::Answer(const QString& userName, const QString& room, const QString& peer,
                         const QString& requestFile) {
    Request request;
    QString error;
    if (!ReadRequest(requestFile, &request, &error) || request.commands.isEmpty())
        return Malformed(error, request);
    return AnswerRequest(userName, room, peer, request, requestFile);
}

Response Service::AnswerRequest(const QString& userName, const QString& room, const QString& peer,
                                const Request& request, const QString& requestFile) {
    // The room: the password padded to 40 characters, then the organisation.
    QString password = room.left(40);
    while (password.endsWith(QLatin1Char(' ')))
        password.chop(1);
    const QString organisation = room.mid(40).trimmed();
    Response r = AnswerAccount(userName.mid(3).trimmed().toLower(), password, organisation, peer, request, requestFile);
    QStringList words;
    for (const QString& line : request.commands)
        words << CommandWord(line);
    r.command = words.join(QLatin1Char(','));
    MarkStored(request, r);
    return r;
}

} // namespace backupserver

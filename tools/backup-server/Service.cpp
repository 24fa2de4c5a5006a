#include "tools/backup-server/Service.h"

#include "tools/backup-server/Mail.h"
#include "tools/backup-server/Request.h"
#include "tools/backup-server/Secrets.h"
#include "tools/backup-server/Store.h"

#include "backup/Archive.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/SystemError.h"
#include "platform/dbase/Table.h"
#include "platform/transport/MessageClient.h"
#include "remote/RemoteFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QStorageInfo>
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

constexpr int kMaxNote = 120;
constexpr qint64 kPasswordMailGapMs = 60000;
// Free space on the storage's disk that uploads leave alone: the database, the journal and the
// small requests (sign-in, list, restore) of the customers still have room when the disk fills.
constexpr qint64 kFreeReserve = qint64(64) << 20;
// Room for the command lines around the archive in a request.
constexpr qint64 kRequestText = 64 * 1024;

QString Msg(const QString& text) {
    return QStringLiteral("/MSG_DLG ") + text;
}

// A wait as a person is told it: whole minutes, rounded up, at least one.
qint64 WaitMinutes(qint64 ms) {
    return qMax<qint64>(1, (ms + 59999) / 60000);
}

// The client a limit counts: an IPv4 address (also written as IPv6), or an IPv6 network of 64
// bits, the least one host is given, so that a host cannot pass a limit by changing address.
QString ClientOf(const QString& peer) {
    const QHostAddress address(peer);
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ipv4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

qint64 Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Days since 30 December 1899, the fraction the time of day (local time).
// Whole seconds: the list shows "HH:mm:ss" rounded to the nearest second (a stored 12:00:00 may
// read back as 11:59:59.99999), so a time kept to the millisecond would show a copy made at
// 10:29:59.6 as stored at 10:30:00.
double DataOra(const QDateTime& when) {
    const double day = double(dates::DayNumber(when.date()));
    return day + (when.time().msecsSinceStartOfDay() / 1000) / 86400.0;
}

// The address goes into a mail's "To:" line and the relay's RCPT command: a blank or a control
// character (CR LF, NUL) in it could add lines of the peer's own there.
bool IsEmail(const QString& email) {
    const int at = email.indexOf(QLatin1Char('@'));
    const bool printable = std::all_of(email.begin(), email.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format;
    });
    return email.size() <= 254 && at > 0 && at == email.lastIndexOf(QLatin1Char('@')) && at < email.size() - 1 &&
           printable && email.mid(at).contains(QLatin1Char('.'));
}

// Copies `size` bytes at `offset` of `from` into a new file `to`, in blocks, and flushes it to
// disk; `digest` takes every byte copied.
bool CopyRange(const QString& from, qint64 offset, qint64 size, const QString& to, QCryptographicHash& digest,
               QString* error) {
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(offset)) {
        *error = sc::FileErrorText(in);
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = sc::FileErrorText(out);
        return false;
    }
    QByteArray block;
    for (qint64 left = size; left > 0;) {
        block = in.read(qMin<qint64>(left, 1 << 20));
        if (block.isEmpty() || out.write(block) != block.size()) {
            *error = block.isEmpty() ? sc::FileErrorText(in) : sc::FileErrorText(out);
            out.remove();
            return false;
        }
        digest.addData(block);
        left -= block.size();
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        *error = sc::FileErrorText(out);
        out.remove();
        return false;
    }
    return true;
}

// The copy id of "/GET_FILE id" or "/DEL id": a positive decimal number as the list writes it,
// nothing else. "01" names no copy: the client looks for the file under the id it sent, and the
// copy goes out under its own id.
qint64 CopyId(const QString& line) {
    const QString arg = CommandArgument(line);
    for (QChar c : arg)
        if (!c.isDigit() || c.unicode() > 127)
            return 0;
    bool ok = false;
    const qint64 id = arg.toLongLong(&ok);
    return ok && id > 0 && arg == QString::number(id) ? id : 0;
}

// Makes a rename in `folder` survive a crash: the folder's entry is on disk before the copy is
// listed.
bool SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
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

QString Service::TempPath(const QString& suffix) const {
    return QDir(m_tmp).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix);
}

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
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            QDir(tmp.filePath(info.completeBaseName())).removeRecursively();
            QFile::remove(info.filePath());
        }
        ::close(fd);
    }
    // An index row not confirmed belongs to a copy being stored. With SQLite this process is the
    // only one; on a shared PostgreSQL database only rows that no transfer can still be writing go.
    const bool shared = m_config.database.driver == QLatin1String("postgresql");
    for (qint64 id : m_store.StaleCopies(shared ? Now() - 3600 * 1000 : Now() + 1)) {
        QFile::remove(CopyPath(id));
        m_store.DropCopy(id);
    }
}

bool Service::Start(QString* error) {
    const QString tmp = QDir(m_config.storage).filePath(QStringLiteral("tmp"));
    m_tmp = QDir(tmp).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(m_tmp)) {
        *error = QStringLiteral("Nu pot face dosarul %1.").arg(m_tmp);
        return false;
    }
    m_tmpLock =
        ::open(QFile::encodeName(m_tmp + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_tmpLock < 0 || ::flock(m_tmpLock, LOCK_EX | LOCK_NB) != 0) {
        *error = QStringLiteral("Nu pot bloca %1.lock: %2").arg(m_tmp, sc::SystemErrorText(errno));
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
    session->temporary << path << response.temporary;
    try {
        remote::WriteRequestFile(path, response.lines, response.attachments);
    } catch (const std::exception& e) {
        session->logged = true;
        Log(*session, QStringLiteral("error: ") + QString::fromUtf8(e.what()));
        connection->Abort();
        return;
    }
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
    connection->SendStream(session->responseSize, QStringLiteral("\"raspuns\""));
}

// The delay after a failure doubles with each failure in a row, up to the most.
void Service::CountFailure(const QString& key) {
    Store::Failures f = m_store.GetFailures(key);
    ++f.count;
    const qint64 delay =
        qMin<qint64>(qint64(m_config.loginDelayMs) << qMin(f.count - 1, 30), qint64(m_config.loginDelayMaxMs));
    f.until = m_clock.NowMs() + delay;
    m_store.SetFailures(key, f);
}

void Service::Throttled(qint64 waitMs, Response& r) {
    // "/WAIT" before "/PASS NO": the program reads no tag after a refused password.
    r.lines << QStringLiteral("/WAIT %1").arg(WaitMinutes(waitMs)) << QStringLiteral("/PASS NO");
    r.outcome = QStringLiteral("throttled");
}

bool Service::TakeMailSlot(const QString& to, const QString& peer, Response& r) {
    const qint64 now = m_clock.NowMs();
    const qint64 window = qint64(m_config.windowMinutes) * 60000;
    // The asker's window first: a client past its own bound takes nothing from the recipient's.
    Store::Failures full = m_store.CountInWindow(QStringLiteral("mailfrom:") + peer, now, window);
    bool allowed = full.count <= m_config.mailsPerClient;
    if (allowed) {
        full = m_store.CountInWindow(QStringLiteral("mailto:") + to, now, window);
        allowed = full.count <= m_config.mailsPerRecipient;
    }
    if (allowed)
        return true;
    r.lines << Msg(QStringLiteral("Am trimis prea multe mesaje. Incercati din nou peste %1 minute.")
                       .arg(WaitMinutes(full.until - now)));
    r.outcome = QStringLiteral("mail-throttled");
    return false;
}

bool Service::MailCode(qint64 account, const QString& email, Response& r) {
    const QString code = RandomCode();
    QString error;
    if (!m_mailer.Send(email, QStringLiteral("Codul de confirmare Scriptorelia"),
                       QStringLiteral("Codul de confirmare a adresei de e-mail este: %1\r\n"
                                      "Codul este valabil %2 minute.")
                           .arg(code)
                           .arg(m_config.codeMinutes),
                       &error)) {
        LogLine(email, QStringLiteral("mail"), QStringLiteral("error: ") + error, 0, 0);
        r.lines << Msg(QStringLiteral("Nu am putut trimite codul de confirmare. Incercati mai tarziu."));
        return false;
    }
    m_store.SetCode(account, MakeDigest(code), m_clock.NowMs() + qint64(m_config.codeMinutes) * 60000);
    return true;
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

Response Service::AnswerAccount(const QString& email, const QString& password, const QString& organisation,
                                const QString& peerAddress, const Request& request, const QString& requestFile) {
    Response r;
    const QString peer = ClientOf(peerAddress);
    if (!IsEmail(email)) {
        r.lines << Msg(QStringLiteral("Adresa de e-mail nu este valida."));
        r.outcome = QStringLiteral("bad-email");
        return r;
    }
    if (password.isEmpty()) {
        r.lines << Msg(QStringLiteral("Lipseste parola!")) << QStringLiteral("/PASS NO");
        r.outcome = QStringLiteral("no-password");
        return r;
    }
    const qint64 now = m_clock.NowMs();
    const qint64 window = qint64(m_config.windowMinutes) * 60000;
    // Failures count per account and client address, so that a stranger's wrong passwords never
    // keep the owner out from elsewhere; the client address's own total refuses it accounts that
    // never logged in from there, so that it cannot try one password on every account.
    const QString loginKey = QStringLiteral("login:%1|%2").arg(email, peer);
    const QString clientKey = QStringLiteral("client:") + peer;
    const QString knownKey = QStringLiteral("known:%1|%2").arg(email, peer);
    const bool wantsPassword = CommandWord(request.commands.first()) == QLatin1String("/EMAIL_PASS");

    std::optional<Account> account = m_store.FindAccount(email);
    if (!account) {
        if (wantsPassword) {
            r.lines << Msg(QStringLiteral("Nu exista niciun cont pentru adresa %1.").arg(email));
            r.outcome = QStringLiteral("no-account");
            return r;
        }
        const Store::Failures made = m_store.CountInWindow(QStringLiteral("accounts:") + peer, now, window);
        if (made.count > m_config.accountsPerClient) {
            r.lines << Msg(QStringLiteral("Prea multe conturi noi de la aceasta adresa. Incercati din nou peste %1 "
                                          "minute.")
                               .arg(WaitMinutes(made.until - now)));
            r.outcome = QStringLiteral("accounts-throttled");
            return r;
        }
        if (!TakeMailSlot(email, peer, r))
            return r;
        Account a;
        a.email = email;
        a.organisation = organisation;
        a.passwordDigest = MakeDigest(password);
        a.created = m_clock.Today();
        if (m_store.CreateAccount(a)) {
            account = m_store.FindAccount(email);
            if (!account)
                throw sc::Error("Contul nou nu a fost gasit.");
            m_store.SetFailures(knownKey, {1, now});
            if (!MailCode(account->id, email, r)) {
                r.outcome = QStringLiteral("mail-failed");
                return r;
            }
            r.lines
                << Msg(QStringLiteral("Am creat contul. Codul de confirmare a fost trimis la adresa %1.").arg(email))
                << QStringLiteral("/CODCONF NO")
                << QStringLiteral("/DATAIN ") + a.created.toString(QStringLiteral("dd.MM.yyyy"));
            r.outcome = QStringLiteral("account-created");
            return r;
        }
        account = m_store.FindAccount(email); // made meanwhile by another process: an ordinary login
        if (!account)
            throw sc::Error("Contul nu a putut fi creat.");
    }

    if (wantsPassword) {
        // The digest cannot be mailed back: a new password goes to the account's address. The
        // old one keeps working until the new one is used, so that nobody can lock an account
        // out by asking for its password.
        // At most one such mail a minute per account, and the mail windows besides.
        const QString mailKey = QStringLiteral("mail:") + email;
        const qint64 mailWait = m_store.GetFailures(mailKey).until - now;
        if (mailWait > 0) {
            r.lines << Msg(QStringLiteral("O parola noua a fost trimisa de curand. Incercati din nou peste %1 secunde.")
                               .arg((mailWait + 999) / 1000));
            r.outcome = QStringLiteral("password-mail-throttled");
            return r;
        }
        if (!TakeMailSlot(email, peer, r))
            return r;
        const QString fresh = RandomPassword();
        QString mailError;
        if (!m_mailer.Send(email, QStringLiteral("Parola noua Scriptorelia"),
                           QStringLiteral("Parola noua pentru contul %1 este: %2\r\n"
                                          "Parola veche ramane valabila pana la prima folosire a celei noi.")
                               .arg(email, fresh),
                           &mailError)) {
            LogLine(email, QStringLiteral("mail"), QStringLiteral("error: ") + mailError, 0, 0);
            r.lines << Msg(QStringLiteral("Nu am putut trimite parola. Incercati mai tarziu."));
            r.outcome = QStringLiteral("mail-failed");
            return r;
        }
        m_store.SetPendingPassword(account->id, MakeDigest(fresh));
        m_store.SetFailures(mailKey, {1, now + kPasswordMailGapMs});
        r.lines << Msg(QStringLiteral("O parola noua a fost trimisa la adresa %1.").arg(email));
        r.outcome = QStringLiteral("password-mailed");
        return r;
    }

    // The counters are in the database, so that every server process sees them and a restart
    // does not reset them. A try refused for them counts no failure and checks no password.
    const Store::Failures login = m_store.GetFailures(loginKey);
    if (login.until > now) {
        Throttled(login.until - now, r);
        return r;
    }
    const Store::Failures client = m_store.GetFailures(clientKey);
    const bool known = m_store.GetFailures(knownKey).count > 0;
    if (!known && client.until > now && client.count >= m_config.clientFailures) {
        Throttled(client.until - now, r);
        return r;
    }
    bool matches = MatchesDigest(password, account->passwordDigest);
    if (!matches && !account->pendingDigest.isEmpty() && MatchesDigest(password, account->pendingDigest)) {
        m_store.SetPassword(account->id, account->pendingDigest);
        matches = true;
    }
    if (!matches) {
        CountFailure(loginKey);
        m_store.CountInWindow(clientKey, now, window);
        r.lines << QStringLiteral("/PASS NO");
        r.outcome = QStringLiteral("wrong-password");
        return r;
    }
    if (login.count > 0)
        m_store.ClearFailures(loginKey);
    if (!known)
        m_store.SetFailures(knownKey, {1, now});

    // A code that expired, or that was tried too often, counts no more: a login without a code
    // (the owner's, with the password) asks for a new one, within the mail windows.
    bool confirmed = account->confirmed;
    bool triesCode = false;
    for (const QString& line : request.commands)
        triesCode = triesCode || CommandWord(line) == QLatin1String("/CHECKCOD");
    if (!confirmed && !triesCode && (account->codeExpires <= now || account->codeTries >= m_config.codeTries) &&
        TakeMailSlot(email, peer, r)) {
        if (MailCode(account->id, email, r)) {
            r.lines << Msg(QStringLiteral("Am trimis un cod de confirmare nou la adresa %1.").arg(email));
            r.outcome = QStringLiteral("code-renewed");
        } else {
            r.outcome = QStringLiteral("mail-failed");
        }
    }
    for (const QString& line : request.commands) {
        const QString word = CommandWord(line);
        if (word == QLatin1String("/CHECKCOD")) {
            if (confirmed)
                continue;
            account = m_store.FindAccount(email);
            if (account->codeExpires <= now) {
                r.lines << Msg(QStringLiteral("Codul nu mai este valabil. Conectati-va din nou la cont si va trimitem "
                                              "un cod nou."));
                r.outcome = QStringLiteral("code-expired");
            } else if (!m_store.TakeCodeTry(account->id, m_config.codeTries)) {
                r.lines << Msg(QStringLiteral("Codul a fost gresit de prea multe ori. Conectati-va din nou la cont si "
                                              "va trimitem un cod nou."));
                r.outcome = QStringLiteral("code-locked");
            } else if (MatchesDigest(CommandArgument(line), account->codeDigest)) {
                m_store.Confirm(account->id);
                confirmed = true;
                r.outcome = QStringLiteral("confirmed");
            } else {
                r.lines << Msg(QStringLiteral("Codul de verificare este gresit!"));
                r.outcome = QStringLiteral("wrong-code");
            }
        } else if (word == QLatin1String("/INFO")) {
            r.lines << QStringLiteral("/PASS OK")
                    << (confirmed ? QStringLiteral("/CODCONF OK") : QStringLiteral("/CODCONF NO"))
                    << QStringLiteral("/DATAIN ") + account->created.toString(QStringLiteral("dd.MM.yyyy"));
        } else if (!confirmed) {
            r.lines << Msg(QStringLiteral("Adresa de e-mail nu este confirmata. Introduceti codul primit pe e-mail."))
                    << QStringLiteral("/CODCONF NO");
            r.outcome = QStringLiteral("not-confirmed");
            break;
        } else if (word == QLatin1String("/SET_PASS")) {
            QString fresh = CommandArgument(line).left(40);
            if (fresh.isEmpty()) {
                r.lines << Msg(QStringLiteral("Parola noua lipseste."));
                r.outcome = QStringLiteral("refused");
            } else {
                m_store.SetPassword(account->id, MakeDigest(fresh));
                r.lines << Msg(QStringLiteral("Parola a fost schimbata."));
            }
        } else if (word == QLatin1String("/PUT_FILE")) {
            PutFile(account->id, line, request, requestFile, r);
        } else if (word == QLatin1String("/GET_STOC")) {
            GetStoc(account->id, r);
        } else if (word == QLatin1String("/GET_FILE")) {
            GetFile(account->id, line, r);
        } else if (word == QLatin1String("/DEL")) {
            Delete(account->id, line, r);
        } else {
            r.lines << Msg(QStringLiteral("Comanda necunoscuta: %1").arg(word.left(40)));
            r.outcome = QStringLiteral("unknown-command");
        }
    }
    return r;
}

void Service::PutFile(qint64 account, const QString& line, const Request& request, const QString& requestFile,
                      Response& r) {
    const QString note = CommandArgument(line);
    auto refuse = [&r](const QString& text, const char* outcome) {
        r.lines << Msg(text);
        r.outcome = QString::fromLatin1(outcome);
    };
    if (request.attachments.size() != 1)
        return refuse(QStringLiteral("Cererea trebuie sa contina exact o copie a bazei de date."), "refused");
    if (note.isEmpty() || note.size() > kMaxNote)
        return refuse(QStringLiteral("Observatia trebuie sa aiba intre 1 si %1 caractere.").arg(kMaxNote), "refused");
    const RequestAttachment& a = request.attachments.first();
    if (a.size > m_config.maxArchive)
        return refuse(QStringLiteral("Copia este prea mare."), "too-large");
    const QString fullQuota =
        QStringLiteral("Ati atins numarul maxim de copii (%1). Stergeti o copie veche.").arg(m_config.maxCopies);
    const QString fullBytes = QStringLiteral("Nu mai aveti spatiu pe server. Stergeti o copie veche.");
    const QString fullDisk = QStringLiteral("Discul serverului este plin; copia nu a fost pastrata. Incercati mai "
                                            "tarziu.");
    // A first look before the copy is written out; the count that holds is taken with the row.
    const QList<StoredCopy> copies = m_store.Copies(account);
    qint64 used = 0;
    for (const StoredCopy& c : copies)
        used += c.size;
    // Other uploads of the account on their way count as stored: the account cannot pass its
    // quota with sends made at once.
    const qint64 pending = m_inFlightByAccount.value(account);
    if (copies.size() >= m_config.maxCopies)
        return refuse(fullQuota, "quota");
    if (used + pending + a.size > m_config.maxBytes)
        return refuse(fullBytes, "quota");
    if (pending + a.size > 2 * m_config.maxArchive)
        return refuse(QStringLiteral("Se trimit deja alte copii ale contului. Incercati din nou dupa ce se termina."),
                      "busy-account");
    // Until the text part is judged nothing is on disk; then the request and the copy made of it
    // each take the archive's size, and every upload on its way as much again.
    const QStorageInfo disk(m_config.storage);
    const qint64 needed = (request.head ? 2 : 1) * a.size + 2 * m_inFlight;
    if (disk.isValid() && disk.bytesAvailable() - needed < kFreeReserve)
        return refuse(fullDisk, "disk-full");
    if (request.head) {
        r.proceed = true;
        r.account = account;
        r.outcome = QStringLiteral("receiving");
        return;
    }

    const QString part = TempPath(QStringLiteral(".part"));
    r.temporary << part;
    QString error;
    // The note and the archive's bytes name the send: the same archive sent again with another
    // note is a copy of its own.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(note.toUtf8());
    digest.addData(QByteArray(1, '\0'));
    if (!CopyRange(requestFile, a.offset, a.size, part, digest, &error)) {
        QFile::remove(part);
        const QStorageInfo after(m_config.storage);
        if ((after.isValid() && after.bytesAvailable() < a.size) || error == sc::SystemErrorText(ENOSPC) ||
            error == sc::SystemErrorText(EDQUOT))
            return refuse(fullDisk, "disk-full");
        return refuse(QStringLiteral("Copia nu a putut fi scrisa: %1").arg(error), "error");
    }
    QString reason;
    if (!archive::VerifyArchive(part, {}, &reason)) {
        // The reader's reason goes to the log; the client is told in its own language.
        r.lines << Msg(QStringLiteral("Copia trimisa este deteriorata si nu a fost pastrata."));
        r.outcome = QStringLiteral("damaged: ") + reason;
        return;
    }
    const QString hex = QString::fromLatin1(digest.result().toHex());
    // The same archive sent again, because the answer to its first send was lost (a broken link,
    // a service killed between storing and answering): the copy kept then is the answer.
    if (const std::optional<qint64> twin = m_store.CopyWithDigest(account, hex)) {
        r.lines << Msg(QStringLiteral("Copia a fost salvata pe server.")) << QStringLiteral("/STOCAT %1").arg(*twin);
        r.outcome = QStringLiteral("stored-before id=%1").arg(*twin);
        return;
    }
    Store::Quota over = Store::Quota::Within;
    const qint64 id = m_store.BeginCopy(account, DataOra(QDateTime::fromMSecsSinceEpoch(m_clock.NowMs())), note, a.size,
                                        m_config.maxCopies, m_config.maxBytes, &over);
    if (over == Store::Quota::Copies)
        return refuse(fullQuota, "quota");
    if (over == Store::Quota::Bytes)
        return refuse(fullBytes, "quota");
    if (!QFile::rename(part, CopyPath(id)) || !SyncFolder(m_config.storage)) {
        QFile::remove(CopyPath(id));
        m_store.DropCopy(id);
        return refuse(QStringLiteral("Copia nu a putut fi pastrata."), "error");
    }
    m_store.SetCopyDigest(id, account, hex);
    m_store.ConfirmCopy(id);
    r.lines << Msg(QStringLiteral("Copia a fost salvata pe server.")) << QStringLiteral("/STOCAT %1").arg(id);
    r.outcome = QStringLiteral("stored id=%1").arg(id);
}

void Service::GetStoc(qint64 account, Response& r) {
    const QString folder = TempPath(QStringLiteral(".stoc"));
    r.temporary << folder;
    if (!QDir().mkpath(folder))
        throw sc::Error(QStringLiteral("Nu pot face dosarul %1.").arg(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("Stoc.dbf"));
    dbase::Table::Create(path, {{"IDSTOC", 'N', 10, 0}, {"DATAORA", 'F', 20, 10}, {"OBS", 'C', kMaxNote, 0}});
    QList<QVariantMap> rows;
    for (const StoredCopy& c : m_store.Copies(account))
        rows << QVariantMap{{"IDSTOC", c.id}, {"DATAORA", c.dataOra}, {"OBS", c.obs}};
    if (!rows.isEmpty())
        dbase::Table::Open(path)->AppendMany(rows);
    r.attachments << path;
}

void Service::GetFile(qint64 account, const QString& line, Response& r) {
    const qint64 id = CopyId(line);
    if (id <= 0 || !m_store.Copy(account, id) || !QFileInfo(CopyPath(id)).isFile()) {
        r.lines << Msg(QStringLiteral("Copia ceruta nu exista."));
        r.outcome = QStringLiteral("no-such-copy");
        return;
    }
    r.attachments << CopyPath(id);
}

void Service::Delete(qint64 account, const QString& line, Response& r) {
    const qint64 id = CopyId(line);
    if (id <= 0 || !m_store.Copy(account, id)) {
        r.lines << Msg(QStringLiteral("Copia ceruta nu exista."));
        r.outcome = QStringLiteral("no-such-copy");
        return;
    }
    m_store.DropCopy(id);
    QFile::remove(CopyPath(id));
    r.lines << Msg(QStringLiteral("Copia a fost stearsa."));
    r.outcome = QStringLiteral("deleted id=%1").arg(id);
}

} // namespace backupserver

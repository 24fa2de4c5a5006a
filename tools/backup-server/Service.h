#pragma once

#include "tools/backup-server/Clock.h"
#include "tools/backup-server/ServerConfig.h"

#include "platform/transport/MessageServer.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class Mailer;

// The remote backup service: one exchange per connection. The client logs in with its user
// name ("053" + e-mail) and room (password in the first 40 characters, organisation after them),
// sends one request file as a stream, gets one response file as a stream, and the connection is
// closed. Request and response are files in the storage's "tmp" folder, streamed in packets.
namespace backupserver {

class Store;
struct Request;

struct Response {
    QStringList lines;
    QStringList attachments; // files, attached under their own names
    QStringList temporary;   // files and folders to remove once the response is written
    QString command;         // for the log: the command words
    QString outcome = QStringLiteral("ok");
    // Judging a request's text part only: nothing refused it, its attached bytes may come. The
    // account whose upload it is.
    bool proceed = false;
    qint64 account = 0;
};

class Service : public QObject {
    Q_OBJECT
public:
    // `clock`: the time of the limits and codes (the system's when none is given).
    Service(const ServerConfig& config, Store& store, Mailer& mailer, const Clock* clock = nullptr,
            QObject* parent = nullptr);
    ~Service() override;

    // Cleans up what an interrupted run left and starts listening; false with *error.
    bool Start(QString* error);
    quint16 Port() const;
    // Connections held at once, in all and from one address; set before Start.
    void SetConnectionLimits(int total, int perAddress);

    // The answer to one request of a logged-in client (public for the tests of the rules).
    Response Answer(const QString& userName, const QString& room, const QString& peer, const QString& requestFile);

private:
    struct Session;
    void Serve(transport::MessageConnection* connection);
    void Respond(transport::MessageConnection* connection, const std::shared_ptr<Session>& session);
    void JudgeHead(transport::MessageConnection* connection, const std::shared_ptr<Session>& session,
                   const QByteArray& data);
    void AnswerEarly(transport::MessageConnection* connection, const std::shared_ptr<Session>& session,
                     const Response& response);
    void Release(Session& session);
    Response AnswerSafely(const Session& session, const std::function<Response()>& answer);
    Response AnswerRequest(const QString& userName, const QString& room, const QString& peer, const Request& request,
                           const QString& requestFile);
    static Response Malformed(const QString& error, const Request& request);
    static void MarkStored(const Request& request, Response& r);
    void SendResponse(transport::MessageConnection* connection, const std::shared_ptr<Session>& session,
                      const Response& response);
    void Log(const Session& session, const QString& outcome);
    void CleanUp();

    Response AnswerAccount(const QString& email, const QString& password, const QString& organisation,
                           const QString& peer, const Request& request, const QString& requestFile);
    struct Login;
    bool CreateAccount(Login& login, Response& r);
    void MailNewPassword(Login& login, Response& r);
    bool CheckPassword(Login& login, Response& r);
    void AnswerCommands(Login& login, const Request& request, const QString& requestFile, Response& r);
    bool CheckCode(Login& login, const QString& line, Response& r);
    void PutFile(qint64 account, const QString& line, const Request& request, const QString& requestFile, Response& r);
    void GetStoc(qint64 account, Response& r);
    void GetFile(qint64 account, const QString& line, Response& r);
    void Delete(qint64 account, const QString& line, Response& r);
    bool MailCode(qint64 account, const QString& email, Response& r);
    // Takes a place in the windows of mails to `to` and of mails asked for from `peer`; false
    // with the refusal in `r` when either is full.
    bool TakeMailSlot(const QString& to, const QString& peer, Response& r);
    // The answer to a login refused for its failures: how long to wait, and the password refused.
    void Throttled(qint64 waitMs, Response& r);
    void CountFailure(const QString& key);
    QString TempPath(const QString& suffix) const;
    QString CopyPath(qint64 id) const;

    const ServerConfig& m_config;
    Store& m_store;
    Mailer& m_mailer;
    const Clock& m_clock;
    transport::MessageServer m_server;
    // Bytes of uploads whose text part was accepted and whose answer is not written yet.
    QHash<qint64, qint64> m_inFlightByAccount;
    QHash<QString, qint64> m_inFlightByAddress;
    qint64 m_inFlight = 0;
    QString m_tmp;      // this process's folder of transfers, under the storage's "tmp"
    int m_tmpLock = -1; // flock held on m_tmp + ".lock" while the process runs
};

// One line per exchange, to standard error: time, account, command, outcome, bytes, duration.
// Every field is escaped (LogField), so no text a peer sends can break or forge a line;
// `peerText` also escapes blanks and "=", which would make fields of their own.
QString LogField(const QString& text, bool peerText);
void LogLine(const QString& account, const QString& command, const QString& outcome, qint64 bytes, qint64 ms);

} // namespace backupserver

#pragma once

#include "tests/support/ScriptedServer.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// The real backup-server as a child process on 127.0.0.1 with fresh test certificates, its
// storage, SQLite database and mail outbox in a temporary folder. Extra configuration lines
// (e.g. "[limits]\nmax_copies=3") are appended to the file it writes.
class ServerProcess {
public:
    // `shareWith`: another server whose storage folder and database this one shares.
    explicit ServerProcess(const QByteArray& extraConfig = {}, const ServerProcess* shareWith = nullptr);
    // When set, each server's [database] section for a database of that name, made first when
    // `create` (see Postgres), so that the same tests run on PostgreSQL.
    static std::function<QByteArray(const QString& name, bool create)> database;
    QString DatabaseName() const { return m_database; }
    ~ServerProcess();

    // Starts the server and waits until it listens; false with Error(). The first start binds a
    // port the system picks, a restart the same one again.
    bool Start();
    // Runs in the child before the server starts (its umask, its descriptor limit).
    void SetChildSetup(const std::function<void()>& setup) { m_process.setChildProcessModifier(setup); }
    // Kills it at once (SIGKILL) and waits until it is gone.
    void Kill();
    // Asks it to end (SIGTERM) and waits.
    void Stop();
    QString Error() const { return m_error; }
    qint64 Pid() const { return m_process.processId(); }

    quint16 Port() const { return m_port; }
    quint16 HttpPort() const { return m_httpPort; }
    QString CaFile() const { return m_certificates.CaFile(); }
    QString Folder() const { return m_dir.path(); }
    QString Storage() const { return m_storage; }
    QString Outbox() const { return m_dir.filePath("outbox"); }
    QString ConfigFile() const { return m_dir.filePath("server.conf"); }
    // Everything the server wrote to standard error so far.
    QByteArray Log();
    // The bodies of the messages in the outbox, oldest first, and the last six-digit code or
    // password found in the newest message.
    QStringList Mails() const;
    QString LastCode() const;
    QString LastPassword() const;
    static QString Executable();

private:
    static quint16 FreePort();
    void SetServerValue(const QByteArray& key, const QByteArray& value);
    bool StartOnce(qsizetype logFrom);
    TestCertificates m_certificates;
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
    quint16 m_httpPort = 0;
    QString m_error;
    QString m_storage;
    QString m_database;
};

/*
 * Writes a complete configuration for one backup-server, runs it as a child process and reads back
 * its log and mails. The constructor prepares certificates, folders, ports and the configuration
 * file but starts nothing, so a test may still edit the file before Start(). Log() gathers
 * standard error in m_log, which lasts over restarts, and Start() watches it to learn that the
 * server listens.
 */
#include "tests/tools/backup-server/ServerProcess.h"

#include "tests/support/Files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

std::function<QByteArray(const QString&, bool)> ServerProcess::database;

ServerProcess::ServerProcess(const QByteArray& extraConfig, const ServerProcess* shareWith)
    : m_storage(shareWith ? shareWith->Storage() : m_dir.filePath("storage")) {
    if (!m_certificates.IsValid()) {
        m_error = m_certificates.Error();
        return;
    }
    // The counter gives each server that does not share its own name (server1, server2), so
    // databases in one PostgreSQL cluster do not collide.
    static int count = 0;
    m_database = shareWith ? shareWith->DatabaseName() : QStringLiteral("server%1").arg(++count);
    QByteArray databaseConfig;
    if (database)
        databaseConfig = database(m_database, !shareWith);
    else if (shareWith)
        databaseConfig = "[database]\npath=" + QFile::encodeName(m_storage) + "/backup-server.sqlite\n";
    QDir().mkpath(m_storage);
    QDir(m_dir.path()).mkpath("outbox");
    m_port = FreePort();
    m_httpPort = FreePort();
    // [limits] comes last so that a bare line in extraConfig, such as "max_copies=3", falls into
    // it.
    WriteBytes(ConfigFile(),
               "[server]\nlisten=127.0.0.1\nport=" + QByteArray::number(m_port) +
                   "\ncertificate=" + QFile::encodeName(m_certificates.CertificateFile()) +
                   "\nkey=" + QFile::encodeName(m_certificates.KeyFile()) + "\npublic_address=127.0.0.1\nhttp_port=" +
                   QByteArray::number(m_httpPort) + "\n[storage]\nfolder=" + QFile::encodeName(Storage()) +
                   "\n[mail]\nmode=outbox\noutbox=" + QFile::encodeName(Outbox()) + "\nfrom=copii@scriptorelia.test\n" +
                   databaseConfig + "[limits]\nlogin_delay_ms=0\n" + extraConfig);
    m_process.setProgram(Executable());
    m_process.setArguments({"--config", ConfigFile()});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

ServerProcess::~ServerProcess() {
    if (m_process.state() != QProcess::NotRunning)
        Kill();
}

QString ServerProcess::Executable() {
    return QString::fromLocal8Bit(qgetenv("SC_BACKUP_SERVER"));
}

quint16 ServerProcess::FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool ServerProcess::Start() {
    // An error from the constructor or from an earlier start stays in m_error and ends every later
    // start here.
    if (!m_error.isEmpty())
        return false;
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // The server says its ports once it listens.
    QDeadlineTimer deadline(30000);
    // After a restart m_log still holds the port line of the previous run. Searching from the
    // current end keeps that line from passing for the new one.
    const qsizetype from = Log().size();
    while (Log().indexOf("backup-server: port", from) < 0) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_error = QString::fromUtf8("backup-server did not start: " + m_log);
            return false;
        }
        // waitForReadyRead() watches the current read channel, which is standard output by
        // default. The short wait lets the loop check again for an exit or the deadline.
        m_process.setReadChannel(QProcess::StandardError);
        m_process.waitForReadyRead(200);
    }
    return true;
}

void ServerProcess::Kill() {
    m_process.kill();
    m_process.waitForFinished(10000);
    // Takes in what the server wrote just before it ended.
    Log();
}

void ServerProcess::Stop() {
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        Kill();
    Log();
}

QByteArray ServerProcess::Log() {
    m_log += m_process.readAllStandardError();
    return m_log;
}

QStringList ServerProcess::Mails() const {
    QDir outbox(Outbox());
    QStringList bodies;
    // QDir::Time alone puts the newest first; Reversed makes the last entry the newest mail, on
    // which LastCode() and LastPassword() rely.
    for (const QFileInfo& info : outbox.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed))
        bodies << QString::fromUtf8(ReadBytes(info.filePath()));
    return bodies;
}

QString ServerProcess::LastCode() const {
    const QStringList mails = Mails();
    // The word boundaries demand exactly six digits: 123456 matches, 1234567 does not. Without
    // mails the empty text matches nothing and the result is empty.
    const auto m = QRegularExpression("\\b(\\d{6})\\b").match(mails.isEmpty() ? QString() : mails.last());
    return m.hasMatch() ? m.captured(1) : QString();
}

QString ServerProcess::LastPassword() const {
    const QStringList mails = Mails();
    const auto m = QRegularExpression("este: ([A-Z0-9]+)").match(mails.isEmpty() ? QString() : mails.last());
    return m.hasMatch() ? m.captured(1) : QString();
}

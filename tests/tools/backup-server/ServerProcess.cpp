/*
 * Runs the backup-server executable as a child process for tests: the constructor writes its
 * configuration, Start launches it and learns its port from standard error, and Kill or Stop ends
 * it. The configuration file carries ports from one start to the next. Log gathers standard error
 * in one growing buffer, and Start keeps an offset into it so that an earlier run's port line is
 * not taken for the current one.
 */
#include "tests/tools/backup-server/ServerProcess.h"

#include "tests/support/Files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

using files::ReadBytes;
using files::WriteBytes;

std::function<QByteArray(const QString&, bool)> ServerProcess::database;

// m_storage can use m_dir because the header declares m_dir first and members are built in that
// order. A sharing instance still has its own configuration and outbox; it takes only the storage
// folder and the database name from the other.
ServerProcess::ServerProcess(const QByteArray& extraConfig, const ServerProcess* shareWith)
    : m_storage(shareWith ? shareWith->Storage() : m_dir.filePath("storage")) {
    if (!m_certificates.IsValid()) {
        m_error = m_certificates.Error();
        return;
    }
    static int count = 0;
    // The count advances only for servers that share nothing: server1, then server2, while one
    // sharing with server1 is server1 too.
    m_database = shareWith ? shareWith->DatabaseName() : QStringLiteral("server%1").arg(++count);
    QByteArray databaseConfig;
    if (database)
        databaseConfig = database(m_database, !shareWith);
    else if (shareWith)
        databaseConfig = "[database]\npath=" + QFile::encodeName(m_storage) + "/backup-server.sqlite\n";
    QDir().mkpath(m_storage);
    QDir(m_dir.path()).mkpath("outbox");
    m_httpPort = FreePort();
    // extraConfig goes last so that it can open sections of its own; lines without a header fall
    // under [limits].
    WriteBytes(
        ConfigFile(),
        "[server]\nlisten=127.0.0.1\nport=0\ncertificate=" + QFile::encodeName(m_certificates.CertificateFile()) +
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

// Sets one "key=value" line of the [server] section in the configuration file as it stands
// (a test may have edited it).
void ServerProcess::SetServerValue(const QByteArray& key, const QByteArray& value) {
    QByteArray config = ReadBytes(ConfigFile());
    // The newline ties the match to a line start, so "port" does not hit "http_port=". With that
    // newline at 30 and "port=0" after it, end is 37 and 37 - 30 - 1 = 6 characters are replaced.
    const qsizetype at = config.indexOf("\n" + key + "=");
    if (at < 0)
        return;
    const qsizetype end = config.indexOf('\n', at + 1);
    config.replace(at + 1, end - at - 1, key + "=" + value);
    WriteBytes(ConfigFile(), config);
}

// The service port is 0 at the first start: the server binds a free one and says which, and a
// restart binds that one again. The address file's port is picked here (0 would mean none);
// when another process took it meanwhile, the server says so and Start tries another.
bool ServerProcess::Start() {
    if (!m_error.isEmpty())
        return false;
    for (int attempt = 0;; ++attempt) {
        const qsizetype from = Log().size();
        if (StartOnce(from))
            return true;
        // Attempts 0 to 20 allow at most 21 starts, and another follows only when this attempt's
        // own output mentions the HTTP port.
        if (attempt == 20 || !Log().mid(from).contains("HTTP port"))
            return false;
        m_error.clear();
        m_httpPort = FreePort();
        SetServerValue("http_port", QByteArray::number(m_httpPort));
    }
}

bool ServerProcess::StartOnce(qsizetype from) {
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    // The server says its ports once it listens.
    static const QRegularExpression said("backup-server: port (\\d+), HTTP");
    QDeadlineTimer deadline(30000);
    QRegularExpressionMatch m;
    while (!(m = said.match(QString::fromUtf8(Log().mid(from)))).hasMatch()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
            m_process.waitForFinished(10000);
            m_error = QString::fromUtf8("backup-server did not start: " + Log().mid(from));
            return false;
        }
        // waitForReadyRead watches the current read channel, which is standard output by default.
        // The 200 ms limit lets the loop recheck for an exit or the deadline.
        m_process.setReadChannel(QProcess::StandardError);
        m_process.waitForReadyRead(200);
    }
    m_port = quint16(m.captured(1).toUInt());
    SetServerValue("port", QByteArray::number(m_port));
    return true;
}

void ServerProcess::Kill() {
    m_process.kill();
    m_process.waitForFinished(10000);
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
    // Time sorts newest first, so Reversed puts the newest mail last, where LastCode and
    // LastPassword take it.
    for (const QFileInfo& info : outbox.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed))
        bodies << QString::fromUtf8(ReadBytes(info.filePath()));
    return bodies;
}

QString ServerProcess::LastCode() const {
    const QStringList mails = Mails();
    // The word boundaries demand exactly six digits: 1234567 gives no match, and so an empty
    // string.
    const auto m = QRegularExpression("\\b(\\d{6})\\b").match(mails.isEmpty() ? QString() : mails.last());
    return m.hasMatch() ? m.captured(1) : QString();
}

QString ServerProcess::LastPassword() const {
    const QStringList mails = Mails();
    const auto m = QRegularExpression("este: ([A-Z0-9]+)").match(mails.isEmpty() ? QString() : mails.last());
    return m.hasMatch() ? m.captured(1) : QString();
}

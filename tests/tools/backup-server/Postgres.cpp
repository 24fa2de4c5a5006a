/*
 * Sets up a throwaway PostgreSQL cluster and drives it through its own command-line programs. The
 * constructor picks the program folder, Start() creates and launches the cluster, and
 * CreateDatabase() and Config() then use the port Start() chose. Each program goes through Run(),
 * which leaves the reason of a failure in m_error.
 */
#include "tests/tools/backup-server/Postgres.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

Postgres::Postgres() {
    const QStringList versions = QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (!versions.isEmpty())
        m_bin = "/usr/lib/postgresql/" + versions.last() + "/bin";
}

Postgres::~Postgres() {
    // The destructor body runs before m_dir is destroyed, so the server is stopped before its data
    // folder is deleted.
    if (m_started)
        Run(Bin("pg_ctl"), {"-D", m_dir.filePath("data"), "-m", "immediate", "-w", "stop"});
}

QString Postgres::Bin(const QString& name) const {
    return m_bin.isEmpty() ? name : m_bin + "/" + name;
}

bool Postgres::Run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess p;
    // PostgreSQL refuses to run as root: then the unprivileged "nobody" runs it.
    if (::geteuid() == 0)
        p.start("runuser", QStringList{"-u", "nobody", "--", program} + arguments);
    else
        p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // Standard error is empty when the program could not be started; errorString() then gives
        // the reason.
        m_error = program + " " + arguments.join(' ') + ": " + QString::fromLocal8Bit(p.readAllStandardError()) +
                  p.errorString();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

bool Postgres::Start() {
    if (!QFileInfo(Bin("initdb")).isExecutable() && !m_bin.isEmpty()) {
        m_error = "no PostgreSQL server installed (Debian package postgresql)";
        return false;
    }
    if (::geteuid() == 0) {
        // The temporary folder is open to its owner only, so without the change of owner initdb,
        // run as nobody, could not create "data" in it.
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::chown(QFile::encodeName(m_dir.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_error = "cannot give the PostgreSQL folder to nobody";
            return false;
        }
    }
    {
        // Port 0 lets the system pick a free port. The block closes the probe before PostgreSQL
        // has to bind that port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    const QString data = m_dir.filePath("data");
    if (!Run(Bin("initdb"), {"-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-sync"}))
        return false;
    // With -w, pg_ctl returns once the server accepts connections, so CreateDatabase() can follow
    // at once. The socket goes into the temporary folder too.
    if (!Run(Bin("pg_ctl"),
             {"-D", data, "-l", m_dir.filePath("log"), "-w", "-o",
              QString("-k %1 -p %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(m_dir.path()).arg(m_port),
              "start"}))
        return false;
    m_started = true;
    return true;
}

bool Postgres::CreateDatabase(const QString& name) {
    return Run(Bin("createdb"), {"-h", "127.0.0.1", "-p", QString::number(m_port), "-U", "postgres", name});
}

QByteArray Postgres::Config(const QString& name) const {
    return "[database]\ndriver=postgresql\nhost=127.0.0.1\nport=" + QByteArray::number(m_port) +
           "\nname=" + name.toUtf8() + "\nuser=postgres\n";
}

// Setting the backup service up: --check-config and the start refuse a key that cannot serve
// the certificate, and a failed TLS handshake reaches the service's journal.
#include "tests/tools/backup-server/Postgres.h"
#include "tests/tools/backup-server/ServerProcess.h"

#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using files::ReadBytes;
using files::WriteBytes;

namespace {

// The server's configuration with another key file.
void UseKey(const ServerProcess& server, const QString& keyFile) {
    QByteArray config = ReadBytes(server.ConfigFile());
    const qsizetype from = config.indexOf("\nkey=") + 5;
    config.replace(from, config.indexOf('\n', from) - from, QFile::encodeName(keyFile));
    WriteBytes(server.ConfigFile(), config);
}

QPair<int, QByteArray> CheckConfig(const ServerProcess& server) {
    QProcess check;
    check.start(ServerProcess::Executable(), {"--check-config", server.ConfigFile()});
    check.waitForFinished(30000);
    return {check.exitCode(), check.readAllStandardOutput() + check.readAllStandardError()};
}

} // namespace

class TestBackupSetup : public QObject {
    Q_OBJECT
private slots:
    void keyThatCannotServe_data();
    void keyThatCannotServe();
    void failedHandshakeLogged();
    void schemaMadeQuietly();
};

void TestBackupSetup::keyThatCannotServe_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("garbage") << "garbage"
                             << "nu contine o cheie privata PEM care se poate citi fara parola";
    QTest::newRow("another certificate's key") << "other"
                                               << "nu este cheia certificatului din";
    QTest::newRow("behind a pass phrase") << "phrase"
                                          << "nu contine o cheie privata PEM care se poate citi fara parola";
    QTest::newRow("a kind TLS here does not take") << "ed25519"
                                                   << "nu este RSA sau EC";
}

void TestBackupSetup::keyThatCannotServe() {
    SC_REQUIRE_WITNESS(witness::HasProgram("openssl"), "openssl");
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    ServerProcess server;
    QCOMPARE(CheckConfig(server), (QPair<int, QByteArray>{0, "Configuratia este corecta.\n"}));

    QTemporaryDir dir;
    const QString key = dir.filePath("server.key");
    TestCertificates other;
    if (kind == "garbage") {
        WriteBytes(key, "-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n");
    } else if (kind == "other") {
        QVERIFY(QFile::copy(other.KeyFile(), key));
    } else {
        const QStringList args =
            kind == "phrase"
                ? QStringList{"genpkey", "-algorithm", "EC",         "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-aes256", "-pass",      "pass:tainic"}
                : QStringList{"genpkey", "-algorithm", "ed25519"};
        const witness::Result r = witness::Run("openssl", args + QStringList{"-out", key});
        QVERIFY2(r.exitCode == 0, r.err.constData());
    }
    UseKey(server, key);
    const auto [code, text] = CheckConfig(server);
    QCOMPARE(code, 1);
    QVERIFY2(text.contains("server/key: "), text.constData());
    QVERIFY2(text.contains(expected.toUtf8()), text.constData());
    QVERIFY(!text.contains("Configuratia este corecta."));
    // The service itself does not start with it either (it would fail every handshake).
    QVERIFY(!server.Start());
    QVERIFY2(server.Error().contains(expected), qPrintable(server.Error()));
}

void TestBackupSetup::failedHandshakeLogged() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    QTcpSocket plain;
    plain.connectToHost("127.0.0.1", server.Port());
    QVERIFY(plain.waitForConnected(10000));
    plain.write("GET / HTTP/1.0\r\n\r\n"); // no TLS at all
    plain.flush();
    QTest::qWaitFor([&] { return server.Log().contains("command=tls"); }, 30000);
    const QByteArray log = server.Log();
    QVERIFY2(log.contains("command=tls outcome=handshake-failed peer=127.0.0.1: "), log.constData());
}

// A start on a PostgreSQL database that already has the tables says nothing about them.
void TestBackupSetup::schemaMadeQuietly() {
    Postgres postgres;
    QVERIFY2(postgres.Start(), qPrintable(postgres.Error()));
    QVERIFY2(postgres.CreateDatabase("quiet"), qPrintable(postgres.Error()));
    ServerProcess::database = [&postgres](const QString&, bool) { return postgres.Config("quiet"); };
    ServerProcess server;
    ServerProcess::database = nullptr;
    for (int start = 0; start < 2; ++start) {
        QVERIFY2(server.Start(), qPrintable(server.Error()));
        server.Stop();
    }
    const QByteArray log = server.Log();
    QCOMPARE(log.count("backup-server: port"), 2);
    QVERIFY2(!log.contains("already exists") && !log.contains("NOTICE"), log.constData());
}

QTEST_GUILESS_MAIN(TestBackupSetup)
#include "test_backup_setup.moc"

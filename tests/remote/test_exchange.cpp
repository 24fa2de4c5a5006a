// One exchange with the remote backup service, against the scripted server on loopback: the
// login values, the request and response as streams, and every way an exchange can fail.
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "remote/Exchange.h"
#include "tests/remote/WebServer.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedServer.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using files::FilesHolding;
using files::ReadBytes;
using files::WriteBytes;

using Mode = ScriptedServer::Mode;

class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exchange();
    void largeStreamsBothWays();
    void failures_data();
    void failures();
    void noWebServer();
    void untrustedCertificate();
    void stopFlagEndsLaterCommands();
    void attachmentShorterThanItsSize();

private:
    void Configure(const QString& caFile);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<WebServer> m_web;
    std::unique_ptr<SettingsFiles> m_files;
    std::unique_ptr<remote::Exchange> m_exchange;
    Folders m_folders;
    SilentProgress m_progress;
};

void TestExchange::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_folders = Folders::ForProgramFolder(m_dir->path());
    QVERIFY(QDir().mkpath(m_folders.temp));
    QVERIFY(QDir().mkpath(m_folders.localData));
    m_server = std::make_unique<ScriptedServer>();
    QVERIFY2(m_server->IsListening(), qPrintable(m_server->Error()));
    m_web = std::make_unique<WebServer>();
    m_web->body = "127.0.0.1\r\n";
    m_files = std::make_unique<SettingsFiles>(m_folders.data, m_folders.localData);
    Configure(m_server->CaFile());
    m_exchange = std::make_unique<remote::Exchange>(m_folders, *m_files, m_progress);
    m_exchange->SetLogin("ion.pop@firma.ro", "PAROLA SECRETA", "SC Firma SRL");
}

void TestExchange::cleanup() {
    m_exchange.reset();
    m_server.reset();
}

void TestExchange::Configure(const QString& caFile) {
    m_files->WriteLocalSetting("CONST", "ADRESAWEB", m_web->HostAndPort());
    m_files->WriteLocalSetting("CONST", "PORTSERVER", QString::number(m_server->Port()));
    m_files->WriteLocalSetting("CONST", "CAFILE", caFile);
}

void TestExchange::exchange() {
    m_server->SetResponse("/CODCONF NO\r\n/END\r\n");
    QVERIFY2(m_exchange->Run({"/GET_STOC"}), qPrintable(m_exchange->ErrorText()));
    QCOMPARE(m_exchange->ErrorText(), QString());
    QCOMPARE(m_server->Request(0), QByteArray("/GET_STOC\r\n/END\r\n"));
    QCOMPARE(m_server->Descriptions(), QStringList{"\"trimit\""});
    QCOMPARE(m_server->Logins().size(), 1);
    QCOMPARE(m_server->Logins().at(0).userName, QString("053ion.pop@firma.ro"));
    const QString room = m_server->Logins().at(0).room;
    QCOMPARE(room.size(), 140);
    QCOMPARE(room.left(40), QString("PAROLA SECRETA").leftJustified(40));
    QCOMPARE(room.mid(40).trimmed(), QString("SC Firma SRL"));
    QCOMPARE(ReadBytes(m_exchange->ResponseFile()), QByteArray("/CODCONF NO\r\n/END\r\n"));
    QVERIFY(QFileInfo(m_exchange->ResponseFile()).fileName().startsWith("Primit"));
    QVERIFY(!QFile::exists(m_exchange->RequestFile()));
    QVERIFY(QFileInfo(m_exchange->RequestFile()).fileName().startsWith("Comanda"));
    QVERIFY(m_web->requests.first().startsWith("GET /demo/BackUpS/adr.txt "));

    // A request with an attachment, a second exchange of the same client.
    WriteBytes(m_folders.temp + "/Srv", "12345");
    QVERIFY(m_exchange->Run({"/PUT_FILE ***"}, {m_folders.temp + "/Srv"}));
    QCOMPARE(m_server->Request(1), QByteArray("/PUT_FILE ***\r\n#ATTACH Srv : 5\r\n/END\r\n12345"));
}

void TestExchange::largeStreamsBothWays() {
    // Several megabytes each way, in many packets.
    QByteArray noise(5 * 1024 * 1024 + 17, Qt::Uninitialized);
    std::mt19937 random(7);
    for (char& c : noise)
        c = char(random());
    WriteBytes(m_folders.temp + "/Srv", noise);
    const QString response = m_dir->filePath("response.bin");
    WriteBytes(response, "#ATTACH big : " + QByteArray::number(noise.size()) + "\r\n/END\r\n" + noise);
    m_server->SetResponseFile(response);
    QVERIFY2(m_exchange->Run({"/PUT_FILE x"}, {m_folders.temp + "/Srv"}), qPrintable(m_exchange->ErrorText()));
    QCOMPARE(m_server->Request(0),
             "/PUT_FILE x\r\n#ATTACH Srv : " + QByteArray::number(noise.size()) + "\r\n/END\r\n" + noise);
    QCOMPARE(ReadBytes(m_exchange->ResponseFile()), ReadBytes(response));
}

void TestExchange::failures_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");
    QTest::newRow("login refused") << int(Mode::RefuseLogin) << "Serverul nu raspunde!";
    QTest::newRow("closes after the request") << int(Mode::CloseAfterRequest) << "";
    QTest::newRow("never answers") << int(Mode::NeverAnswer) << "Oprire fortata.";
    QTest::newRow("connection lost mid-transfer") << int(Mode::DropMidTransfer) << "Eroare la transmisie.";
    QTest::newRow("stream refused") << int(Mode::DenyStream) << "Eroare la transmisie.";
    QTest::newRow("answer of 100 GB") << int(Mode::HugeStream) << "Eroare la transmisie.";
}

void TestExchange::failures() {
    QFETCH(int, mode);
    m_server->SetMode(Mode(mode));
    m_server->SetResponse("#ATTACH a : 300000\r\n/END\r\n" + QByteArray(300000, 'a'));
    m_exchange->SetWaitMs(1500);
    QVERIFY(!m_exchange->Run({"/SET_PASS NOUA PAROLA"}));
    QTEST(m_exchange->ErrorText(), "error");
    // Neither the request, which holds the new password, nor a part of the answer stays.
    QCOMPARE(QDir(m_folders.temp + "/TmpRA").entryList(QDir::Files), QStringList());
    QCOMPARE(FilesHolding(m_dir->path(), "NOUA PAROLA"), QStringList());
}

void TestExchange::noWebServer() {
    m_files->WriteLocalSetting("CONST", "ADRESAWEB", QStringLiteral("127.0.0.1:%1").arg(ClosedPort()));
    QVERIFY(!m_exchange->Run({"/INFO"}));
    QCOMPARE(m_exchange->ErrorText(), QString("Nu aveti internet!"));
    QVERIFY(m_server->Logins().isEmpty());
    QCOMPARE(m_server->Disconnections(), 0); // no connection was attempted

    // An address file of 19 characters is no address either.
    m_files->WriteLocalSetting("CONST", "ADRESAWEB", m_web->HostAndPort());
    m_web->body = "abcdefghij.klmno.ro\r\n";
    QVERIFY(!m_exchange->Run({"/INFO"}));
    QCOMPARE(m_exchange->ErrorText(), QString("Nu aveti internet!"));
    QVERIFY(m_server->Logins().isEmpty());
}

void TestExchange::untrustedCertificate() {
    // Without the CA file the system's trust store is asked, which does not know the test's CA:
    // the password never reaches the server.
    Configure(QString());
    QVERIFY(!m_exchange->Run({"/INFO"}));
    QCOMPARE(m_exchange->ErrorText(), QString("Serverul nu raspunde!"));
    QVERIFY(m_server->Logins().isEmpty());
}

void TestExchange::stopFlagEndsLaterCommands() {
    m_server->SetMode(Mode::NeverAnswer);
    m_exchange->SetWaitMs(300);
    QVERIFY(!m_exchange->Run({"/INFO"}));
    QCOMPARE(m_exchange->ErrorText(), QString("Oprire fortata."));
    // Until a login clears the flag, the next command ends while connecting.
    m_server->SetMode(Mode::Answer);
    QVERIFY(!m_exchange->Run({"/INFO"}));
    QCOMPARE(m_exchange->ErrorText(), QString("Timp de asteptare prea mare!"));
    m_exchange->ClearStop();
    QVERIFY(m_exchange->Run({"/INFO"}));
}

// The archive's bytes are copied into the request while it is sent. An attachment that yields
// fewer bytes than its line says (a file cut short while it is copied; here a kernel file that
// reports a page for a few bytes) fails the command with the copy's own reason; the server never
// has the whole request, and the request file goes.
void TestExchange::attachmentShorterThanItsSize() {
    const QString shortFile = QStringLiteral("/sys/devices/system/cpu/online");
    if (QFileInfo(shortFile).size() <= ReadBytes(shortFile).size())
        QSKIP("no kernel file that is shorter than its size");
    m_server->SetResponse("/END\r\n");
    QString error;
    try {
        m_exchange->Run({"/PUT_FILE x"}, {shortFile});
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QVERIFY2(error.startsWith("Nu pot citi"), qPrintable(error));
    QCOMPARE(m_server->RequestCount(), 0);
    QVERIFY(!QFile::exists(m_exchange->RequestFile()));
    QTRY_COMPARE(m_server->Disconnections(), 1);
}

QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"

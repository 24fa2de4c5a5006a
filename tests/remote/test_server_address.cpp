// Finding the remote server: the address file fetched over HTTP from a web server started here.
#include "core/Folders.h"
#include "core/Settings.h"
#include "remote/ServerAddress.h"
#include "tests/remote/WebServer.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using files::ReadBytes;

using namespace remote;

// Checks how the program finds the backup server: DownloadToFile fetches a small file over HTTP,
// FindServerAddress takes the address out of it, and the settings supply its URL, the port and the
// CA file. A local WebServer plays the other side and keeps the requests it got. init() makes a
// new program folder with its temporary folder for each test and data row, and FindServerAddress
// must leave no copy of the file there.
class TestServerAddress : public QObject {
    Q_OBJECT

private slots:
    void init();
    void download();
    void address_data();
    void address();
    void noWebServer();
    void settings();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    Folders m_folders;
};

void TestServerAddress::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_folders = Folders::ForProgramFolder(m_dir->path());
    QVERIFY(QDir().mkpath(m_folders.temp));
}

void TestServerAddress::download() {
    WebServer web;
    web.status = "404 Not Found";
    web.body = QByteArray(5000, 'b') + "end";
    const QString path = m_dir->filePath("body.txt");
    // Results seen in this test: 0 when the body was stored, 1 when the local file cannot be made,
    // 2 when there is no usable answer, be it a bad URL or a body over the limit.
    QCOMPARE(DownloadToFile(web.Url(), path), 0);
    QCOMPARE(ReadBytes(path), web.body); // whatever the status
    QCOMPARE(web.requests.size(), 1);
    const QByteArray request = web.requests.first();
    QVERIFY(request.startsWith("GET /demo/BackUpS/adr.txt HTTP/1.1\r\n"));
    QVERIFY(request.toLower().contains("user-agent: sugestii\r\n"));
    // A body over the caller's limit is no answer, and leaves no file.
    QFile::remove(path);
    // The body is 5003 bytes, well over the 100 allowed here.
    QCOMPARE(DownloadToFile(web.Url(), path, 100), 2);
    QVERIFY(!QFile::exists(path));
    // The local file cannot be made.
    QCOMPARE(DownloadToFile(web.Url(), m_dir->filePath("no/such/folder/x.txt")), 1);
    QCOMPARE(DownloadToFile("not a url", path), 2);
}

// The text must be 5 to 18 characters long, not counting blanks and line breaks around it: "a.bc"
// with its line break is 6 bytes but counts as 4 and is refused.
void TestServerAddress::address_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("address");
    QTest::newRow("nine and a line break") << QByteArray("127.0.0.1\r\n") << "127.0.0.1";
    QTest::newRow("leading blank lines") << QByteArray("\r\n\r\n  10.0.0.1 \n") << "10.0.0.1";
    // The length covers both lines, 6 + 2 + 8 = 16, yet just the first is returned.
    QTest::newRow("second line counts in the length") << QByteArray("srv.ro\r\nabcdefgh\r\n") << "srv.ro";
    QTest::newRow("five") << QByteArray("a.b.c") << "a.b.c";
    QTest::newRow("four refused") << QByteArray("a.bc\r\n") << "";
    QTest::newRow("eighteen") << QByteArray("abcdefghij.klmn.ro") << "abcdefghij.klmn.ro";
    QTest::newRow("nineteen refused") << QByteArray("abcdefghij.klmno.ro\r\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestServerAddress::address() {
    QFETCH(QByteArray, file);
    WebServer web;
    web.body = file;
    QTEST(FindServerAddress(m_folders, web.Url()), "address");
    // The copy of the address file is gone.
    QCOMPARE(QDir(m_folders.temp + "/TmpRA").entryList(QDir::Files), QStringList());
}

void TestServerAddress::noWebServer() {
    // A failed connection gives an empty address, the same result as a refused file, and no
    // exception.
    QCOMPARE(FindServerAddress(m_folders, QStringLiteral("http://127.0.0.1:%1/demo/BackUpS/adr.txt").arg(ClosedPort())),
             QString());
    QCOMPARE(QDir(m_folders.temp + "/TmpRA").entryList(QDir::Files), QStringList());
}

void TestServerAddress::settings() {
    QVERIFY(QDir().mkpath(m_folders.localData));
    SettingsFiles files(m_folders.data, m_folders.localData);
    QVERIFY(AddressFileUrl(files).startsWith("http://"));
    QVERIFY(AddressFileUrl(files).endsWith("/demo/BackUpS/adr.txt"));
    QCOMPARE(ServerPort(files), quint16(1235));
    QCOMPARE(ServerCaFile(files), QString());
    files.WriteLocalSetting("CONST", "ADRESAWEB", "127.0.0.1:8080/");
    files.WriteLocalSetting("CONST", "PORTSERVER", "4433");
    files.WriteLocalSetting("CONST", "CAFILE", "/etc/ca.pem");
    QCOMPARE(AddressFileUrl(files), QString("http://127.0.0.1:8080/demo/BackUpS/adr.txt"));
    QCOMPARE(ServerPort(files), quint16(4433));
    QCOMPARE(ServerCaFile(files), QString("/etc/ca.pem"));
    files.WriteLocalSetting("CONST", "ADRESAWEB", "https://backup.example.org");
    files.WriteLocalSetting("CONST", "PORTSERVER", "70000");
    QCOMPARE(AddressFileUrl(files), QString("https://backup.example.org/demo/BackUpS/adr.txt"));
    // 70000 is above 65535, the largest port, so the default returns instead of a value wrapped to
    // 16 bits (4464).
    QCOMPARE(ServerPort(files), quint16(1235));
}

QTEST_GUILESS_MAIN(TestServerAddress)
#include "test_server_address.moc"

// Why a connection failed, as the client reports it: real connections that fail on loopback, each
// with the Romanian reason it must carry and no English text of Qt's.
#include "platform/transport/MessageClient.h"
#include "platform/transport/MessageServer.h"
#include "platform/transport/SocketErrorText.h"
#include "tests/support/ScriptedServer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using transport::MessageClient;

namespace {

// A TLS server of the transport with the given certificates, on a free loopback port.
struct CertifiedServer {
    transport::MessageServer server;
    // The results of both calls are not looked at here. The user of the struct checks that Port()
    // is not 0 before pointing a client at it.
    explicit CertifiedServer(const TestCertificates& certificates) {
        server.LoadCertificate(certificates.CertificateFile(), certificates.KeyFile());
        server.Listen(QHostAddress::LocalHost, 0);
    }
};

} // namespace

class TestSocketErrorText : public QObject {
    Q_OBJECT

private slots:
    void clientFailures_data();
    void clientFailures();
    void waitThatTimesOut();
    void busyPort();
};

// The peer text picks the branch in clientFailures; the last three rows share its final branch,
// which starts a TLS server. The reason is compared whole, prefix included.
void TestSocketErrorText::clientFailures_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refused") << "closed port"
                             << "Conexiunea a esuat: serverul a refuzat conexiunea";
    QTest::newRow("host not found") << "no such host"
                                    << "Conexiunea a esuat: adresa serverului nu a fost gasita";
    QTest::newRow("remote closed") << "closes at once"
                                   << "Conexiunea a esuat: serverul a inchis conexiunea";
    QTest::newRow("untrusted authority")
        << "stranger's CA"
        << "Certificatul serverului a fost refuzat: certificatul nu este emis de o autoritate de "
           "incredere";
    QTest::newRow("another host") << "other host"
                                  << "Certificatul serverului a fost refuzat: certificatul este al altui server";
    QTest::newRow("expired") << "expired"
                             << "Certificatul serverului a fost refuzat: certificatul a expirat";
}

void TestSocketErrorText::clientFailures() {
    QFETCH(QString, peer);
    QFETCH(QString, reason);
    MessageClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    // The certificates and the server are declared outside the branches because the connection is
    // only opened after them, and both must still exist then.
    std::unique_ptr<TestCertificates> certificates;
    std::unique_ptr<TestCertificates> stranger;
    std::unique_ptr<CertifiedServer> server;
    QTcpServer plain;
    if (peer == "closed port") {
        // Listening and closing again yields a port number that was free a moment ago and that
        // nobody answers on, so the connection is refused.
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        client.SetPort(plain.serverPort());
        plain.close();
    } else if (peer == "no such host") {
        client.SetHost(QStringLiteral("nu-exista.invalid")); // a name that never resolves
        client.SetPort(1);
    } else if (peer == "closes at once") {
        QVERIFY(plain.listen(QHostAddress::LocalHost, 0));
        // The loop empties the queue, since one signal may stand for several pending connections.
        // The handler runs while the spy below waits, as that wait turns the event loop.
        connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            while (QTcpSocket* s = plain.nextPendingConnection())
                s->abort();
        });
        client.SetPort(plain.serverPort());
    } else {
        const QStringList names =
            peer == "other host" ? QStringList{"DNS:other.example"} : QStringList{"DNS:localhost", "IP:127.0.0.1"};
        certificates = peer == "expired" ? std::make_unique<TestCertificates>(names, TestCertificates::Expired{})
                                         : std::make_unique<TestCertificates>(names);
        QVERIFY2(certificates->IsValid(), qPrintable(certificates->Error()));
        server = std::make_unique<CertifiedServer>(*certificates);
        QVERIFY2(server->server.Port() != 0, qPrintable(server->server.ErrorString()));
        client.SetPort(server->server.Port());
        if (peer == "stranger's CA") {
            // A second, valid authority that did not issue the server's certificate: names and
            // dates are right, only the trust is missing.
            stranger = std::make_unique<TestCertificates>();
            QVERIFY2(stranger->IsValid(), qPrintable(stranger->Error()));
            client.SetCaFile(stranger->CaFile());
        } else {
            client.SetCaFile(certificates->CaFile());
        }
    }
    client.SetUserName(QStringLiteral("u"));
    client.SetRoom(QStringLiteral("r"));
    // The spies are attached before Open so that no signal is missed.
    QSignalSpy errors(&client, &MessageClient::OnError);
    QSignalSpy accepted(&client, &MessageClient::OnServerAccept);
    client.Open();
    // The wait ends with the first error, so the 30 seconds are only a cap. It counts signals
    // raised during the wait, which means the error has to come from the event loop and not from
    // inside Open.
    QVERIFY(errors.wait(30000));
    QCOMPARE(accepted.count(), 0);
    // The first error reported must already carry the specific reason, and ErrorString must still
    // give the same text afterwards.
    QCOMPARE(errors.at(0).at(0).toString(), reason);
    QCOMPARE(client.ErrorString(), reason);
    client.Close();
}

// A wait on a peer that never answers: the socket's reason, as a mail session reports it.
void TestSocketErrorText::waitThatTimesOut() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QSslSocket socket;
    // The system completes the connection for a listening socket even though the server never
    // takes it from its queue. No TLS is started, so the only thing that can fail is the read.
    socket.connectToHost(QHostAddress::LocalHost, silent.serverPort());
    QVERIFY(socket.waitForConnected(30000));
    QVERIFY(!socket.waitForReadyRead(50));
    QCOMPARE(socket.error(), QAbstractSocket::SocketTimeoutError);
    // SocketFailureText gives the bare reason, without the "Conexiunea a esuat" that the client
    // puts in front.
    QCOMPARE(transport::SocketFailureText(socket), QString("timpul de asteptare a expirat"));
}

void TestSocketErrorText::busyPort() {
    const TestCertificates certificates;
    QVERIFY2(certificates.IsValid(), qPrintable(certificates.Error()));
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    transport::MessageServer server;
    // The certificate has to load first, so that the failure of Listen can only be put down to the
    // port, which holder keeps occupied until the test ends.
    QVERIFY(server.LoadCertificate(certificates.CertificateFile(), certificates.KeyFile()));
    QVERIFY(!server.Listen(QHostAddress::LocalHost, holder.serverPort()));
    QCOMPARE(server.ErrorString(),
             QString("Portul %1 nu poate fi deschis: adresa si portul sunt folosite deja de alt program")
                 .arg(holder.serverPort()));
}

QTEST_GUILESS_MAIN(TestSocketErrorText)
#include "test_socket_error_text.moc"

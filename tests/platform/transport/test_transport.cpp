// The message link over TLS: login, streams each way paced by credits, certificates, the bounds
// of the framing, pings, and the scripted server that the remote window's tests talk to.
#include "platform/transport/Link.h"
#include "platform/transport/MessageClient.h"
#include "platform/transport/MessageServer.h"
#include "tests/support/ScriptedServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <functional>

using transport::MessageClient;
using transport::MessageConnection;

namespace {

// Processes events until `done` holds. The cap only keeps a broken build from hanging; no test
// depends on how long anything takes.
bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// One frame written by hand: type byte, u32 big-endian payload length, payload.
QByteArray Raw(quint8 type, const QByteArray& payload = {}) {
    QByteArray out(1, char(type));
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    return out + QByteArray(length, 4) + payload;
}
QByteArray RawU64(quint64 value) {
    char bytes[8];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 8);
}
QByteArray RawU16Text(const QByteArray& text) {
    char bytes[2];
    qToBigEndian(quint16(text.size()), bytes);
    return QByteArray(bytes, 2) + text;
}
const QByteArray kAccept = Raw(0x02);
QByteArray Announce(quint64 size) {
    return Raw(0x10, RawU64(size) + "\"x\"");
}
QByteArray Packet(int size) {
    return Raw(0x13, QByteArray(size, 'p'));
}

QByteArray RandomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xFF);
    return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A client as the remote window drives it: the request is read from a file one packet per
// event, the response is written to a file as it comes, one request per packet while bytes are
// missing, and every failure event closes the connection. Events are logged by name, runs of the
// same event as one entry.
struct Exchange {
    MessageClient client;
    QStringList events;
    QStringList* shared = nullptr; // also logged here, to order them against the server's
    QFile request;
    QFile response;
    qint64 expected = 0;
    qint64 received = 0;
    int biggestPacket = 0;

    Exchange(const QString& caFile, quint16 port) {
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(port);
        client.SetCaFile(caFile);
        client.SetUserName(QStringLiteral("053ana@exemplu.ro"));
        client.SetRoom(QStringLiteral("parola").leftJustified(40) + QStringLiteral("Primăria Ţăndărei"));
        auto log = [this](const QString& name) {
            if (shared)
                shared->append(QStringLiteral("client ") + name);
            if (events.isEmpty() || events.last() != name)
                events << name;
        };
        auto sendNext = [this] {
            const QByteArray packet = request.read(transport::kMaxPacket);
            if (!packet.isEmpty())
                client.SendPacket(packet);
        };
        auto fail = [this, log](const QString& name) {
            return [this, log, name] {
                log(name);
                client.Close();
            };
        };
        QObject::connect(&client, &MessageClient::OnServerAccept, [this, log] {
            log("Accept");
            client.SendStream(request.size(), QStringLiteral("\"trimit\""));
        });
        QObject::connect(&client, &MessageClient::OnServerAcceptStream, [log, sendNext] {
            log("AcceptStream");
            sendNext();
        });
        QObject::connect(&client, &MessageClient::OnServerNeedMoreData, [log, sendNext] {
            log("NeedMoreData");
            sendNext();
        });
        QObject::connect(&client, &MessageClient::OnServerReceivedStream, [log] { log("ReceivedStream"); });
        QObject::connect(&client, &MessageClient::OnNewStreamComing,
                         [this, log](qint64 size, bool* accept, const QString&) {
                             log("NewStream");
                             *accept = true;
                             expected = size;
                             QVERIFY(response.open(QIODevice::WriteOnly | QIODevice::Truncate));
                         });
        QObject::connect(&client, &MessageClient::OnPacketCome, [this, log](const QByteArray& data) {
            log("PacketCome");
            biggestPacket = qMax(biggestPacket, int(data.size()));
            response.write(data);
            received += data.size();
            if (received < expected)
                client.RequestNextPacket();
        });
        QObject::connect(&client, &MessageClient::OnStreamReceived, [this, log] {
            log("StreamReceived");
            response.close();
        });
        QObject::connect(&client, &MessageClient::OnServerNotLetIn, fail("NotLetIn"));
        QObject::connect(&client, &MessageClient::OnServerDenyStream, fail("DenyStream"));
        QObject::connect(&client, &MessageClient::OnServerStopReceivingStream, fail("StopReceiving"));
        QObject::connect(&client, &MessageClient::OnServerStopSendingStream, fail("StopSending"));
        QObject::connect(&client, &MessageClient::OnServerDisconnectAll, fail("DisconnectAll"));
        QObject::connect(&client, &MessageClient::OnServerDisconnectYou, fail("DisconnectYou"));
        QObject::connect(&client, &MessageClient::OnServerKickYouOut, fail("Kick"));
        QObject::connect(&client, &MessageClient::OnTimeOut, fail("TimeOut"));
        QObject::connect(&client, &MessageClient::OnError, [this, log](const QString&) {
            log("Error");
            client.Close();
        });
        QObject::connect(&client, &MessageClient::OnDisconnected, [log] { log("Disconnected"); });
    }

    bool Run(const QString& requestPath, const QString& responsePath) {
        request.setFileName(requestPath);
        response.setFileName(responsePath);
        if (!request.open(QIODevice::ReadOnly))
            return false;
        client.Open();
        return WaitUntil([this] { return !client.IsOpen(); });
    }
};

// A TLS peer that speaks raw bytes: a server that writes a script once the handshake is done
// and keeps what it receives, for the client's side of the bounds.
class RawServer : public QTcpServer {
public:
    QByteArray script;
    QByteArray received;
    int pongsToSend = 0; // pings answered before the server falls silent
    int pingsSeen = 0;
    bool reading = true; // false: takes nothing off the wire after the handshake
    QSslSocket* peer = nullptr;

    explicit RawServer(const TestCertificates& certificates) : m_certificates(certificates) {
        listen(QHostAddress::LocalHost, 0);
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        peer = new QSslSocket(this);
        peer->setSocketDescriptor(descriptor);
        QFile keyFile(m_certificates.KeyFile());
        keyFile.open(QIODevice::ReadOnly);
        peer->setLocalCertificate(m_certificates.CertificateFile());
        peer->setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        connect(peer, &QSslSocket::encrypted, this, [this] {
            peer->write(script);
            if (!reading)
                peer->setReadBufferSize(1);
        });
        connect(peer, &QSslSocket::readyRead, this, [this] {
            if (!reading)
                return;
            received += peer->readAll();
            // Walk the frames by their headers: type byte, u32 payload length.
            while (received.size() - m_scanned >= 5) {
                const quint8 type = quint8(received[m_scanned]);
                const qsizetype length = qFromBigEndian<quint32>(received.constData() + m_scanned + 1);
                if (received.size() - m_scanned < 5 + length)
                    break;
                m_scanned += 5 + length;
                if (type != 0x04)
                    continue;
                ++pingsSeen;
                if (pongsToSend > 0) {
                    --pongsToSend;
                    peer->write(Raw(0x05));
                }
            }
        });
        peer->startServerEncryption();
    }

private:
    const TestCertificates& m_certificates;
    qsizetype m_scanned = 0;
};

// A client pointed at a RawServer of its own that writes `script`.
struct RawPeer {
    TestCertificates certificates;
    RawServer raw{certificates};
    MessageClient client;
    explicit RawPeer(const QByteArray& script) {
        raw.script = script;
        client.SetHost("127.0.0.1");
        client.SetPort(raw.serverPort());
        client.SetCaFile(certificates.CaFile());
    }
};

// A TLS client that speaks raw bytes, for the server's side of the bounds.
struct RawClient {
    QSslSocket socket;
    bool closed = false;
    RawClient(const ScriptedServer& server, const QByteArray& script) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(QSslCertificate::fromPath(server.CaFile()));
        socket.setSslConfiguration(config);
        QObject::connect(&socket, &QSslSocket::encrypted, [this, script] { socket.write(script); });
        QObject::connect(&socket, &QSslSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QSslSocket::errorOccurred, [this] { closed = true; });
        socket.connectToHostEncrypted(server.Host(), server.Port());
    }
};

QByteArray RawLogin(const QByteArray& user, const QByteArray& room) {
    return Raw(0x01, RawU16Text(user) + RawU16Text(room));
}

} // namespace

class TestTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void loginTravelsAsFramedUtf8();
    void scriptedModes_data();
    void scriptedModes();
    void streamsOfSeveralMegabytesEachWay();
    void closeInsideAHandlerEndsEveryEvent();
    void stopsCrossingPacketsOnTheWire();
    void certificates_data();
    void certificates();
    void clientClosesOnFramesAgainstTheRules_data();
    void clientClosesOnFramesAgainstTheRules();
    void hugeAnnouncementClosesTheConnection();
    void serverClosesOnFramesAgainstTheRules_data();
    void serverClosesOnFramesAgainstTheRules();
    void serverDropsASilentClient();
    void loginDueSoonAfterTheConnection();
    void connectionsBoundedInAllAndPerAddress();
    void serverNotices_data();
    void serverNotices();
    void unansweredPingRaisesTimeOut();
    void framesLeaveBeforeTheHandlerReturns_data();
    void framesLeaveBeforeTheHandlerReturns();
    void senderHoldsBackWhileItsBytesWait();

private:
    QTemporaryDir m_dir;
};

void TestTransport::initTestCase() {
    QVERIFY(m_dir.isValid());
    if (!QSslSocket::supportsSsl())
        QFAIL("Qt has no TLS backend");
}

// The login frame on the wire, byte by byte, and what the server side makes of it.
void TestTransport::loginTravelsAsFramedUtf8() {
    const TestCertificates certificates;
    QVERIFY2(certificates.IsValid(), qPrintable(certificates.Error()));
    RawServer raw(certificates);
    raw.script = kAccept;
    Exchange exchange(certificates.CaFile(), raw.serverPort());
    exchange.client.Open();
    const QByteArray room = QStringLiteral("parola").leftJustified(40).toUtf8() + "Primăria Ţăndărei";
    const QByteArray login = RawLogin("053ana@exemplu.ro", room);
    QVERIFY(WaitUntil([&] { return exchange.events.contains("Accept") && raw.received.size() >= login.size(); }));
    QCOMPARE(raw.received.left(login.size()), login);
    exchange.client.Close();

    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    Exchange second(server.CaFile(), server.Port());
    WriteFile(m_dir.filePath("empty"), {});
    QVERIFY(second.Run(m_dir.filePath("empty"), m_dir.filePath("empty.out")));
    QCOMPARE(server.Logins().size(), 1);
    QCOMPARE(server.Logins()[0].userName, QStringLiteral("053ana@exemplu.ro"));
    QCOMPARE(server.Logins()[0].room, QString::fromUtf8(room));
}

void TestTransport::scriptedModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("requestSize");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("requests");
    using M = ScriptedServer::Mode;
    const QStringList full{"Accept",    "AcceptStream", "NeedMoreData",   "ReceivedStream",
                           "NewStream", "PacketCome",   "StreamReceived", "Disconnected"};
    QTest::newRow("answer") << int(M::Answer) << 300000 << full << 1;
    QTest::newRow("empty request") << int(M::Answer) << 0
                                   << QStringList{"Accept",     "AcceptStream",   "ReceivedStream", "NewStream",
                                                  "PacketCome", "StreamReceived", "Disconnected"}
                                   << 1;
    QTest::newRow("refuse login") << int(M::RefuseLogin) << 10 << QStringList{"NotLetIn", "Disconnected"} << 0;
    QTest::newRow("close after request") << int(M::CloseAfterRequest) << 300000
                                         << QStringList{"Accept", "AcceptStream", "NeedMoreData", "ReceivedStream",
                                                        "Disconnected"}
                                         << 1;
    QTest::newRow("deny") << int(M::DenyStream) << 10 << QStringList{"Accept", "DenyStream", "Disconnected"} << 0;
    QTest::newRow("drop mid-transfer") << int(M::DropMidTransfer) << 10
                                       << QStringList{"Accept",    "AcceptStream", "ReceivedStream",
                                                      "NewStream", "PacketCome",   "Disconnected"}
                                       << 1;
    QTest::newRow("huge stream") << int(M::HugeStream) << 10
                                 << QStringList{"Accept", "AcceptStream", "ReceivedStream", "Error", "Disconnected"}
                                 << 1;
}

// What the client sees of each behaviour the scripted server can be given.
void TestTransport::scriptedModes() {
    QFETCH(int, mode);
    QFETCH(int, requestSize);
    QFETCH(QStringList, events);
    QFETCH(int, requests);
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    server.SetMode(ScriptedServer::Mode(mode));
    const QByteArray response = RandomBytes(400000);
    server.SetResponse(response);
    const QByteArray request = RandomBytes(requestSize);
    WriteFile(m_dir.filePath("request"), request);
    QFile::remove(m_dir.filePath("response"));

    Exchange exchange(server.CaFile(), server.Port());
    QVERIFY(exchange.Run(m_dir.filePath("request"), m_dir.filePath("response")));
    QCOMPARE(exchange.events, events);
    QCOMPARE(server.RequestCount(), requests);
    if (requests) {
        QCOMPARE(server.Request(0), request);
        QCOMPARE(server.Descriptions(), QStringList{"\"trimit\""});
    }
    if (events.contains("StreamReceived")) {
        QFile file(m_dir.filePath("response"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), response);
    }
}

// A 3 MB request and a 5 MB response through files. Each side grants credits ahead: the sender
// writes a whole window of packets before the receiver has read the first, so the transfer does
// not wait a round trip per packet.
void TestTransport::streamsOfSeveralMegabytesEachWay() {
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    const QByteArray request = RandomBytes(3 * 1024 * 1024 + 7);
    const QByteArray response = RandomBytes(5 * 1024 * 1024 + 3);
    WriteFile(m_dir.filePath("big.req"), request);
    WriteFile(m_dir.filePath("big.resp"), response);
    server.SetResponseFile(m_dir.filePath("big.resp"));

    QStringList order;
    Exchange exchange(server.CaFile(), server.Port());
    exchange.shared = &order;
    connect(&server.Server(), &transport::MessageServer::NewConnection, this, [&order](MessageConnection* c) {
        connect(c, &MessageConnection::PacketReceived, c, [&order] { order << "server packet"; });
        connect(c, &MessageConnection::NeedMoreData, c, [&order] { order << "server send"; });
    });
    QVERIFY(exchange.Run(m_dir.filePath("big.req"), m_dir.filePath("big.out")));
    QCOMPARE(exchange.events.last(), QStringLiteral("Disconnected"));
    QVERIFY(exchange.events.contains("StreamReceived"));
    QCOMPARE(server.Request(0), request);
    QFile out(m_dir.filePath("big.out"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QVERIFY(out.readAll() == response);
    QCOMPARE(exchange.biggestPacket, transport::kMaxPacket);

    const qsizetype firstServerPacket = order.indexOf("server packet");
    const QStringList beforeServerPacket = order.mid(0, firstServerPacket);
    const qsizetype clientSends =
        beforeServerPacket.count("client AcceptStream") + beforeServerPacket.count("client NeedMoreData");
    QVERIFY2(clientSends >= 16, qPrintable(QString::number(clientSends)));
    const qsizetype firstClientPacket = order.indexOf("client PacketCome");
    QVERIFY(firstClientPacket > 0);
    QVERIFY(order.mid(0, firstClientPacket).count("server send") >= 16);
}

// Closing from a handler abandons the transfer at once: the packets already on their way raise
// nothing, and OnDisconnected comes once.
void TestTransport::closeInsideAHandlerEndsEveryEvent() {
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    server.SetResponse(RandomBytes(2 * 1024 * 1024));
    Exchange exchange(server.CaFile(), server.Port());
    int packets = 0;
    int after = 0;
    connect(&exchange.client, &MessageClient::OnPacketCome, this, [&] {
        if (++packets == 1)
            exchange.client.Close();
        else
            ++after;
    });
    WriteFile(m_dir.filePath("small"), "x");
    QVERIFY(exchange.Run(m_dir.filePath("small"), m_dir.filePath("closed.out")));
    QVERIFY(WaitUntil([&] { return server.Disconnections() == 1; }));
    QCOMPARE(after, 0);
    QCOMPARE(exchange.events.mid(exchange.events.indexOf("PacketCome")), (QStringList{"PacketCome", "Disconnected"}));
}

// The server gives up the upload at its first packet while a window of packets is on its way,
// and a later upload on the same connection goes through: what crosses the stop is dropped.
void TestTransport::stopsCrossingPacketsOnTheWire() {
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    bool stopped = false;
    connect(&server.Server(), &transport::MessageServer::NewConnection, this, [&](MessageConnection* c) {
        connect(c, &MessageConnection::PacketReceived, c, [&stopped, c] {
            if (!stopped) {
                stopped = true;
                c->StopReceiving();
            }
        });
    });
    const QByteArray request = RandomBytes(3 * 1024 * 1024);
    WriteFile(m_dir.filePath("stop.req"), request);
    Exchange exchange(server.CaFile(), server.Port());
    // Once stopped, the client starts the upload again from the beginning.
    disconnect(&exchange.client, &MessageClient::OnServerStopReceivingStream, nullptr, nullptr);
    connect(&exchange.client, &MessageClient::OnServerStopReceivingStream, this, [&] {
        exchange.events << "StopReceiving";
        exchange.request.seek(0);
        exchange.client.SendStream(exchange.request.size(), QStringLiteral("\"trimit\""));
    });
    QVERIFY(exchange.Run(m_dir.filePath("stop.req"), m_dir.filePath("stop.out")));
    QVERIFY(server.Errors().isEmpty());
    QCOMPARE(server.RequestCount(), 1);
    QCOMPARE(server.Request(0), request);
    QVERIFY(exchange.events.contains("StopReceiving"));
    QVERIFY(exchange.events.contains("StreamReceived"));
}

void TestTransport::certificates_data() {
    QTest::addColumn<QString>("trust"); // which CA the client is given
    QTest::addColumn<QStringList>("names");
    QTest::newRow("another host") << "own" << QStringList{"DNS:other.example"};
    QTest::newRow("untrusted authority") << "other" << QStringList{"DNS:localhost", "IP:127.0.0.1"};
    QTest::newRow("system store only") << "" << QStringList{"DNS:localhost", "IP:127.0.0.1"};
    QTest::newRow("unreadable CA file") << "missing" << QStringList{"DNS:localhost", "IP:127.0.0.1"};
}

// A refused certificate is a failed connection, and the login (with the password in its room)
// never reaches the server.
void TestTransport::certificates() {
    QFETCH(QString, trust);
    QFETCH(QStringList, names);
    const TestCertificates certificates(names);
    QVERIFY2(certificates.IsValid(), qPrintable(certificates.Error()));
    const TestCertificates stranger;
    RawServer raw(certificates);
    raw.script = kAccept;
    const QString ca = trust == "own"       ? certificates.CaFile()
                       : trust == "other"   ? stranger.CaFile()
                       : trust == "missing" ? m_dir.filePath("no-such-ca.pem")
                                            : QString();
    Exchange exchange(ca, raw.serverPort());
    WriteFile(m_dir.filePath("small"), "x");
    QVERIFY(exchange.Run(m_dir.filePath("small"), m_dir.filePath("small.out")));
    QCOMPARE(exchange.events, (QStringList{"Error", "Disconnected"}));
    QVERIFY(!exchange.client.ErrorString().isEmpty());
    QVERIFY(raw.received.isEmpty());
}

void TestTransport::clientClosesOnFramesAgainstTheRules_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("packets"); // packets the client takes before it closes
    QTest::addColumn<bool>("announced");
    const qint64 def = transport::kDefaultStreamLimit;
    QTest::newRow("packet longer than 65535")
        << kAccept + Announce(70000) + Raw(0x13, QByteArray(65536, 'p')) << def << 0 << true;
    QTest::newRow("accept with a payload") << Raw(0x02, "x") << def << 0 << false;
    QTest::newRow("login frame too long") << Raw(0x01, QByteArray(6000, 'u')) << def << 0 << false;
    QTest::newRow("unknown type") << Raw(0x7F) << def << 0 << false;
    QByteArray overrun = kAccept + Announce(33 * 10);
    for (int i = 0; i < 33; ++i)
        overrun += Packet(10);
    QTest::newRow("packet without credit") << overrun << def << 32 << true;
    QTest::newRow("packet without stream") << kAccept + Packet(10) << def << 0 << false;
    QTest::newRow("packet past the size") << kAccept + Announce(5) + Packet(6) << def << 0 << true;
    QTest::newRow("stream over the limit") << kAccept + Announce(1001) << qint64(1000) << 0 << false;
    QTest::newRow("stream at the limit") << kAccept + Announce(1000) + Raw(0x7F) << qint64(1000) << 0 << true;
}

// The client takes no frame that breaks the rules: it reports an error and closes, and none of
// the offending frame reaches its owner. Its own handlers ask for no packet here, so the window
// of credits it granted with the acceptance is all the server may send.
void TestTransport::clientClosesOnFramesAgainstTheRules() {
    QFETCH(QByteArray, script);
    QFETCH(qint64, limit);
    QFETCH(int, packets);
    QFETCH(bool, announced);
    RawPeer peer(script);
    QVERIFY2(peer.certificates.IsValid(), qPrintable(peer.certificates.Error()));
    MessageClient& client = peer.client;
    client.SetStreamLimit(limit);
    QStringList events;
    int taken = 0;
    connect(&client, &MessageClient::OnNewStreamComing, this,
            [&](qint64, bool*, const QString&) { events << "NewStream"; });
    connect(&client, &MessageClient::OnPacketCome, this, [&](const QByteArray&) { ++taken; });
    connect(&client, &MessageClient::OnError, this, [&](const QString&) { events << "Error"; });
    connect(&client, &MessageClient::OnDisconnected, this, [&] { events << "Disconnected"; });
    client.Open();
    QVERIFY(WaitUntil([&] { return !client.IsOpen(); }));
    const QStringList expected =
        announced ? QStringList{"NewStream", "Error", "Disconnected"} : QStringList{"Error", "Disconnected"};
    QCOMPARE(events, expected);
    QCOMPARE(taken, packets);
}

// A server that announces a 100 GB answer is refused before a byte of it arrives.
void TestTransport::hugeAnnouncementClosesTheConnection() {
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    server.SetMode(ScriptedServer::Mode::HugeStream);
    Exchange exchange(server.CaFile(), server.Port());
    WriteFile(m_dir.filePath("small"), "x");
    QVERIFY(exchange.Run(m_dir.filePath("small"), m_dir.filePath("huge.out")));
    QVERIFY(!exchange.events.contains("NewStream"));
    QVERIFY(exchange.client.ErrorString().contains("limita"));
    QVERIFY(!QFile::exists(m_dir.filePath("huge.out")));
}

void TestTransport::serverClosesOnFramesAgainstTheRules_data() {
    QTest::addColumn<QByteArray>("script");
    const QByteArray login = RawLogin("053a", "room");
    QTest::newRow("login too long") << Raw(0x01, QByteArray(4 + 512 + 4096 + 1, 'u'));
    QTest::newRow("login lengths wrong") << Raw(0x01, RawU16Text("053a") + QByteArray("\x00\x09room", 6));
    QTest::newRow("bytes after the login's room") << Raw(0x01, RawU16Text("053a") + RawU16Text("room") + "x");
    QTest::newRow("stream before login") << Announce(10);
    QTest::newRow("packet longer than 65535") << login + Announce(70000) + Raw(0x13, QByteArray(65536, 'p'));
    QTest::newRow("stream over the limit") << login + Announce(1000001);
    QTest::newRow("packet without stream") << login + Packet(10);
    QTest::newRow("packet past the size") << login + Announce(15) + Packet(10) + Packet(10);
    QTest::newRow("accept sent by a client") << login + Raw(0x02);
}

// The server side closes a connection whose client breaks the rules, and keeps no request of it.
void TestTransport::serverClosesOnFramesAgainstTheRules() {
    QFETCH(QByteArray, script);
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    server.Server().SetStreamLimit(1000000);
    RawClient raw(server, script);
    QVERIFY(WaitUntil([&] { return raw.closed && server.Disconnections() == 1; }));
    QCOMPARE(server.Errors().size(), 1);
    QCOMPARE(server.RequestCount(), 0);
}

// A client that completes the handshake and then says nothing does not hold a connection.
void TestTransport::serverDropsASilentClient() {
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    server.Server().SetIdleLimit(50);
    RawClient raw(server, QByteArray());
    QVERIFY(WaitUntil([&] { return raw.closed && server.Disconnections() == 1; }));
    QCOMPARE(server.Errors().size(), 1);
    QVERIFY(server.Logins().isEmpty());
}

// Pings keep a connection from being idle, not from logging in: one that has not logged in when
// the login limit passes is closed, as is one that never starts its TLS handshake.
void TestTransport::loginDueSoonAfterTheConnection() {
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    server.Server().SetIdleLimit(0);
    server.Server().SetLoginLimit(100);
    RawClient pinging(server, Raw(0x04));
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (pinging.socket.isEncrypted())
            pinging.socket.write(Raw(0x04));
    });
    again.start(20);
    QTcpSocket plain;
    bool plainClosed = false;
    QObject::connect(&plain, &QTcpSocket::disconnected, [&] { plainClosed = true; });
    plain.connectToHost(QHostAddress::LocalHost, server.Port());
    QVERIFY(WaitUntil([&] { return pinging.closed && plainClosed; }));
    QVERIFY(server.Logins().isEmpty());
}

// With room for three connections and two from one address: a third from that address takes the
// place of its oldest, and a client that logs in when all three places are held takes the place
// of the oldest connection that has not logged in, never of one that has.
void TestTransport::connectionsBoundedInAllAndPerAddress() {
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    server.Server().SetConnectionLimits(3, 2);
    QTemporaryDir dir;
    WriteFile(dir.filePath("request"), "/INFO\r\n/END\r\n");
    server.SetResponse("/PASS OK\r\n/END\r\n");

    // The oldest connection is logged in, its request waiting for an answer.
    server.SetMode(ScriptedServer::Mode::NeverAnswer);
    Exchange waiting(server.CaFile(), server.Port());
    waiting.request.setFileName(dir.filePath("request"));
    QVERIFY(waiting.request.open(QIODevice::ReadOnly));
    waiting.client.Open();
    QVERIFY(WaitUntil([&] { return server.RequestCount() == 1; }));

    struct Idle {
        QTcpSocket socket;
        bool closed = false;
    };
    std::vector<std::unique_ptr<Idle>> idle;
    const auto open = [&](const char* from) {
        auto c = std::make_unique<Idle>();
        QVERIFY(c->socket.bind(QHostAddress(QString::fromLatin1(from))));
        Idle* raw = c.get();
        QObject::connect(&c->socket, &QTcpSocket::disconnected, [raw] { raw->closed = true; });
        c->socket.connectToHost(QHostAddress::LocalHost, server.Port());
        idle.push_back(std::move(c));
        // Accepted and held, as the server's count says.
        QVERIFY(WaitUntil([&] {
            return raw->socket.state() == QAbstractSocket::ConnectedState &&
                   server.Server().Connections().size() == std::min<size_t>(idle.size() + 1, 3);
        }));
    };
    open("127.0.0.2");
    open("127.0.0.2");
    open("127.0.0.2"); // the first from .2 gives way
    QVERIFY(WaitUntil([&] { return idle[0]->closed; }));
    QVERIFY(!idle[1]->closed && !idle[2]->closed);

    server.SetMode(ScriptedServer::Mode::Answer);
    Exchange exchange(server.CaFile(), server.Port());
    QVERIFY(exchange.Run(dir.filePath("request"), dir.filePath("response")));
    QVERIFY2(exchange.events.contains("StreamReceived"), qPrintable(exchange.events.join(' ')));
    QVERIFY(idle[1]->closed); // the oldest one not logged in made room
    QVERIFY(!idle[2]->closed);
    QVERIFY(waiting.client.IsOpen());
}

void TestTransport::serverNotices_data() {
    QTest::addColumn<QString>("notice");
    QTest::newRow("disconnect all") << "DisconnectAll";
    QTest::newRow("disconnect you") << "DisconnectYou";
    QTest::newRow("kick") << "Kick";
}

void TestTransport::serverNotices() {
    QFETCH(QString, notice);
    ScriptedServer server;
    QVERIFY2(server.IsListening(), qPrintable(server.Error()));
    server.SetMode(ScriptedServer::Mode::NeverAnswer);
    connect(&server.Server(), &transport::MessageServer::NewConnection, this, [notice](MessageConnection* c) {
        connect(c, &MessageConnection::StreamReceived, c, [c, notice] {
            if (notice == "DisconnectAll")
                c->DisconnectAll();
            else if (notice == "DisconnectYou")
                c->DisconnectYou();
            else
                c->Kick();
        });
    });
    Exchange exchange(server.CaFile(), server.Port());
    WriteFile(m_dir.filePath("small"), "x");
    QVERIFY(exchange.Run(m_dir.filePath("small"), m_dir.filePath("small.out")));
    QCOMPARE(exchange.events, (QStringList{"Accept", "AcceptStream", "ReceivedStream", notice, "Disconnected"}));
}

// The first ping is answered, the second is not: the time-out comes after the second ping went.
void TestTransport::unansweredPingRaisesTimeOut() {
    const TestCertificates certificates;
    QVERIFY2(certificates.IsValid(), qPrintable(certificates.Error()));
    RawServer raw(certificates);
    raw.script = kAccept;
    raw.pongsToSend = 1;
    MessageClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(raw.serverPort());
    client.SetCaFile(certificates.CaFile());
    client.SetMaxPing(300);
    int timeOuts = 0;
    connect(&client, &MessageClient::OnTimeOut, this, [&] { ++timeOuts; });
    client.Open();
    QVERIFY(WaitUntil([&] { return timeOuts == 1; }));
    // Had the answered ping counted, the time-out would have come instead of the second ping.
    QVERIFY(WaitUntil([&] { return raw.pingsSeen == 2; }));
    QVERIFY(client.IsOpen());
    client.Close();
    QCOMPARE(timeOuts, 1);
}

void TestTransport::framesLeaveBeforeTheHandlerReturns_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("frameType"); // what the peer must have while the client's handler runs
    // Receiving: the request the handler makes for the next packet.
    QTest::newRow("request after a packet") << kAccept + Announce(2000) + Packet(1000) << 0x14;
    // Sending: the packet the handler writes for the acceptance's credit.
    QTest::newRow("packet on the acceptance") << kAccept + Raw(0x11, QByteArray("\0\0\0\1", 4)) << 0x13;
}

// Credits and packets go on the wire as they are written, not at the next turn of the event
// loop: a receiver that takes a run of packets in one go would otherwise hold back its requests
// until the run ends, and the two ends would take turns instead of working at once. The peer
// waits for the frame on its own socket while the client is still inside its handler.
void TestTransport::framesLeaveBeforeTheHandlerReturns() {
    QFETCH(QByteArray, script);
    QFETCH(int, frameType);
    RawPeer peer(script);
    QVERIFY2(peer.certificates.IsValid(), qPrintable(peer.certificates.Error()));
    RawServer& raw = peer.raw;
    MessageClient& client = peer.client;
    const auto framesOfType = [&raw](int type) {
        int count = 0;
        for (qsizetype at = 0; raw.received.size() - at >= 5;) {
            count += quint8(raw.received[at]) == type ? 1 : 0;
            at += 5 + qFromBigEndian<quint32>(raw.received.constData() + at + 1);
        }
        return count;
    };
    bool seen = false;
    const auto whileInside = [&] {
        // The cap only ends a broken build's wait; the frame is either on the wire or not.
        while (framesOfType(frameType) == 0 && raw.peer->waitForReadyRead(10000)) {
        }
        seen = framesOfType(frameType) > 0;
        client.Close();
    };
    connect(&client, &MessageClient::OnServerAccept, this, [&] { client.SendStream(10, "\"trimit\""); });
    connect(&client, &MessageClient::OnServerAcceptStream, this, [&] {
        client.SendPacket(QByteArray(10, 's'));
        whileInside();
    });
    connect(&client, &MessageClient::OnPacketCome, this, [&](const QByteArray&) {
        client.RequestNextPacket();
        whileInside();
    });
    client.Open();
    QVERIFY(WaitUntil([&] { return !client.IsOpen(); }));
    QVERIFY(seen);
}

// A receiver that grants a large window and then reads nothing costs the sender a bounded
// backlog: no packet is asked for while kMaxBacklog bytes wait in the socket, counting those
// already encrypted and waiting for the network as well as those not yet encrypted.
void TestTransport::senderHoldsBackWhileItsBytesWait() {
    const TestCertificates certificates;
    QVERIFY2(certificates.IsValid(), qPrintable(certificates.Error()));
    RawServer raw(certificates);
    raw.script = Raw(0x11, QByteArray("\0\0\x10\0", 4)); // the stream accepted with 4096 credits
    raw.reading = false;
    auto* socket = new QSslSocket;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(QSslCertificate::fromPath(certificates.CaFile()));
    socket->setSslConfiguration(config);
    transport::Link link(socket);
    const auto waiting = [socket] { return socket->bytesToWrite() + socket->encryptedBytesToWrite(); };
    int asked = 0;
    bool overrun = false;
    connect(socket, &QSslSocket::encrypted, this, [&] { link.Announce(qint64(4096) * transport::kMaxPacket, "x"); });
    connect(&link, &transport::Link::ReadyForPacket, this, [&] {
        overrun = overrun || waiting() >= transport::kMaxBacklog;
        ++asked;
        link.SendPacket(QByteArray(transport::kMaxPacket, 'b'));
    });
    socket->connectToHostEncrypted("127.0.0.1", raw.serverPort());
    QVERIFY(WaitUntil([&] { return overrun || waiting() >= transport::kMaxBacklog || link.IsClosed(); }));
    QVERIFY(!link.IsClosed());
    QVERIFY2(!overrun, qPrintable(QString::number(asked)));
    QVERIFY(asked < 4096);
}

QTEST_GUILESS_MAIN(TestTransport)
#include "test_transport.moc"

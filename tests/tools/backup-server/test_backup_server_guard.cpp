// The real backup-server against what a stranger on the internet can send it: uploads judged on
// their text part before any archive byte is taken, bounds on bytes in flight and on
// connections, a journal no peer text can forge, private files, a send tried again after its
// answer was lost, and the companion tool's verdict on a refused copy.
#include "tests/tools/backup-server/ServerProcess.h"
#include "tests/tools/backup-server/ServiceClient.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include "platform/transport/MessageClient.h"
#include "remote/RemoteFiles.h"
#include "remote/StocList.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cmath>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>

using files::ReadBytes;
using files::WriteBytes;

namespace {

// A client of the link itself, for requests the program never writes: logs in, announces
// `announced` bytes (the length of `bytes` unless said otherwise), sends `bytes` as the server
// asks for packets and keeps what comes back.
class RawRequest : public QObject {
public:
    RawRequest(const ServerProcess& server, const QString& user, const QString& room, const QByteArray& bytes,
               qint64 announced = -1)
        : m_bytes(bytes), m_announced(announced < 0 ? bytes.size() : announced) {
        using C = transport::MessageClient;
        m_client.SetHost("127.0.0.1");
        m_client.SetPort(server.Port());
        m_client.SetCaFile(server.CaFile());
        m_client.SetUserName(user);
        m_client.SetRoom(room);
        connect(&m_client, &C::OnServerAccept, this, [this] { m_client.SendStream(m_announced, "\"trimit\""); });
        const auto next = [this] {
            ++requests;
            const QByteArray packet = m_bytes.mid(sent, transport::kMaxPacket);
            if (!packet.isEmpty() && m_client.SendPacket(packet))
                sent += packet.size();
        };
        connect(&m_client, &C::OnServerAcceptStream, this, next);
        connect(&m_client, &C::OnServerNeedMoreData, this, next);
        connect(&m_client, &C::OnServerReceivedStream, this, [this] {
            delivered = true;
            if (closeWhenDelivered)
                m_client.Close();
        });
        connect(&m_client, &C::OnNewStreamComing, this, [](qint64, bool* accept, const QString&) { *accept = true; });
        connect(&m_client, &C::OnPacketCome, this, [this](const QByteArray& data) {
            response += data;
            m_client.RequestNextPacket();
        });
        connect(&m_client, &C::OnStreamReceived, this, [this] { answered = true; });
        connect(&m_client, &C::OnDisconnected, this, [this] { closed = true; });
    }
    void Open() { m_client.Open(); }
    void Close() { m_client.Close(); }
    bool Run() {
        Open();
        return QTest::qWaitFor([this] { return closed; }, 60000);
    }

    bool closeWhenDelivered = false; // the answer is lost: the client goes once the request is in
    qint64 sent = 0;
    int requests = 0; // packets the server asked for
    bool delivered = false;
    bool answered = false;
    bool closed = false;
    QByteArray response;

private:
    transport::MessageClient m_client;
    QByteArray m_bytes;
    qint64 m_announced;
};

QString Room(const QString& password) {
    return (password.leftJustified(40, ' ') + "PRIMARIA TEST").leftJustified(140, ' ');
}

QByteArray PutRequest(const QString& note, const QByteArray& archive) {
    return "/PUT_FILE " + note.toLatin1() + "\r\n#ATTACH Srv : " + QByteArray::number(archive.size()) + "\r\n/END\r\n" +
           archive;
}

// The journal's lines for one command word, once the server wrote them all.
QStringList LogLines(ServerProcess& server, const QString& command) {
    QStringList lines;
    for (const QString& line : QString::fromUtf8(server.Log()).split('\n'))
        if (line.contains(" command=" + command + " "))
            lines << line;
    return lines;
}

qint64 LoggedBytes(const QString& line) {
    return QRegularExpression(" bytes=(\\d+) ").match(line).captured(1).toLongLong();
}

} // namespace

class TestBackupServerGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nothingTakenBeforeThePassword();
    void requestLengthsChecked();
    void bytesInFlightCountAgainstTheQuota();
    void bytesInFlightBoundedPerAddress();
    void journalCannotBeForged();
    void filesArePrivate();
    void sendTriedAgainKeepsOneCopy();
    void copyBeingStoredIsNotListed();
    void copyIdAsListed();
    void toolSaysARefusedSend();
    void addressFileOverHttpsWithAPrivateAuthority();
    void idleFloodLeavesRoomForAClient();
};

void TestBackupServerGuard::initTestCase() {
    if (ServerProcess::Executable().isEmpty())
        QFAIL("SC_BACKUP_SERVER names no backup-server");
}

// A made-up account, a wrong password and an unconfirmed account each send an 8 MB copy: the
// answer comes from the request's text part, and the service takes no more than the first
// packet or two of the archive. The owner's send with the right password stores it whole.
void TestBackupServerGuard::nothingTakenBeforeThePassword() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client owner(server, "proprietar@firma.ro", "PAROLA");
    CreateConfirmed(server, owner);
    Client waiting(server, "neconfirmat@firma.ro", "PAROLA");
    QVERIFY(waiting.Run({"/INFO"}).ok);
    const QString archive = MakeArchive(owner.Folder(), "mare.scf", 8 << 20, 11);

    struct Case {
        Client* client;
        QString email, password, message;
    };
    Client stranger(server, "nimeni@firma.ro", "ORICE");
    const QList<Case> cases = {
        {&stranger, "nimeni@firma.ro", "ORICE", "Am creat contul."},
        {&owner, "proprietar@firma.ro", "GRESITA", ""},
        {&waiting, "neconfirmat@firma.ro", "PAROLA", "Adresa de e-mail nu este confirmata."},
    };
    for (const Case& c : cases) {
        c.client->SetLogin(c.email, c.password);
        QFile::remove(c.client->Temp("Srv"));
        QFile::copy(archive, c.client->Temp("Srv"));
        const Answer a = c.client->Run({"/PUT_FILE refuzata"}, {c.client->Temp("Srv")});
        QVERIFY2(a.ok, qPrintable(c.email + ": " + a.error));
        if (c.message.isEmpty()) {
            QVERIFY(a.tags.passRefused);
        } else {
            QCOMPARE(a.tags.stored, QString("NO"));
            QVERIFY2(a.messages.value(0).startsWith(c.message), qPrintable(a.messages.join('|')));
        }
    }
    owner.SetLogin("proprietar@firma.ro", "PAROLA");
    QFile::copy(archive, owner.Temp("Srv"));
    const Answer stored = owner.Run({"/PUT_FILE pastrata"}, {owner.Temp("Srv")});
    QVERIFY2(stored.ok, qPrintable(stored.error));
    QCOMPARE(ListIds(owner), QStringList{stored.tags.stored});
    server.Stop();

    const QStringList puts = LogLines(server, "/PUT_FILE");
    QCOMPARE(puts.size(), 4);
    for (int i = 0; i < 3; ++i)
        QVERIFY2(LoggedBytes(puts[i]) < 3 * transport::kMaxPacket, qPrintable(puts[i]));
    QVERIFY2(LoggedBytes(puts[3]) > 8 << 20, qPrintable(puts[3]));
}

// The sizes of the "#ATTACH" lines must add up to the bytes that follow "/END": more, fewer, a
// request answered whole and one answered from its text part alone.
void TestBackupServerGuard::requestLengthsChecked() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client owner(server, "lungimi@firma.ro", "PAROLA");
    CreateConfirmed(server, owner);
    const QByteArray text = "/PUT_FILE x\r\n#ATTACH Srv : 10\r\n/END\r\n";
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 announced;
    } cases[] = {
        {"more than said", text + QByteArray(1000, 'a'), -1},
        {"fewer than said", text + QByteArray(4, 'a'), -1},
        {"far more announced", text + QByteArray(10, 'a'), text.size() + (4 << 20)},
    };
    for (const auto& c : cases) {
        RawRequest raw(server, "053lungimi@firma.ro", Room("PAROLA"), c.bytes, c.announced);
        QVERIFY2(raw.Run(), c.name);
        QVERIFY2(raw.answered, c.name);
        QVERIFY2(raw.response.contains("Marimea fisierelor atasate nu se potriveste cu cererea."), c.name);
        QVERIFY2(raw.response.contains("/STOCAT NO"), c.name);
    }
    QCOMPARE(ListIds(owner), QStringList());
}

// An upload on its way counts against the account's quota: a second send while the first is
// under way is refused when both would pass it, and accepted once the first has ended.
void TestBackupServerGuard::bytesInFlightCountAgainstTheQuota() {
    ServerProcess server("max_account_bytes=3000000\n");
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client owner(server, "cota@firma.ro", "PAROLA");
    CreateConfirmed(server, owner);
    const QString archive = MakeArchive(owner.Folder(), "doi.scf", 2 << 20, 12);
    const QByteArray bytes = PutRequest("prima", ReadBytes(archive));

    // The first send stops after its first packet, once the server asked for the rest.
    RawRequest first(server, "053cota@firma.ro", Room("PAROLA"), bytes.left(transport::kMaxPacket), bytes.size());
    first.Open();
    QVERIFY(QTest::qWaitFor([&] { return first.requests > 1 || first.closed; }, 30000));
    QVERIFY(!first.closed);
    QFile::copy(archive, owner.Temp("Srv"));
    Answer second = owner.Run({"/PUT_FILE a doua"}, {owner.Temp("Srv")});
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(second.tags.stored, QString("NO"));
    QCOMPARE(second.messages, QStringList{"Nu mai aveti spatiu pe server. Stergeti o copie veche."});

    first.Close();
    QVERIFY(QTest::qWaitFor([&] { return server.Log().contains("outcome=disconnected"); }, 30000));
    QFile::copy(archive, owner.Temp("Srv"));
    second = owner.Run({"/PUT_FILE a doua"}, {owner.Temp("Srv")});
    QVERIFY2(second.ok, qPrintable(second.error));
    QVERIFY2(!second.tags.stored.isEmpty() && second.tags.stored != "NO", qPrintable(second.messages.join('|')));
}

// Uploads of several accounts from one address hold at most four archives' worth in flight: the
// next one is refused until one of them ends.
void TestBackupServerGuard::bytesInFlightBoundedPerAddress() {
    ServerProcess server("max_archive_bytes=300000\n");
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<Client>(server, QString("adresa%1@firma.ro").arg(i), "PAROLA"));
        CreateConfirmed(server, *clients.back());
    }
    const QString archive = MakeArchive(clients[0]->Folder(), "sfert.scf", 250000, 18);
    const QByteArray bytes = PutRequest("sfert", ReadBytes(archive));
    std::vector<std::unique_ptr<RawRequest>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawRequest>(server, QString("053adresa%1@firma.ro").arg(i), Room("PAROLA"),
                                                    bytes.left(transport::kMaxPacket), bytes.size()));
        RawRequest* r = held.back().get();
        r->Open();
        QVERIFY(QTest::qWaitFor([r] { return r->requests > 1 || r->closed; }, 30000));
        QVERIFY(!r->closed);
    }
    Client& fifth = *clients[4];
    QFile::copy(archive, fifth.Temp("Srv"));
    Answer a = fifth.Run({"/PUT_FILE a cincea"}, {fifth.Temp("Srv")});
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.tags.stored, QString("NO"));
    QVERIFY2(a.messages.value(0).startsWith("Se trimit deja prea multe copii de la aceasta adresa."),
             qPrintable(a.messages.join('|')));
    held.front()->Close();
    QVERIFY(QTest::qWaitFor([&] { return server.Log().contains("outcome=disconnected"); }, 30000));
    QFile::copy(archive, fifth.Temp("Srv"));
    a = fifth.Run({"/PUT_FILE a cincea"}, {fifth.Temp("Srv")});
    QVERIFY2(!a.tags.stored.isEmpty() && a.tags.stored != "NO", qPrintable(a.error + a.messages.join('|')));
}

// A user name with a line break and a NUL, a command word with an "=": every line of the
// journal keeps its fields, and no line is written that the peer made up.
void TestBackupServerGuard::journalCannotBeForged() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    const QString forged = "2027-01-01T00:00:00.000Z account=x@firma.ro command=/DEL outcome=deleted id=1 bytes=0 ms=0";
    const QStringList users = {"053a@firma.ro\n" + forged, QString("053b@fir") + QChar(0) + "ma.ro",
                               "053c@firma.ro\r" + forged, QString("053d@firma.ro") + QChar(0x2028) + forged};
    for (const QString& user : users) {
        RawRequest raw(server, user, Room("PAROLA"), "/INFO outcome=deleted\r\n/END\r\n");
        QVERIFY(raw.Run());
        QVERIFY(raw.answered);
    }
    server.Stop();
    const QByteArray log = server.Log();
    QVERIFY(!log.contains('\0'));
    QVERIFY(!log.contains('\r'));
    static const QRegularExpression line(
        "^\\S+Z account=\\S+ command=\\S+ outcome=[^\\x00-\\x1f]* bytes=\\d+ ms=\\d+$");
    int exchanges = 0;
    for (const QString& l : QString::fromUtf8(log).split('\n', Qt::SkipEmptyParts)) {
        if (l.startsWith("backup-server: port"))
            continue;
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
        QVERIFY2(!l.contains("outcome=deleted"), qPrintable(l));
        QVERIFY2(!l.contains(QChar(0x2028)), qPrintable(l));
        exchanges += l.contains(" command=/INFO ");
    }
    QCOMPARE(exchanges, users.size());
    QVERIFY(log.contains("account=a@firma.ro\\x0a2027-01-01T00:00:00.000Z\\x20account\\x3dx@firma.ro"));
}

// Started with the umask of a shell (022), the service still keeps what it writes to itself.
void TestBackupServerGuard::filesArePrivate() {
    ServerProcess server;
    server.SetChildSetup([] { ::umask(022); });
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client owner(server, "privat@firma.ro", "PAROLA");
    CreateConfirmed(server, owner);
    QFile::copy(MakeArchive(owner.Folder(), "mica.scf", 3000, 13), owner.Temp("Srv"));
    const Answer a = owner.Run({"/PUT_FILE privata"}, {owner.Temp("Srv")});
    QVERIFY2(a.ok && a.tags.stored != "NO", qPrintable(a.error + a.messages.join('|')));

    int files = 0, folders = 0;
    QDirIterator it(server.Storage(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        struct stat st {};
        if (::stat(QFile::encodeName(info.filePath()).constData(), &st) != 0)
            continue; // a transfer's file the server has just removed
        const int mode = st.st_mode & 0777;
        if (info.isDir()) {
            QVERIFY2(mode == 0700, qPrintable(info.filePath() + " " + QString::number(mode, 8)));
            ++folders;
        } else {
            QVERIFY2(mode == 0600, qPrintable(info.filePath() + " " + QString::number(mode, 8)));
            ++files;
        }
    }
    QVERIFY(QFileInfo::exists(server.Storage() + "/" + a.tags.stored));
    QVERIFY(QFileInfo::exists(server.Storage() + "/backup-server.sqlite"));
    QVERIFY(folders >= 2); // "tmp" and this process's folder of transfers in it
    QVERIFY(files >= 2);
}

// The answer to a send is lost after the service stored the copy (the client went once its
// request was in): the same send again is answered with the copy kept, not stored twice. The
// same archive under another note is a copy of its own.
void TestBackupServerGuard::sendTriedAgainKeepsOneCopy() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client owner(server, "reluare@firma.ro", "PAROLA");
    CreateConfirmed(server, owner);
    const QString archive = MakeArchive(owner.Folder(), "reluata.scf", 300000, 14);

    RawRequest lost(server, "053reluare@firma.ro", Room("PAROLA"), PutRequest("de seara", ReadBytes(archive)));
    lost.closeWhenDelivered = true;
    QVERIFY(lost.Run());
    QVERIFY(lost.delivered);
    QVERIFY(!lost.answered);
    QVERIFY(QTest::qWaitFor([&] { return server.Log().contains("outcome=stored id="); }, 30000));
    const QStringList kept = ListIds(owner);
    QCOMPARE(kept.size(), 1);

    QFile::copy(archive, owner.Temp("Srv"));
    Answer again = owner.Run({"/PUT_FILE de seara"}, {owner.Temp("Srv")});
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(again.tags.stored, kept.first());
    QCOMPARE(again.messages, QStringList{"Copia a fost salvata pe server."});
    QCOMPARE(ListIds(owner), kept);

    QFile::copy(archive, owner.Temp("Srv"));
    again = owner.Run({"/PUT_FILE alta nota"}, {owner.Temp("Srv")});
    QVERIFY(again.ok);
    QVERIFY(again.tags.stored != kept.first() && again.tags.stored != "NO");
    QCOMPARE(ListIds(owner).size(), 2);
}

// An index row not yet confirmed is a copy being stored: never listed, never served.
void TestBackupServerGuard::copyBeingStoredIsNotListed() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client owner(server, "inlucru@firma.ro", "PAROLA");
    CreateConfirmed(server, owner);
    QProcess sql;
    sql.start(
        "sqlite3",
        {server.Storage() + "/backup-server.sqlite",
         QString("INSERT INTO copies (account, dataora, obs, size, confirmed, begun) SELECT id, 46000, "
                 "'in lucru', 10, 0, %1 FROM accounts WHERE email = 'inlucru@firma.ro'; SELECT last_insert_rowid();")
             .arg(QDateTime::currentMSecsSinceEpoch())});
    QVERIFY(sql.waitForFinished(30000));
    QCOMPARE(sql.exitCode(), 0);
    const QString id = QString::fromLatin1(sql.readAllStandardOutput().trimmed());
    QVERIFY(!id.isEmpty());
    WriteBytes(server.Storage() + "/" + id, "0123456789");
    QCOMPARE(ListIds(owner), QStringList());
    const Answer a = owner.Run({"/GET_FILE " + id});
    QCOMPARE(a.messages, QStringList{"Copia ceruta nu exista."});
}

// "/GET_FILE 01" names no copy: the client looks for the file under the id it sent. The list
// gives the time a copy was stored in whole seconds, so that the client's rounding to the
// nearest second never shows it later than it was.
void TestBackupServerGuard::copyIdAsListed() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client owner(server, "zerouri@firma.ro", "PAROLA");
    CreateConfirmed(server, owner);
    QFile::copy(MakeArchive(owner.Folder(), "z.scf", 3000, 15), owner.Temp("Srv"));
    const QString id = owner.Run({"/PUT_FILE z"}, {owner.Temp("Srv")}).tags.stored;
    QCOMPARE(ListIds(owner), QStringList{id});
    const Answer list = owner.Run({"/GET_STOC"});
    QCOMPARE(list.tags.written.size(), 1);
    const QList<remote::StocRow> rows = remote::ReadStocList(list.tags.written.first());
    QCOMPARE(rows.size(), 1);
    const double seconds = (rows[0].dataOra - std::floor(rows[0].dataOra)) * 86400.0;
    QVERIFY2(std::fabs(seconds - std::round(seconds)) < 1e-4, qPrintable(QString::number(seconds, 'f', 6)));
    for (const QString& other : {"0" + id, "00" + id, "+" + id}) {
        const Answer a = owner.Run({"/GET_FILE " + other});
        QCOMPARE(a.messages, QStringList{"Copia ceruta nu exista."});
        QVERIFY(a.tags.written.isEmpty());
    }
    const Answer a = owner.Run({"/GET_FILE " + id});
    QCOMPARE(a.tags.written, QStringList{owner.Temp(id)});
}

// "remote send" exits 1 with the service's reason when the copy was refused.
void TestBackupServerGuard::toolSaysARefusedSend() {
    ServerProcess server("max_archive_bytes=20000\n");
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client owner(server, "unealta@firma.ro", "PAROLA");
    QVERIFY(owner.Run({"/INFO"}).ok); // not confirmed yet
    QTemporaryDir data;
    DataFolder(data.path())
        .Set("SocDenum", "PRIMARIA")
        .RemoteService("127.0.0.1:" + QByteArray::number(server.HttpPort()), server.Port(), server.CaFile())
        .Write();
    const auto send = [&](const QString& archive) {
        QProcess p;
        p.start(witness::ToolPath(),
                {"remote", "send", data.path(), archive, "--email", "unealta@firma.ro", "--password-stdin"});
        p.write("parola\n");
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return std::make_tuple(p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError());
    };
    const QString small = MakeArchive(data.path(), "mica.scf", 3000, 16);
    auto [code, out, err] = send(small);
    QCOMPARE(code, 1);
    QVERIFY2(!out.contains("trimis"), out.constData());
    QVERIFY2(err.contains("Serverul nu a pastrat copia: Adresa de e-mail nu este confirmata."), err.constData());

    CreateConfirmed(server, owner);
    std::tie(code, out, err) = send(MakeArchive(data.path(), "mare.scf", 50000, 17));
    QCOMPARE(code, 1);
    QVERIFY2(err.contains("Serverul nu a pastrat copia: Copia este prea mare."), err.constData());
    WriteBytes(data.filePath("stricata.scf"), QByteArray(3000, 'x'));
    std::tie(code, out, err) = send(data.filePath("stricata.scf"));
    QCOMPARE(code, 1);
    QVERIFY2(err.contains("Serverul nu a pastrat copia: Copia trimisa este deteriorata"), err.constData());
    std::tie(code, out, err) = send(small);
    QCOMPARE(code, 0);
    QVERIFY2(out.endsWith("trimis\n"), out.constData());
}

// A self-hosted service with a private authority serves its address file over HTTPS: the
// settings' CAFILE vouches for both the address file and the backup port.
void TestBackupServerGuard::addressFileOverHttpsWithAPrivateAuthority() {
    ServerProcess server;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 httpsPort = probe.serverPort();
    probe.close();
    QByteArray config = ReadBytes(server.ConfigFile());
    config.replace("http_port=", "https_port=" + QByteArray::number(httpsPort) + "\nhttp_port=");
    WriteBytes(server.ConfigFile(), config);
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client client(server, "https@firma.ro", "PAROLA");
    client.SetSetting("ADRESAWEB", QStringLiteral("https://127.0.0.1:%1").arg(httpsPort));
    Answer a = client.Run({"/INFO"});
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.tags.codConf, 1);
    // Without the authority the address file's certificate is refused, and no connection follows.
    client.SetSetting("CAFILE", "");
    a = client.Run({"/INFO"});
    QVERIFY(!a.ok);
    QCOMPARE(a.error, QString("Nu aveti internet!"));
}

// 1,100 idle connections from 100 addresses, held open against a service limited to 1,024
// descriptors, while a real client signs up: its exchange is answered (the address file and
// the backup port both serve it), and the service is still there to answer the next one.
void TestBackupServerGuard::idleFloodLeavesRoomForAClient() {
    ServerProcess server;
    server.SetChildSetup([] {
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    QVERIFY2(server.Log().contains("conexiuni"), server.Log().constData());

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    int connected = 0, dropped = 0;
    for (int i = 0; i < 1100; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        const QHostAddress from(QStringLiteral("127.0.0.%1").arg(2 + i % 100));
        if (!socket->bind(from))
            QSKIP("this machine does not route 127.0.0.0/8 to itself");
        QObject::connect(socket.get(), &QTcpSocket::connected, [&connected] { ++connected; });
        QObject::connect(socket.get(), &QTcpSocket::disconnected, [&dropped] { ++dropped; });
        // Most at the backup port, some at the address file's.
        socket->connectToHost(QHostAddress::LocalHost, i % 10 == 0 ? server.HttpPort() : server.Port());
        flood.push_back(std::move(socket));
    }
    QVERIFY(QTest::qWaitFor([&] { return connected == 1100; }, 30000));

    Client client(server, "potop@firma.ro", "PAROLA");
    Answer a = client.Run({"/INFO"});
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.tags.codConf, 1);
    // Answered while the flood still held its connections, not once the service had dropped them
    // all for saying nothing: the client found room beside them.
    QVERIFY2(1100 - dropped >= 300, qPrintable(QString::number(dropped)));
    a = client.Run({"/CHECKCOD " + server.LastCode(), "/INFO"});
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.tags.codConf, 0);
}

QTEST_GUILESS_MAIN(TestBackupServerGuard)
#include "test_backup_server_guard.moc"

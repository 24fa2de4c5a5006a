// The real backup-server as a child process, driven by the program's own exchange code: accounts
// and their confirmation, passwords, copies, isolation between accounts, refusals, a server
// killed while it receives a copy, and what it stores and logs.
#include "tests/tools/backup-server/Postgres.h"
#include "tests/tools/backup-server/ServerProcess.h"
#include "tests/tools/backup-server/ServiceClient.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Witness.h"

#include "backup/Archive.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/transport/MessageClient.h"
#include "remote/Exchange.h"
#include "remote/RemoteFiles.h"
#include "remote/StocList.h"
#include "tests/support/Files.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

using files::FilesHolding;
using files::ReadBytes;
using files::WriteBytes;

namespace {

// Chooses the database for the whole run. While it is null the tests use SQLite. Once initTestCase
// has filled it, each test server gets its own database on this one PostgreSQL server, and Sql and
// Dump call the PostgreSQL client programs instead of sqlite3. It has to outlive every
// ServerProcess that uses it.
std::unique_ptr<Postgres> gPostgres;

// The transfer files under the storage's "tmp" folder (the lock files of running servers aside).
QStringList TransferFiles(const QString& tmp) {
    QStringList files;
    // Hidden files and subfolders are searched too, so a leftover under a dot name or deeper in
    // the tree still counts as a trace.
    QDirIterator it(tmp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(".lock"))
            files << path;
    }
    return files;
}

// A query's rows as "a|b|c" lines, read by the database's own client program.
QByteArray Sql(const ServerProcess& server, const QString& query) {
    // Both clients print bare rows with "|" between the columns: psql because of -At, sqlite3 by
    // default. One expected byte string therefore serves both databases.
    QProcess client;
    if (gPostgres)
        client.start("psql", {"-At", "-h", "127.0.0.1", "-p", QString::number(gPostgres->Port()), "-U", "postgres",
                              "-d", server.DatabaseName(), "-c", query});
    else
        client.start("sqlite3", {server.Storage() + "/backup-server.sqlite", query});
    client.waitForFinished(30000);
    return client.readAllStandardOutput();
}

// Everything the database holds, as its own dump program writes it.
QByteArray Dump(const ServerProcess& server) {
    QProcess dump;
    if (gPostgres)
        dump.start("pg_dump", {"-h", "127.0.0.1", "-p", QString::number(gPostgres->Port()), "-U", "postgres",
                               server.DatabaseName()});
    else
        dump.start("sqlite3", {server.Storage() + "/backup-server.sqlite", ".dump"});
    dump.waitForFinished(30000);
    return dump.readAllStandardOutput();
}

} // namespace

// Qt Test runs initTestCase first, then the test slots in the order declared here, then
// cleanupTestCase. Each test makes its own ServerProcess and client accounts, so tests share only
// gPostgres and the ServerProcess::database hook, and a new test should not count on data left by
// an earlier one.
class TestBackupServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void accountAndPasswords();
    void copies();
    void isolationAndRefusals();
    void requestOverLimitRefused();
    void killedDuringPut();
    void failedLoginsSlowed();
    void codeAllowsFewTries();
    void twoServersOneDatabase();
    void addressFile();
    void toolCommands();
    void checkConfig();
};

void TestBackupServer::initTestCase() {
    // A failure in initTestCase keeps the other slots from running, so a missing executable is
    // reported once here and not again by each test.
    if (ServerProcess::Executable().isEmpty())
        QFAIL("SC_BACKUP_SERVER names no backup-server");
    if (qgetenv("SC_BACKUP_DB") == "postgresql") {
        gPostgres = std::make_unique<Postgres>();
        QVERIFY2(gPostgres->Start(), qPrintable(gPostgres->Error()));
        // The hook hands ServerProcess the configuration text for a named database and creates the
        // database first when asked to. The lambda returns a value, so it cannot use QVERIFY,
        // which leaves with a bare return; a failed creation is printed as a warning instead.
        ServerProcess::database = [](const QString& name, bool create) {
            if (create && !gPostgres->CreateDatabase(name))
                qWarning("%s", qPrintable(gPostgres->Error()));
            return gPostgres->Config(name);
        };
    }
}

void TestBackupServer::cleanupTestCase() {
    // The hook's lambda dereferences gPostgres, so it is removed before the server it points to
    // goes away.
    ServerProcess::database = nullptr;
    gPostgres.reset();
}

// Follows one account through its whole life: creation, confirmation by code, a password asked for
// by mail, a password change, and last a search for secrets left behind. The steps build on each
// other, because each login uses the password that the step before made valid.
void TestBackupServer::accountAndPasswords() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client client(server, "ana.pop@firma.ro", "PRIMA PAROLA");

    // A new account: created, a code mailed, not confirmed.
    Answer a = client.Run({"/INFO"});
    QVERIFY2(a.ok, qPrintable(a.error));
    QVERIFY2(a.tags.codConf == 1, qPrintable(a.messages.join('|') + server.Log()));
    QCOMPARE(a.tags.dataIn, QDate::currentDate().toString("dd.MM.yyyy"));
    const QString code = server.LastCode();
    QCOMPARE(code.size(), 6);
    QVERIFY(server.Mails().last().contains("ana.pop@firma.ro"));

    // Nothing but the account tags until the code is given.
    a = client.Run({"/GET_STOC"});
    QCOMPARE(a.tags.codConf, 1);
    QVERIFY(a.tags.written.isEmpty());
    // The two candidates guarantee a code that differs from the mailed one: if the mail says
    // 000000, 000001 is tried, otherwise 000000. A fixed wrong code could by chance be the right
    // one.
    const QString wrong = code == "000000" ? "000001" : "000000";
    a = client.Run({"/CHECKCOD " + wrong, "/INFO"});
    QCOMPARE(a.tags.codConf, 1);
    QCOMPARE(a.messages, QStringList{"Codul de verificare este gresit!"});
    a = client.Run({"/CHECKCOD " + code, "/INFO"});
    QCOMPARE(a.tags.codConf, 0);
    QVERIFY(!a.tags.passRefused);

    // A wrong password; the mailed one; the old one still works until the new one is used.
    client.SetLogin("ana.pop@firma.ro", "ALTA");
    a = client.Run({"/INFO"});
    QVERIFY(a.tags.passRefused);
    a = client.Run({"/EMAIL_PASS"});
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.messages.size(), 1);
    QVERIFY(a.messages.first().contains("ana.pop@firma.ro"));
    const QString mailed = server.LastPassword();
    QVERIFY(!mailed.isEmpty());
    // Asked again at once: refused, no further mail.
    const int mails = server.Mails().size();
    a = client.Run({"/EMAIL_PASS"});
    QCOMPARE(a.messages.size(), 1);
    QVERIFY2(a.messages.first().startsWith("O parola noua a fost trimisa de curand."), qPrintable(a.messages.first()));
    // The count taken before the second request shows that the refusal came without another mail;
    // the message text alone would not prove that.
    QCOMPARE(server.Mails().size(), mails);
    client.SetLogin("ana.pop@firma.ro", mailed);
    // Logging in with the mailed password is what retires the old one, so this has to come before
    // the check that PRIMA PAROLA is refused. The account also stays confirmed: codConf is 0
    // without a new code.
    a = client.Run({"/INFO"});
    QVERIFY(!a.tags.passRefused);
    QCOMPARE(a.tags.codConf, 0);
    client.SetLogin("ana.pop@firma.ro", "PRIMA PAROLA");
    QVERIFY(client.Run({"/INFO"}).tags.passRefused);

    // Password change.
    client.SetLogin("ana.pop@firma.ro", mailed);
    // This login follows a refused one at once, so the test needs a server whose login delay does
    // not reach this far. The failedLoginsSlowed test sets a long delay for itself.
    a = client.Run({"/SET_PASS NOUA PAROLA"});
    QCOMPARE(a.messages, QStringList{"Parola a fost schimbata."});
    // The client still sends the mailed password here, which the change has just replaced, so a
    // refusal is the right answer.
    QVERIFY(client.Run({"/INFO"}).tags.passRefused);
    client.SetLogin("ana.pop@firma.ro", "NOUA PAROLA");
    QVERIFY(!client.Run({"/INFO"}).tags.passRefused);

    // Nothing the server keeps or logs holds a password or a code in the clear.
    server.Stop();
    const QByteArray dump = Dump(server);
    // Shows that the dump really has content. With an empty dump, the searches below would find no
    // secret and pass without having tested anything.
    QVERIFY(dump.contains("ana.pop@firma.ro"));
    // The rejected code is searched for as well: a wrong guess must not be written down any more
    // than the right one.
    for (const QString& secret : {QString("PRIMA PAROLA"), QString("NOUA PAROLA"), mailed, code, wrong}) {
        // The mails carry the code and the new password in the clear, so this holds only while the
        // outbox lies outside the storage folder.
        QCOMPARE(FilesHolding(server.Storage(), secret.toUtf8()), QStringList());
        QVERIFY2(!dump.contains(secret.toUtf8()), qPrintable(secret));
        QVERIFY2(!server.Log().contains(secret.toUtf8()), qPrintable(secret));
    }
    QVERIFY(server.Log().contains("account=ana.pop@firma.ro command=/INFO outcome=wrong-password"));
}

void TestBackupServer::copies() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client client(server, "ion@firma.ro", "PAROLA");
    CreateConfirmed(server, client);
    QCOMPARE(ListIds(client), QStringList());

    const QString first = MakeArchive(client.Folder(), "first.scf", 300000, 1);
    const QString second = MakeArchive(client.Folder(), "second.scf", 1000, 2);
    QFile::copy(first, client.Temp("Srv"));
    Answer a = client.Run({"/PUT_FILE copie de luni"}, {client.Temp("Srv")});
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.messages, QStringList{"Copia a fost salvata pe server."});
    // QFile::copy does not overwrite an existing file. Without this removal the next copy would
    // fail quietly and the first archive would be sent again under the second note.
    QFile::remove(client.Temp("Srv"));
    QFile::copy(second, client.Temp("Srv"));
    QVERIFY(client.Run({"/PUT_FILE a doua"}, {client.Temp("Srv")}).ok);

    // The list: newest last, with its notes and times.
    a = client.Run({"/GET_STOC"});
    QCOMPARE(a.tags.written.size(), 1);
    QCOMPARE(QFileInfo(a.tags.written.first()).fileName(), QString("Stoc.dbf"));
    const QList<remote::StocRow> rows = remote::ReadStocList(a.tags.written.first());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].obs, QString("copie de luni"));
    QCOMPARE(rows[1].obs, QString("a doua"));
    // The ids are compared as numbers because text order would put "10" before "9".
    QVERIFY(rows[0].id.toLongLong() < rows[1].id.toLongLong());
    QCOMPARE(rows[1].datas, QDate::currentDate().toString("dd.MM.yyyy"));

    // Fetched back byte for byte, under the id as its name.
    a = client.Run({"/GET_FILE " + rows[0].id});
    QCOMPARE(a.tags.written, QStringList{client.Temp(rows[0].id)});
    QCOMPARE(ReadBytes(client.Temp(rows[0].id)), ReadBytes(first));

    // A damaged archive is refused and not kept.
    QByteArray damaged = ReadBytes(second);
    // XOR with 0x55 always changes the byte, for example 0x41 becomes 0x14, and chop then cuts off
    // the last three bytes. The archive is thus damaged both inside and at its end.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    damaged.chop(3);
    WriteBytes(client.Temp("Srv"), damaged);
    a = client.Run({"/PUT_FILE stricata"}, {client.Temp("Srv")});
    // Told in Romanian throughout; the archive reader's own reason goes to the journal.
    QCOMPARE(a.messages, QStringList{"Copia trimisa este deteriorata si nu a fost pastrata."});
    QCOMPARE(ListIds(client), (QStringList{rows[0].id, rows[1].id}));

    // Deleted: gone from the list and from the storage.
    a = client.Run({"/DEL " + rows[0].id});
    QCOMPARE(a.messages, QStringList{"Copia a fost stearsa."});
    QCOMPARE(ListIds(client), QStringList{rows[1].id});
    // A copy is stored as a file named by its id directly in the storage folder, so these two
    // checks show that the deletion removed the right file and left the other.
    QVERIFY(!QFile::exists(server.Storage() + "/" + rows[0].id));
    QVERIFY(QFile::exists(server.Storage() + "/" + rows[1].id));
}

void TestBackupServer::isolationAndRefusals() {
    ServerProcess server("max_copies=3\n");
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client a(server, "a@firma.ro", "PAROLA A");
    Client b(server, "b@firma.ro", "PAROLA B");
    CreateConfirmed(server, a);
    CreateConfirmed(server, b);
    const QString archive = MakeArchive(b.Folder(), "b.scf", 5000, 3);
    QFile::copy(archive, b.Temp("Srv"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(b.Run({QStringLiteral("/PUT_FILE b%1").arg(i)}, {b.Temp("Srv")}).ok);
    const QStringList ids = ListIds(b);
    QCOMPARE(ids.size(), 3);
    // The fourth copy is over the limit of copies (the list emptied the client's temporary folder).
    QFile::copy(archive, b.Temp("Srv"));
    Answer r = b.Run({"/PUT_FILE b3"}, {b.Temp("Srv")});
    // value(0) gives an empty string when no message came, so the check fails with the details
    // printed below instead of stopping on an index out of range.
    QVERIFY2(r.messages.value(0).startsWith("Ati atins numarul maxim de copii (3)"),
             qPrintable(QString::number(r.ok) + r.error + r.messages.join('|') + server.Log()));

    // Account A never reaches a copy of B, by any id, nor by a malformed one.
    QCOMPARE(ListIds(a), QStringList());
    // The real ids of B come first, then malformed ones: empty, letters, negative, zero, a valid
    // id with a trailing space, SQL text, a path, and a 20-digit number that does not fit in 64
    // bits.
    QStringList tries = ids;
    tries << ""
          << "abc"
          << "-1"
          << "0" << ids[0] + " "
          << "1 OR 1=1"
          << "../" + ids[0] << "99999999999999999999";
    for (const QString& id : tries) {
        for (const QString& command : {QString("/GET_FILE "), QString("/DEL ")}) {
            r = a.Run({command + id});
            QVERIFY2(r.ok, qPrintable(r.error));
            // B's real ids get the same answer as ids that do not exist, so A cannot learn which
            // copies another account has. The exchange itself succeeds; the refusal is only a
            // message.
            QCOMPARE(r.messages, QStringList{"Copia ceruta nu exista."});
            QVERIFY(r.tags.written.isEmpty());
        }
    }
    // The loop also sent /DEL with each of B's ids, so an unchanged list shows that none of those
    // deletions took effect.
    QCOMPARE(ListIds(b), ids);

    // Unknown commands and malformed requests get a message.
    r = a.Run({"/FORMAT_C"});
    QCOMPARE(r.messages, QStringList{"Comanda necunoscuta: /FORMAT_C"});
    r = a.Run({"/PUT_FILE fara fisier"});
    QCOMPARE(r.messages, QStringList{"Cererea trebuie sa contina exact o copie a bazei de date."});

    // A user name without the product number is not let in.
    transport::MessageClient raw;
    raw.SetHost("127.0.0.1");
    raw.SetPort(server.Port());
    raw.SetCaFile(server.CaFile());
    raw.SetUserName("054a@firma.ro");
    raw.SetRoom(QString("PAROLA A").leftJustified(140));
    QEventLoop loop;
    bool notLetIn = false, accepted = false;
    QObject::connect(&raw, &transport::MessageClient::OnServerNotLetIn, &loop, [&] {
        notLetIn = true;
        loop.quit();
    });
    QObject::connect(&raw, &transport::MessageClient::OnServerAccept, &loop, [&] {
        accepted = true;
        loop.quit();
    });
    // A connection that simply drops also ends the loop, so the test cannot hang here. Neither
    // flag is set in that case, and the notLetIn check below fails.
    QObject::connect(&raw, &transport::MessageClient::OnDisconnected, &loop, &QEventLoop::quit);
    raw.Open();
    loop.exec();
    QVERIFY(notLetIn);
    QVERIFY(!accepted);
}

// Sends a 200000-byte archive to a server that takes at most 20000. Unlike the refusals above,
// which arrive as messages in a completed exchange, this one breaks off the transfer: the client
// sees a transmission error, and the reason is found only in the server's log.
void TestBackupServer::requestOverLimitRefused() {
    ServerProcess server("max_archive_bytes=20000\n");
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client client(server, "c@firma.ro", "PAROLA");
    CreateConfirmed(server, client);
    QFile::copy(MakeArchive(client.Folder(), "big.scf", 200000, 4), client.Temp("Srv"));
    const Answer a = client.Run({"/PUT_FILE mare"}, {client.Temp("Srv")});
    QVERIFY(!a.ok);
    QCOMPARE(a.error, QString("Eroare la transmisie."));
    QCOMPARE(ListIds(client), QStringList());
    server.Stop();
    QVERIFY2(server.Log().contains("outcome=too-large"), server.Log().constData());
}

void TestBackupServer::killedDuringPut() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client client(server, "d@firma.ro", "PAROLA");
    CreateConfirmed(server, client);
    const QString small = MakeArchive(client.Folder(), "small.scf", 2000, 5);
    QFile::copy(small, client.Temp("Srv"));
    QVERIFY(client.Run({"/PUT_FILE pastrata"}, {client.Temp("Srv")}).ok);
    const QStringList kept = ListIds(client);
    QCOMPARE(kept.size(), 1);

    // While the big request arrives, the server is killed: as soon as part of it is on disk.
    QFile::remove(client.Temp("Srv"));
    // 30 << 20 is 31457280 bytes (30 MiB), large enough for the 1 ms timer to catch the request
    // while it is still arriving.
    QFile::copy(MakeArchive(client.Folder(), "big.scf", 30 << 20, 6), client.Temp("Srv"));
    const QString tmp = server.Storage() + "/tmp";
    QTimer watch;
    bool killed = false;
    // The timer fires from the event loop that runs during client.Run, so it must be started
    // before that call. It waits for a .request file with a size above zero, which means that part
    // of the request has reached the disk.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (killed)
            return;
        for (const QString& path : TransferFiles(tmp))
            if (path.endsWith(".request") && QFileInfo(path).size() > 0) {
                killed = true;
                server.Kill();
            }
    });
    watch.start(1);
    const Answer a = client.Run({"/PUT_FILE pierduta"}, {client.Temp("Srv")});
    watch.stop();
    // If the whole request had arrived before the timer saw it, nothing would have been killed;
    // the test then fails here instead of passing without having tried the case.
    QVERIFY(killed);
    QVERIFY(!a.ok);

    // Restarted: the confirmed copy is served, the partial one is gone without a trace.
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    // Read after the restart and before any new request, so an empty list means that starting the
    // server cleared what the killed one had left.
    QCOMPARE(TransferFiles(tmp), QStringList());
    QCOMPARE(ListIds(client), kept);
    const Answer got = client.Run({"/GET_FILE " + kept.first()});
    QCOMPARE(ReadBytes(client.Temp(kept.first())), ReadBytes(small));
    QStringList stored = QDir(server.Storage()).entryList(QDir::Files);
    // Drops the database and any files SQLite keeps beside it under the same prefix, such as a
    // journal. What remains must be exactly the confirmed copy's id.
    stored.removeIf([](const QString& n) { return n.startsWith("backup-server.sqlite"); });
    QCOMPARE(stored, kept);
}

// The failed-login counters as the database holds them.
QByteArray Failures(const ServerProcess& server) {
    return Sql(server, "SELECT k, count, CASE WHEN until_ms > 0 THEN 1 ELSE 0 END FROM failures "
                       "WHERE k LIKE 'login:%' OR k LIKE 'client:%' ORDER BY k");
}

void TestBackupServer::failedLoginsSlowed() {
    // A delay longer than the test (it stops at its most, 5 minutes): every try after a failure
    // falls inside it.
    ServerProcess server("login_delay_ms=600000\n");
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client a(server, "e@firma.ro", "PAROLA E");
    Client b(server, "f@firma.ro", "PAROLA F");
    CreateConfirmed(server, a);
    CreateConfirmed(server, b);
    a.SetLogin("e@firma.ro", "GRESITA");
    Answer r = a.Run({"/INFO"});
    QVERIFY(r.tags.passRefused);
    // The first wrong password is refused for being wrong and not for coming too early, so no wait
    // is announced. The delay applies from the next try on.
    QCOMPARE(r.tags.waitMinutes, 0);
    QVERIFY(r.messages.isEmpty());
    QCOMPARE(Failures(server), QByteArray("client:127.0.0.1|1|1\nlogin:e@firma.ro|127.0.0.1|1|1\n"));

    // The right password is refused from that address while the delay lasts, without counting a
    // failure, and the refusal says how long to wait.
    a.SetLogin("e@firma.ro", "PAROLA E");
    r = a.Run({"/GET_STOC"});
    QVERIFY(r.tags.passRefused);
    // 600000 ms would be 10 minutes, but the delay stops at 5. The remaining time is rounded up to
    // whole minutes, so 5 is still reported a few seconds after the failure.
    QCOMPARE(r.tags.waitMinutes, 5);
    QCOMPARE(remote::RefusedLoginText(r.tags), QString("Prea multe incercari; reincercati peste 5 minute"));
    QVERIFY(r.tags.written.isEmpty());
    // Another account from the same address is not held up by it.
    r = b.Run({"/GET_STOC"});
    QVERIFY(!r.tags.passRefused);
    QCOMPARE(r.tags.written.size(), 1);
    QCOMPARE(Failures(server), QByteArray("client:127.0.0.1|1|1\nlogin:e@firma.ro|127.0.0.1|1|1\n"));
    // Kept across a restart.
    server.Stop();
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    // The counter comes from the database, not from the server's memory. The expected 5 also
    // requires that less than a minute has passed since the failed login; after a full minute it
    // would be 4.
    QCOMPARE(a.Run({"/INFO"}).tags.waitMinutes, 5);
}

void TestBackupServer::codeAllowsFewTries() {
    ServerProcess server("code_tries=2\n");
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client client(server, "g@firma.ro", "PAROLA");
    QCOMPARE(client.Run({"/INFO"}).tags.codConf, 1);
    const QString code = server.LastCode();
    const QString wrong = code == "000000" ? "000001" : "000000";
    for (int i = 0; i < 2; ++i)
        QCOMPARE(client.Run({"/CHECKCOD " + wrong, "/INFO"}).messages, QStringList{"Codul de verificare este gresit!"});
    // Out of tries: even the right code no longer counts, and no mail goes out for it.
    Answer r = client.Run({"/CHECKCOD " + code, "/INFO"});
    QCOMPARE(r.tags.codConf, 1);
    QCOMPARE(r.messages, QStringList{"Codul a fost gresit de prea multe ori. Conectati-va din nou la cont si va "
                                     "trimitem un cod nou."});
    // The one mail is from the creation of the account. Neither the wrong tries nor the locked one
    // sent another.
    QCOMPARE(server.Mails().size(), 1);
    // A login without a code sends a new one.
    r = client.Run({"/INFO"});
    QCOMPARE(r.messages, QStringList{"Am trimis un cod de confirmare nou la adresa g@firma.ro."});
    QCOMPARE(server.Mails().size(), 2);
    r = client.Run({"/CHECKCOD " + server.LastCode(), "/INFO"});
    QCOMPARE(r.tags.codConf, 0);
}

void TestBackupServer::twoServersOneDatabase() {
    if (!gPostgres)
        QSKIP("several servers share a PostgreSQL database (the run with SC_BACKUP_DB=postgresql)");
    ServerProcess first;
    QVERIFY2(first.Start(), qPrintable(first.Error()));
    // The second server is given the first so that both work on the same data; an account
    // confirmed on one can then log in on the other.
    ServerProcess second({}, &first);
    QVERIFY2(second.Start(), qPrintable(second.Error()));
    Client owner(first, "hristu@firma.ro", "PAROLA H");
    CreateConfirmed(first, owner);

    // Eight companion tools at once, half on each server, each sending its own archive.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> tools;
    QStringList archives;
    for (int i = 0; i < 8; ++i) {
        // Even numbers go to the first server and odd ones to the second, four tools each.
        const ServerProcess& server = i % 2 ? second : first;
        const QString data = dir.filePath(QString::number(i));
        QDir().mkpath(data);
        DataFolder(data)
            .Set("SocDenum", "PRIMARIA")
            .RemoteService("127.0.0.1:" + QByteArray::number(server.HttpPort()), server.Port(), server.CaFile())
            .Write();
        // Size and last argument differ for each tool, so copies swapped or mixed between the two
        // servers would show up in the byte comparison at the end.
        archives << MakeArchive(dir.path(), QStringLiteral("a%1.scf").arg(i), 200000 + i, 100 + i);
        auto tool = std::make_unique<QProcess>();
        tool->start(witness::ToolPath(),
                    {"remote", "send", data, archives.last(), "--note", QStringLiteral("copia %1").arg(i), "--email",
                     "hristu@firma.ro", "--password-stdin"});
        tool->write("PAROLA H\n");
        tool->closeWriteChannel();
        tools.push_back(std::move(tool));
    }
    // Waiting begins only after all eight have been started; waiting inside the first loop would
    // send the copies one after another.
    for (auto& tool : tools) {
        QVERIFY(tool->waitForFinished(120000));
        QVERIFY2(tool->exitCode() == 0, tool->readAllStandardError().constData());
    }

    // Every copy stored once under its own id, and each fetched back whole from either server.
    const QStringList ids = ListIds(owner);
    QCOMPARE(ids.size(), 8);
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 8);
    Client other(second, "hristu@firma.ro", "PAROLA H");
    const Answer list = other.Run({"/GET_STOC"});
    QStringList notes;
    for (const remote::StocRow& row : remote::ReadStocList(list.tags.written.value(0)))
        notes << row.obs;
    // The order in which the copies arrive is not fixed, so the notes are sorted before they are
    // compared.
    notes.sort();
    QCOMPARE(notes,
             (QStringList{"copia 0", "copia 1", "copia 2", "copia 3", "copia 4", "copia 5", "copia 6", "copia 7"}));
    for (const remote::StocRow& row : remote::ReadStocList(list.tags.written.value(0))) {
        const Answer got = other.Run({"/GET_FILE " + row.id});
        // The note tells which archive to expect, whatever the list order: "copia 5" without its
        // first 6 characters is 5, so the file must equal archives.at(5).
        QCOMPARE(ReadBytes(other.Temp(row.id)), ReadBytes(archives.at(row.obs.mid(6).toInt())));
    }
}

// One GET; the status code and the body.
QPair<int, QByteArray> Get(const QUrl& url, const QString& caFile = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!caFile.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the default certificate authorities with the one in the given file, so the
        // HTTPS request succeeds only if the server's certificate was issued by it.
        tls.setCaCertificates(QSslCertificate::fromPath(caFile));
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // The finished signal also comes after a failed connection. There is no status attribute then,
    // and toInt gives 0, which matches none of the expected codes.
    const QPair<int, QByteArray> result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                        reply->readAll()};
    delete reply;
    return result;
}

void TestBackupServer::addressFile() {
    const quint16 httpsPort = [] {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. The probe closes when the lambda returns, which
        // leaves the port for the server to bind.
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    ServerProcess server;
    // HTTPS too, added next to the fixture's HTTP port in its [server] section.
    QByteArray config = ReadBytes(server.ConfigFile());
    // A line "http_port=8080" becomes "https_port=N" followed by "http_port=8080", so the new key
    // lands in the same section. The file must be changed before Start for the server to read it.
    config.replace("http_port=", "https_port=" + QByteArray::number(httpsPort) + "\nhttp_port=");
    WriteBytes(server.ConfigFile(), config);
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    const QString http = QStringLiteral("http://127.0.0.1:%1").arg(server.HttpPort());
    const QString https = QStringLiteral("https://127.0.0.1:%1").arg(httpsPort);
    QCOMPARE(Get(http + "/demo/BackUpS/adr.txt"), (QPair<int, QByteArray>{200, "127.0.0.1\r\n"}));
    QCOMPARE(Get(https + "/demo/BackUpS/adr.txt", server.CaFile()), (QPair<int, QByteArray>{200, "127.0.0.1\r\n"}));
    QCOMPARE(Get(http + "/demo/BackUpS/../../etc/passwd").first, 404);
    QCOMPARE(Get(http + "/").first, 404);
}

void TestBackupServer::toolCommands() {
    ServerProcess server;
    QVERIFY2(server.Start(), qPrintable(server.Error()));
    Client client(server, "tudor@firma.ro", "PAROLA T");
    CreateConfirmed(server, client);
    QTemporaryDir data;
    DataFolder(data.path())
        .Set("SocDenum", "PRIMARIA")
        .RemoteService("127.0.0.1:" + QByteArray::number(server.HttpPort()), server.Port(), server.CaFile())
        .Write();
    const QString archive = MakeArchive(data.path(), "copie.scf", 4000, 7);
    const auto tool = [&](const QStringList& args) {
        QProcess p;
        p.start(witness::ToolPath(),
                QStringList{"remote"} + args + QStringList{"--email", "tudor@firma.ro", "--password-stdin"});
        // The account was created with "PAROLA T", yet the lower-case form is let in, so the case
        // of a password typed into the tool does not matter.
        p.write("parola t\n");
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return QPair<int, QByteArray>{p.exitCode(), p.readAllStandardOutput() + p.readAllStandardError()};
    };
    auto r = tool({"send", data.path(), archive, "--note", "din unealta"});
    QCOMPARE(r, (QPair<int, QByteArray>{0, "Mesaj de la Server: Copia a fost salvata pe server.\ntrimis\n"}));
    r = tool({"list", data.path()});
    QCOMPARE(r.first, 0);
    // A list line has four fields separated by tabs. The first is the id that the get and delete
    // commands below use, the last is the note.
    const QList<QByteArray> fields = r.second.trimmed().split('\t');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[3], QByteArray("din unealta"));
    r = tool({"get", data.path(), fields[0], data.filePath("inapoi.scf")});
    QCOMPARE(r.first, 0);
    QCOMPARE(ReadBytes(data.filePath("inapoi.scf")), ReadBytes(archive));
    r = tool({"delete", data.path(), fields[0]});
    QCOMPARE(r.first, 0);
    QCOMPARE(tool({"list", data.path()}), (QPair<int, QByteArray>{0, ""}));
    // A wrong password.
    QProcess p;
    // Started directly because the lambda above always sends the right password.
    p.start(witness::ToolPath(), {"remote", "list", data.path(), "--email", "tudor@firma.ro", "--password-stdin"});
    p.write("alta\n");
    p.closeWriteChannel();
    p.waitForFinished(60000);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("Parola este incorecta!"));
}

void TestBackupServer::checkConfig() {
    // This server is never started; it only supplies a valid configuration file to check and then
    // to spoil.
    ServerProcess server;
    QProcess check;
    check.start(ServerProcess::Executable(), {"--check-config", server.ConfigFile()});
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);
    QCOMPARE(check.readAllStandardOutput(), QByteArray("Configuratia este corecta.\n"));

    QByteArray broken = ReadBytes(server.ConfigFile());
    // Replaces every "port=", also the one inside "http_port=". "port=5000" becomes "port=70000"
    // and "x=5000" on a line of its own, so the old value moves to another key and the new one is
    // above 65535.
    broken.replace("port=", "port=70000\nx=");
    broken.replace("mode=outbox", "mode=porumbel");
    WriteBytes(server.ConfigFile(), broken);
    check.start(ServerProcess::Executable(), {"--check-config", server.ConfigFile()});
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 1);
    const QByteArray err = check.readAllStandardError();
    // Both mistakes must appear in one run, so the check may not stop at the first one it finds.
    QVERIFY2(err.contains("server/port: trebuie un numar intre 0 si 65535"), err.constData());
    QVERIFY2(err.contains("mail/mode: trebuie smtp sau outbox, nu porumbel"), err.constData());
}

QTEST_GUILESS_MAIN(TestBackupServer)
#include "test_backup_server.moc"

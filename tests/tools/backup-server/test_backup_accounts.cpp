// The backup service's rules for accounts, logins, codes, mail and quotas, answered in process
// with a clock the test moves: failed logins per account and client address, the bounds on mail
// and new accounts (read back from the outbox), the confirmation code's expiry and lock, a
// password asked for by mail, the digest comparison, and copies stored at once past a quota on
// SQLite and on a PostgreSQL server the test starts.
#include "tests/tools/backup-server/Postgres.h"

#include "tests/support/Files.h"

#include "tools/backup-server/Clock.h"
#include "tools/backup-server/Mail.h"
#include "tools/backup-server/Secrets.h"
#include "tools/backup-server/Service.h"
#include "tools/backup-server/Store.h"

#include <QDir>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using files::ReadBytes;
using files::WriteBytes;

using namespace backupserver;

namespace {

class ManualClock : public Clock {
public:
    qint64 NowMs() const override { return m_now; }
    void Advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now = QDateTime(QDate(2027, 1, 4), QTime(9, 0)).toMSecsSinceEpoch();
};

constexpr qint64 kMinute = 60000;

// One service over a fresh SQLite database and an outbox, answering requests as the connection
// code hands them over: user name, room, client address and the request file.
struct Harness {
    QTemporaryDir dir;
    ServerConfig config;
    ManualClock clock;
    std::unique_ptr<Store> store;
    std::unique_ptr<Mailer> mailer;
    std::unique_ptr<Service> service;
    QSet<QString> seenMails;
    int requests = 0;

    explicit Harness(const std::function<void(ServerConfig&)>& adjust = {}) {
        config.storage = dir.path();
        config.database.path = dir.filePath("db.sqlite");
        config.mail.mode = "outbox";
        config.mail.outboxFolder = dir.filePath("outbox");
        config.mail.from = "copii@scriptorelia.test";
        if (adjust)
            adjust(config);
        store = std::make_unique<Store>(config.database);
        mailer = std::make_unique<Mailer>(config.mail);
        service = std::make_unique<Service>(config, *store, *mailer, &clock);
    }

    Response Ask(const QString& email, const QString& password, const QString& peer, const QStringList& commands) {
        const QString path = dir.filePath(QStringLiteral("request%1").arg(++requests));
        WriteBytes(path, (commands.join("\r\n") + "\r\n/END\r\n").toLatin1());
        return service->Answer("053" + email, password.leftJustified(40) + "PRIMARIA TEST", peer, path);
    }
    // The messages that reached the outbox since the last call.
    QStringList NewMails() {
        QStringList fresh;
        for (const QFileInfo& info : QDir(config.mail.outboxFolder).entryInfoList({"*.eml"}, QDir::Files))
            if (!seenMails.contains(info.fileName())) {
                seenMails.insert(info.fileName());
                fresh << QString::fromUtf8(ReadBytes(info.filePath()));
            }
        return fresh;
    }
    // The one new message's code or password.
    QString Mailed(const QString& pattern) {
        const QStringList fresh = NewMails();
        if (fresh.size() != 1)
            return QStringLiteral("<%1 new mails>").arg(fresh.size());
        return QRegularExpression(pattern).match(fresh.first()).captured(1);
    }
    QString Code() { return Mailed("este: (\\d{6})"); }
    QString Password() { return Mailed("este: ([A-Z0-9]+)"); }
    // A confirmed account, its code read from the outbox.
    void Confirmed(const QString& email, const QString& password, const QString& peer) {
        QCOMPARE(Ask(email, password, peer, {"/INFO"}).outcome, QString("account-created"));
        const Response r = Ask(email, password, peer, {"/CHECKCOD " + Code(), "/INFO"});
        QCOMPARE(r.outcome, QString("confirmed"));
    }
};

bool Refused(const Response& r) {
    return r.lines.contains("/PASS NO");
}

QString Messages(const Response& r) {
    QStringList out;
    for (const QString& line : r.lines)
        if (line.startsWith("/MSG_DLG "))
            out << line.mid(9);
    return out.join('|');
}

} // namespace

class TestBackupAccounts : public QObject {
    Q_OBJECT
private slots:
    void loginDelayPerAccountAndAddress();
    void clientAddressCapSparesKnownAccounts();
    void mailBoundsPerRecipientAndClient();
    void accountCreationBoundPerClient();
    void addressWithControlCharactersRefused_data();
    void addressWithControlCharactersRefused();
    void codeExpiresAndLocks();
    void mailedPasswordKeepsTheOldOne();
    void digestComparesEveryByte_data();
    void digestComparesEveryByte();
    void quotaCountsTheNewCopy();
    void quotaHoldsUnderConcurrentStores_data();
    void quotaHoldsUnderConcurrentStores();
};

void TestBackupAccounts::loginDelayPerAccountAndAddress() {
    Harness h([](ServerConfig& c) {
        c.loginDelayMs = 1000;
        c.loginDelayMaxMs = 300000;
    });
    h.Confirmed("ana@firma.ro", "PAROLA", "127.0.0.1");

    // Three failures in a row from one address: 1 s, 2 s, then 4 s before the next try counts.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(h.Ask("ana@firma.ro", "GRESITA", "127.0.0.1", {"/INFO"}).outcome, QString("wrong-password"));
        h.clock.Advance(1000 << i);
    }
    h.clock.Advance(-1); // 1 ms before the 4 s after the third failure
    Response r = h.Ask("ana@firma.ro", "PAROLA", "127.0.0.1", {"/INFO"});
    QCOMPARE(r.outcome, QString("throttled"));
    // Told to wait, in whole minutes, before the refusal the program stops reading at.
    QCOMPARE(r.lines, (QStringList{"/WAIT 1", "/PASS NO"}));

    // The owner from another address is not held up by these failures.
    r = h.Ask("ana@firma.ro", "PAROLA", "127.0.0.2", {"/INFO"});
    QCOMPARE(r.outcome, QString("ok"));
    QVERIFY(r.lines.contains("/PASS OK"));

    // The delay over, the right password counts, and the counter starts again: one more failure
    // costs 1 s only.
    h.clock.Advance(1);
    QVERIFY(!Refused(h.Ask("ana@firma.ro", "PAROLA", "127.0.0.1", {"/INFO"})));
    QVERIFY(Refused(h.Ask("ana@firma.ro", "GRESITA", "127.0.0.1", {"/INFO"})));
    h.clock.Advance(999);
    QCOMPARE(h.Ask("ana@firma.ro", "PAROLA", "127.0.0.1", {"/INFO"}).outcome, QString("throttled"));
    h.clock.Advance(1);
    QCOMPARE(h.Ask("ana@firma.ro", "PAROLA", "127.0.0.1", {"/INFO"}).outcome, QString("ok"));

    // The delay stops growing at its most, and says so in minutes.
    for (int i = 0; i < 12; ++i) {
        h.Ask("ana@firma.ro", "GRESITA", "127.0.0.1", {"/INFO"});
        h.clock.Advance(300000);
    }
    h.clock.Advance(-300000);
    r = h.Ask("ana@firma.ro", "PAROLA", "127.0.0.1", {"/INFO"});
    QCOMPARE(r.lines, (QStringList{"/WAIT 5", "/PASS NO"}));
    h.clock.Advance(300000);
    QCOMPARE(h.Ask("ana@firma.ro", "PAROLA", "127.0.0.1", {"/INFO"}).outcome, QString("ok"));
}

void TestBackupAccounts::clientAddressCapSparesKnownAccounts() {
    Harness h([](ServerConfig& c) {
        c.clientFailures = 3;
        c.loginDelayMs = 0;
        c.accountsPerClient = 10;
    });
    const QString office = "127.0.0.9";
    h.Confirmed("sef@primarie.ro", "PAROLA SEF", office);
    h.Confirmed("nou@primarie.ro", "PAROLA NOU", "127.0.0.50"); // never used from the office yet
    h.Confirmed("a@primarie.ro", "PAROLA A", "127.0.0.51");
    h.Confirmed("b@primarie.ro", "PAROLA B", "127.0.0.52");

    // A stranger in the office tries one password on three accounts.
    for (const char* victim : {"a@primarie.ro", "b@primarie.ro", "sef@primarie.ro"})
        h.Ask(victim, "GHICIT", office, {"/INFO"});
    QVERIFY(Refused(h.Ask("sef@primarie.ro", "GHICIT", office, {"/INFO"})));

    // The accounts that logged in from the office go on logging in from it.
    Response r = h.Ask("sef@primarie.ro", "PAROLA SEF", office, {"/INFO"});
    QCOMPARE(r.outcome, QString("ok"));
    // Others are refused from there, without their password being tried, until the window ends.
    r = h.Ask("nou@primarie.ro", "PAROLA NOU", office, {"/INFO"});
    QCOMPARE(r.outcome, QString("throttled"));
    QCOMPARE(r.lines, (QStringList{"/WAIT 60", "/PASS NO"}));
    h.clock.Advance(60 * kMinute);
    QCOMPARE(h.Ask("nou@primarie.ro", "PAROLA NOU", office, {"/INFO"}).outcome, QString("ok"));
}

void TestBackupAccounts::mailBoundsPerRecipientAndClient() {
    Harness h([](ServerConfig& c) {
        c.mailsPerRecipient = 3;
        c.mailsPerClient = 5;
        c.accountsPerClient = 20;
    });
    h.Confirmed("tinta@firma.ro", "PAROLA", "127.0.0.1"); // mail 1 to this address
    h.NewMails();
    // Anyone may ask for a new password, once a minute: two more mails reach the address, and
    // then nothing more within the hour, from any client.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(h.Ask("tinta@firma.ro", "X", QStringLiteral("127.0.1.%1").arg(i), {"/EMAIL_PASS"}).outcome,
                 QString("password-mailed"));
        h.clock.Advance(kMinute);
    }
    Response r = h.Ask("tinta@firma.ro", "X", "127.0.1.9", {"/EMAIL_PASS"});
    QCOMPARE(r.outcome, QString("mail-throttled"));
    QVERIFY2(Messages(r).startsWith("Am trimis prea multe mesaje. Incercati din nou peste "), qPrintable(Messages(r)));
    QCOMPARE(h.NewMails().size(), 2);
    h.clock.Advance(60 * kMinute);
    QCOMPARE(h.Ask("tinta@firma.ro", "X", "127.0.1.9", {"/EMAIL_PASS"}).outcome, QString("password-mailed"));
    QCOMPARE(h.NewMails().size(), 1);

    // One client asking for mail to many addresses: five mails, then none.
    h.clock.Advance(60 * kMinute);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(h.Ask(QStringLiteral("cont%1@firma.ro").arg(i), "P", QStringLiteral("127.0.2.%1").arg(i), {"/INFO"})
                     .outcome,
                 QString("account-created"));
    h.NewMails();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(h.Ask(QStringLiteral("cont%1@firma.ro").arg(i), "X", "127.0.3.1", {"/EMAIL_PASS"}).outcome,
                 QString("password-mailed"));
    QCOMPARE(h.Ask("tinta@firma.ro", "X", "127.0.3.1", {"/EMAIL_PASS"}).outcome, QString("mail-throttled"));
    QCOMPARE(h.NewMails().size(), 5);
}

void TestBackupAccounts::accountCreationBoundPerClient() {
    Harness h([](ServerConfig& c) { c.accountsPerClient = 3; });
    for (int i = 0; i < 3; ++i)
        QCOMPARE(h.Ask(QStringLiteral("n%1@firma.ro").arg(i), "P", "127.0.0.7", {"/INFO"}).outcome,
                 QString("account-created"));
    const Response r = h.Ask("n3@firma.ro", "P", "127.0.0.7", {"/INFO"});
    QCOMPARE(r.outcome, QString("accounts-throttled"));
    QCOMPARE(Messages(r), QString("Prea multe conturi noi de la aceasta adresa. Incercati din nou peste 60 minute."));
    QVERIFY(!h.store->FindAccount("n3@firma.ro"));
    QCOMPARE(h.NewMails().size(), 3);
    // The same host under another IPv4 form, or another address of one IPv6 network, counts as one client.
    QCOMPARE(h.Ask("n3@firma.ro", "P", "::ffff:127.0.0.7", {"/INFO"}).outcome, QString("accounts-throttled"));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(h.Ask(QStringLiteral("v6n%1@firma.ro").arg(i), "P", QStringLiteral("2001:db8::%1").arg(i), {"/INFO"})
                     .outcome,
                 QString("account-created"));
    QCOMPARE(h.Ask("v6n4@firma.ro", "P", "2001:db8::ffff:4", {"/INFO"}).outcome, QString("accounts-throttled"));
    QCOMPARE(h.Ask("v6n4@firma.ro", "P", "2001:db8:0:1::4", {"/INFO"}).outcome, QString("account-created"));
    h.NewMails();
    // Another client address, or the same one an hour later, may make accounts again.
    QCOMPARE(h.Ask("n3@firma.ro", "P", "127.0.0.8", {"/INFO"}).outcome, QString("account-created"));
    h.clock.Advance(60 * kMinute);
    QCOMPARE(h.Ask("n4@firma.ro", "P", "127.0.0.7", {"/INFO"}).outcome, QString("account-created"));
}

void TestBackupAccounts::addressWithControlCharactersRefused_data() {
    QTest::addColumn<QString>("email");
    QTest::newRow("CR LF and a header") << QString("maria@primaria.ro\r\nSubject:Factura");
    QTest::newRow("LF alone") << QString("maria@primaria.ro\nX:y");
    QTest::newRow("NUL") << QString("maria@primaria.ro") + QChar(0) + "x";
    QTest::newRow("tab") << QString("maria\t@primaria.ro");
    QTest::newRow("DEL") << QString("maria\x7f@primaria.ro");
}

// An account name is the mail's recipient: nothing of it may become a line of the message.
void TestBackupAccounts::addressWithControlCharactersRefused() {
    QFETCH(QString, email);
    Harness h;
    QCOMPARE(h.Ask(email, "P", "127.0.0.7", {"/INFO"}).outcome, QString("bad-email"));
    QVERIFY(!h.store->FindAccount(email));
    QCOMPARE(h.NewMails().size(), 0);
}

void TestBackupAccounts::codeExpiresAndLocks() {
    Harness h([](ServerConfig& c) {
        c.codeMinutes = 30;
        c.codeTries = 3;
    });
    QCOMPARE(h.Ask("cod@firma.ro", "P", "127.0.0.1", {"/INFO"}).outcome, QString("account-created"));
    QString code = h.Code();
    const auto wrongFor = [](const QString& c) { return c == "000000" ? QString("000001") : QString("000000"); };

    // Wrong tries count for the account whatever the client address; the third is the last.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(h.Ask("cod@firma.ro", "P", QStringLiteral("127.0.0.%1").arg(i + 1), {"/CHECKCOD " + wrongFor(code)})
                     .outcome,
                 QString("wrong-code"));
    // Locked: even the right code is not looked at, and no mail goes out for a try.
    Response r = h.Ask("cod@firma.ro", "P", "127.0.0.5", {"/CHECKCOD " + code, "/INFO"});
    QCOMPARE(r.outcome, QString("code-locked"));
    QVERIFY(r.lines.contains("/CODCONF NO"));
    r = h.Ask("cod@firma.ro", "P", "127.0.0.5", {"/CHECKCOD " + code, "/INFO"});
    QCOMPARE(r.outcome, QString("code-locked"));
    QCOMPARE(h.NewMails().size(), 0);

    // The owner logs in again: a new code, good for 30 minutes.
    r = h.Ask("cod@firma.ro", "P", "127.0.0.1", {"/INFO"});
    QCOMPARE(r.outcome, QString("code-renewed"));
    code = h.Code();
    QCOMPARE(code.size(), 6);
    h.clock.Advance(30 * kMinute);
    r = h.Ask("cod@firma.ro", "P", "127.0.0.1", {"/CHECKCOD " + code, "/INFO"});
    QCOMPARE(r.outcome, QString("code-expired"));
    QVERIFY(r.lines.contains("/CODCONF NO"));
    QCOMPARE(h.NewMails().size(), 0);
    QCOMPARE(h.Ask("cod@firma.ro", "P", "127.0.0.1", {"/INFO"}).outcome, QString("code-renewed"));
    code = h.Code();
    h.clock.Advance(30 * kMinute - 1);
    r = h.Ask("cod@firma.ro", "P", "127.0.0.1", {"/CHECKCOD " + code, "/INFO"});
    QCOMPARE(r.outcome, QString("confirmed"));
    QVERIFY(r.lines.contains("/CODCONF OK"));
}

void TestBackupAccounts::mailedPasswordKeepsTheOldOne() {
    Harness h;
    h.Confirmed("ion@firma.ro", "VECHE", "127.0.0.1");
    h.NewMails();
    // A stranger asks for a new password: the owner's own keeps working meanwhile.
    QCOMPARE(h.Ask("ion@firma.ro", "ORICE", "127.0.0.66", {"/EMAIL_PASS"}).outcome, QString("password-mailed"));
    const QString mailed = h.Password();
    QCOMPARE(mailed.size(), 12);
    QCOMPARE(h.Ask("ion@firma.ro", "VECHE", "127.0.0.1", {"/INFO"}).outcome, QString("ok"));
    QCOMPARE(h.Ask("ion@firma.ro", "VECHE", "127.0.0.1", {"/INFO"}).outcome, QString("ok"));
    // Once the new one is used, it is the password.
    QCOMPARE(h.Ask("ion@firma.ro", mailed, "127.0.0.1", {"/INFO"}).outcome, QString("ok"));
    h.clock.Advance(kMinute);
    QCOMPARE(h.Ask("ion@firma.ro", "VECHE", "127.0.0.2", {"/INFO"}).outcome, QString("wrong-password"));
    QCOMPARE(h.Ask("ion@firma.ro", mailed, "127.0.0.3", {"/INFO"}).outcome, QString("ok"));
}

void TestBackupAccounts::digestComparesEveryByte_data() {
    QTest::addColumn<int>("byte");
    for (int b : {0, 1, 16, 31})
        QTest::newRow(qPrintable(QStringLiteral("byte %1").arg(b))) << b;
}

void TestBackupAccounts::digestComparesEveryByte() {
    QFETCH(int, byte);
    const QString digest = MakeDigest("PAROLA BUNA");
    QVERIFY(MatchesDigest("PAROLA BUNA", digest));
    QVERIFY(!MatchesDigest("PAROLA BUNb", digest));
    QVERIFY(!MatchesDigest("", digest));
    // The stored hash with one byte changed no longer matches the right password.
    QStringList parts = digest.split('$');
    QByteArray hash = QByteArray::fromBase64(parts[5].toLatin1());
    QCOMPARE(hash.size(), 32);
    hash[byte] = char(hash[byte] ^ 0x01);
    parts[5] = QString::fromLatin1(hash.toBase64());
    QVERIFY(!MatchesDigest("PAROLA BUNA", parts.join('$')));
}

void TestBackupAccounts::quotaCountsTheNewCopy() {
    Harness h;
    h.Confirmed("q@firma.ro", "P", "127.0.0.1");
    const qint64 account = h.store->FindAccount("q@firma.ro")->id;
    Store::Quota over = Store::Quota::Within;
    QVERIFY(h.store->BeginCopy(account, 1, "a", 400, 10, 1000, &over) > 0);
    QVERIFY(h.store->BeginCopy(account, 1, "b", 400, 10, 1000, &over) > 0);
    // 800 stored: 300 more would pass the 1000 bytes, 200 more just fit.
    QCOMPARE(h.store->BeginCopy(account, 1, "c", 300, 10, 1000, &over), qint64(0));
    QCOMPARE(over, Store::Quota::Bytes);
    QVERIFY(h.store->BeginCopy(account, 1, "c", 200, 10, 1000, &over) > 0);
    QCOMPARE(over, Store::Quota::Within);
    QCOMPARE(h.store->BeginCopy(account, 1, "d", 0, 3, 1000, &over), qint64(0));
    QCOMPARE(over, Store::Quota::Copies);
}

void TestBackupAccounts::quotaHoldsUnderConcurrentStores_data() {
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

// Eight connections store a copy of one account at the same moment, with room for three.
void TestBackupAccounts::quotaHoldsUnderConcurrentStores() {
    QFETCH(bool, postgres);
    QTemporaryDir dir;
    DatabaseSettings settings;
    std::unique_ptr<Postgres> server;
    if (postgres) {
        server = std::make_unique<Postgres>();
        QVERIFY2(server->Start(), qPrintable(server->Error()));
        QVERIFY2(server->CreateDatabase("quota"), qPrintable(server->Error()));
        settings.driver = "postgresql";
        settings.host = "127.0.0.1";
        settings.port = server->Port();
        settings.name = "quota";
        settings.user = "postgres";
    } else {
        settings.path = dir.filePath("db.sqlite");
    }
    qint64 account = 0;
    {
        Store store(settings);
        Account a;
        a.email = "q@firma.ro";
        a.passwordDigest = "x";
        a.created = QDate(2027, 1, 4);
        QVERIFY(store.CreateAccount(a));
        account = store.FindAccount(a.email)->id;
    }
    constexpr int kStores = 8;
    QSemaphore ready, go;
    std::atomic<int> stored{0}, refused{0}, failed{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < kStores; ++i) {
        threads.push_back(std::unique_ptr<QThread>(QThread::create([&, i] {
            try {
                Store store(settings);
                ready.release();
                go.acquire();
                Store::Quota over = Store::Quota::Within;
                if (store.BeginCopy(account, 1, QStringLiteral("copia %1").arg(i), 100, 3, 1 << 20, &over) > 0)
                    ++stored;
                else if (over == Store::Quota::Copies)
                    ++refused;
            } catch (const std::exception& e) {
                qWarning("%s", e.what());
                ++failed;
                ready.release();
            }
        })));
        threads.back()->start();
    }
    ready.acquire(kStores);
    go.release(kStores);
    for (auto& t : threads)
        QVERIFY(t->wait(60000));
    QCOMPARE(failed.load(), 0);
    QCOMPARE(stored.load(), 3);
    QCOMPARE(refused.load(), 5);
}

QTEST_GUILESS_MAIN(TestBackupAccounts)
#include "test_backup_accounts.moc"

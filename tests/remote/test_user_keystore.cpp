// The key of the remembered remote password in the user's credential store: a Secret Service
// (gnome-keyring) runs in a session bus of the test's own, and separate processes of this binary
// ("probe" mode) remember and read back, as two runs of the program by the same user would.
#include "store/AdminSettings.h"
#include "core/Desktop.h"
#include "core/Settings.h"
#include "remote/NetU.h"
#include "remote/PassProtect.h"
#include "remote/RemoteCodes.h"
#include "tests/backup/saverestore/Fixture.h"
#include "tests/remote/NetWindowDriving.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLibrary>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

using controls::Find;

using namespace remote;

namespace {

const QString kEmail = QStringLiteral("ion.pop@firma.ro");

// probe protect PASSWORD      -> prints the protected form
// probe read STORED           -> prints the remembered password
// probe window STORED         -> opens the remote backup window over remembered details and prints
//                                the e-mail box, the password box and the count of messages shown
int Probe(const QStringList& args) {
    auto print = [](const QString& text) {
        std::fputs(text.toUtf8().constData(), stdout);
        std::fflush(stdout);
    };
    if (args.size() != 2)
        return 2;
    const QString& what = args.at(0);
    if (what == QLatin1String("protect")) {
        UserKeyStore keys;
        const QString stored = ProtectPassword(args.at(1), keys);
        print(stored);
        return stored.isEmpty() ? 1 : 0;
    }
    if (what == QLatin1String("read")) {
        UserKeyStore keys;
        print(RememberedPassword(args.at(1), keys));
        return 0;
    }
    if (what == QLatin1String("window")) {
        ProgramFolder pf;
        pf.FillData();
        ScriptedDesktop desktop;
        SilentProgress progress;
        AdminSettings inForce;
        SettingsFiles files(pf.folders.data, pf.folders.localData);
        files.WriteSetting("CONST", "MEMOPASS", "DA");
        files.WriteSetting("CONST", "EM", EncodeDigits(kEmail));
        files.WriteSetting("CONST", "PS", args.at(1));
        // No key store set: the window takes the user's own, as the program does.
        TNetF net(desktop, pf.folders, files, inForce, progress);
        QString email;
        QString pass;
        OpenWindow(desktop, net,
                   [&](TNetF* w) {
                       email = Find<QLineEdit>(w, "Email")->text();
                       pass = Find<QLineEdit>(w, "Pass")->text();
                   },
                   {});
        print(email + QLatin1Char('\n') + pass + QLatin1Char('\n') +
              QString::number(desktop.Messages().size() + desktop.Failures().size()));
        return 0;
    }
    return 2;
}

// A user's session of its own: a home folder with its configuration and data folders, a runtime
// folder and, unless there is none, a session bus; on request the Secret Service of gnome-keyring
// in it, with its login keyring made and unlocked by an empty password. The bus has no service
// activation, so nothing starts in it that the session did not start itself.
class Session : public QObject {
public:
    enum Kind { NoBus, BusOnly, SecretService };

    Session(const QString& root, Kind kind) : m_root(root), m_kind(kind) {}
    ~Session() {
        for (QProcess* p : {m_keyring.get(), m_bus.get()}) {
            if (!p)
                continue;
            p->terminate();
            if (!p->waitForFinished(30000))
                p->kill();
            p->waitForFinished();
        }
    }

    // "" once started, else why it could not be.
    QString Start() {
        for (const char* folder : {"home/.config", "home/.local/share", "home/.cache", "run"})
            QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(folder));
        QFile::setPermissions(m_root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                                 "GNOME_DESKTOP_SESSION_ID", "GNOME_KEYRING_CONTROL"})
            m_env.remove(QLatin1String(name));
        m_env.insert("HOME", m_root + "/home");
        m_env.insert("XDG_CONFIG_HOME", m_root + "/home/.config");
        m_env.insert("XDG_DATA_HOME", m_root + "/home/.local/share");
        m_env.insert("XDG_CACHE_HOME", m_root + "/home/.cache");
        m_env.insert("XDG_RUNTIME_DIR", m_root + "/run");
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        // No socket at this path: a session without a bus.
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_root + "/run/no-bus");
        if (m_kind == NoBus)
            return {};

        const QString config = m_root + "/bus.conf";
        WriteFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:path=" +
                              (m_root + "/run/bus").toUtf8() +
                              "</listen>\n"
                              "  <auth>EXTERNAL</auth>\n"
                              "  <policy context=\"default\">\n"
                              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                              "    <allow eavesdrop=\"true\"/>\n"
                              "    <allow own=\"*\"/>\n"
                              "  </policy>\n"
                              "</busconfig>\n");
        m_bus = std::make_unique<QProcess>();
        m_bus->setProcessEnvironment(m_env);
        m_bus->start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!m_bus->waitForStarted(30000))
            return QStringLiteral("dbus-daemon did not start");
        // The bus prints its address once it listens.
        while (!m_bus->canReadLine())
            if (!m_bus->waitForReadyRead(30000))
                return QStringLiteral("dbus-daemon gave no address: ") +
                       QString::fromUtf8(m_bus->readAllStandardError());
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(m_bus->readLine()).trimmed());
        if (m_kind == BusOnly)
            return {};

        // The daemon runs in the foreground, a child of the test that ends with the session.
        const QString keyrings = m_root + "/home/.local/share/keyrings";
        QDir().mkpath(keyrings);
        m_keyring = std::make_unique<QProcess>();
        m_keyring->setProcessEnvironment(m_env);
        m_keyring->start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!m_keyring->waitForStarted(30000))
            return QStringLiteral("gnome-keyring-daemon did not start");
        m_keyring->write("\n");
        m_keyring->closeWriteChannel();
        // Ready once it has written the login keyring made from the password and owns the Secret
        // Service's name on the bus; the keyring comes first, and a probe that ran before the name
        // is owned would find no service and fall back to the key file.
        QFileSystemWatcher watcher({keyrings});
        QEventLoop loop;
        QTimer guard; // only keeps a broken daemon from hanging the test
        guard.setSingleShot(true);
        connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
            if (QFile::exists(LoginKeyring()))
                loop.quit();
        });
        connect(m_keyring.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(60000);
        if (!QFile::exists(LoginKeyring()))
            loop.exec();
        if (!QFile::exists(LoginKeyring()))
            return QStringLiteral("gnome-keyring-daemon made no login keyring: ") +
                   QString::fromUtf8(m_keyring->readAllStandardError());
        return WaitForSecretService();
    }

    struct Run {
        int exitCode = -1;
        QString out;
    };
    // This binary in probe mode, inside the session.
    Run Probe(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QCoreApplication::applicationFilePath(), QStringList{"probe"} + args);
        Run r;
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        if (r.exitCode != 0)
            qWarning("probe %s: %s", qPrintable(args.join(' ')), p.readAllStandardError().constData());
        return r;
    }

    // Waits until the session bus names an owner of the Secret Service; "" then, else why not.
    QString WaitForSecretService() {
        const QString service = QStringLiteral("org.freedesktop.secrets");
        const QString connection = QStringLiteral("session-") + m_root;
        QString why;
        {
            QDBusConnection bus =
                QDBusConnection::connectToBus(m_env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), connection);
            if (!bus.isConnected()) {
                why = QStringLiteral("the test cannot reach its session bus: ") + bus.lastError().message();
            } else {
                QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForRegistration);
                QEventLoop loop;
                QTimer guard; // only keeps a broken daemon from hanging the test
                guard.setSingleShot(true);
                connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
                connect(m_keyring.get(), &QProcess::finished, &loop, &QEventLoop::quit);
                connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
                guard.start(60000);
                if (!bus.interface()->isServiceRegistered(service))
                    loop.exec();
                if (!bus.interface()->isServiceRegistered(service))
                    why = QStringLiteral("gnome-keyring-daemon never served on the bus: ") +
                          QString::fromUtf8(m_keyring->readAllStandardError());
            }
        }
        QDBusConnection::disconnectFromBus(connection);
        return why;
    }

    QString KeyFile() const { return m_root + "/home/.config/Scriptorelia/remote.key"; }
    QString LoginKeyring() const { return m_root + "/home/.local/share/keyrings/login.keyring"; }

private:
    QString m_root;
    Kind m_kind;
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_keyring;
};

} // namespace

// Skips (locally) or fails (under CI) when the session's Secret Service cannot be had.
#define SC_START_SESSION(session)                                                                                      \
    do {                                                                                                               \
        SC_REQUIRE_WITNESS(witness::HasProgram("dbus-daemon"), "dbus-daemon");                                         \
        SC_REQUIRE_WITNESS(witness::HasProgram("gnome-keyring-daemon"), "gnome-keyring");                              \
        SC_REQUIRE_WITNESS(QLibrary(QStringLiteral("secret-1"), 0).load(), "libsecret-1-0");                           \
        const QString why = (session).Start();                                                                         \
        if (!why.isEmpty()) {                                                                                          \
            const QString text = "no Secret Service in a session bus of the test's own: " + why;                       \
            if (witness::UnderCi())                                                                                    \
                QFAIL(qPrintable(text));                                                                               \
            QSKIP(qPrintable(text));                                                                                   \
        }                                                                                                              \
    } while (0)

class TestUserKeyStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void keyInTheCredentialStore();
    void anotherUsersValue();
    void withoutTheService_data();
    void withoutTheService();

private:
    QString Root(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir{QDir::tempPath() + "/keystore-XXXXXX"}; // short: a bus socket path is limited
};

void TestUserKeyStore::keyInTheCredentialStore() {
    Session session(Root("one"), Session::SecretService);
    SC_START_SESSION(session);
    const QByteArray keyringBefore = ReadFile(session.LoginKeyring());
    const QString password = QString::fromUtf8("PAROLA ŢARĂ 7");
    const Session::Run remembered = session.Probe({"protect", password});
    QCOMPARE(remembered.exitCode, 0);
    QVERIFY(remembered.out.startsWith(kProtectedPrefix));
    // The key went to the store, which keeps it on disk in the login keyring; no key file beside it.
    QVERIFY(!QFile::exists(session.KeyFile()));
    QVERIFY(ReadFile(session.LoginKeyring()) != keyringBefore);
    // A later run of the program by the same user reads it back from the store.
    const Session::Run later = session.Probe({"read", remembered.out});
    QCOMPARE(later.exitCode, 0);
    QCOMPARE(later.out, password);
    // And a second remembering keeps the same key: the first value still opens.
    QCOMPARE(session.Probe({"protect", "ALTA"}).exitCode, 0);
    QCOMPARE(session.Probe({"read", remembered.out}).out, password);
    QVERIFY(!QFile::exists(session.KeyFile()));
    QCOMPARE(session.Probe({"window", remembered.out}).out, kEmail + '\n' + password + "\n0");
}

void TestUserKeyStore::anotherUsersValue() {
    Session first(Root("first"), Session::SecretService);
    SC_START_SESSION(first);
    Session second(Root("second"), Session::SecretService);
    SC_START_SESSION(second);
    const QString theirs = first.Probe({"protect", "A LOR"}).out;
    QVERIFY(theirs.startsWith(kProtectedPrefix));
    // Before and after this user has a key of their own: an empty password box, no message.
    QCOMPARE(second.Probe({"window", theirs}).out, kEmail + "\n\n0");
    const QString mine = second.Probe({"protect", "A MEA"}).out;
    QVERIFY(mine.startsWith(kProtectedPrefix));
    QCOMPARE(second.Probe({"window", theirs}).out, kEmail + "\n\n0");
    QCOMPARE(second.Probe({"window", mine}).out, kEmail + "\nA MEA\n0");
    QVERIFY(!QFile::exists(second.KeyFile()));
}

void TestUserKeyStore::withoutTheService_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("no session bus") << int(Session::NoBus);
    QTest::newRow("a bus without a Secret Service") << int(Session::BusOnly);
}

void TestUserKeyStore::withoutTheService() {
    QFETCH(int, kind);
    Session session(Root(QString("without%1").arg(kind)), Session::Kind(kind));
    if (kind == Session::BusOnly)
        SC_REQUIRE_WITNESS(witness::HasProgram("dbus-daemon"), "dbus-daemon");
    const QString why = session.Start();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const Session::Run remembered = session.Probe({"protect", "FARA SERVICIU"});
    QCOMPARE(remembered.exitCode, 0);
    QVERIFY(remembered.out.startsWith(kProtectedPrefix));
    QCOMPARE(QFileInfo(session.KeyFile()).size(), 32);
    QCOMPARE(QFileInfo(session.KeyFile()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(session.Probe({"read", remembered.out}).out, QString("FARA SERVICIU"));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "probe") == 0)
        return Probe(app.arguments().mid(2));
    TestUserKeyStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_user_keystore.moc"

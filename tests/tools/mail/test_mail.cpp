// The backup service's mail: against a real SMTP relay on loopback (Python's aiosmtpd, with
// STARTTLS and AUTH), and into an outbox folder. Received messages are read back by Python's own
// e-mail parser.
#include "tools/backup-server/Mail.h"

#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using files::ReadBytes;
using files::WriteBytes;

namespace {

// One account serves both ends: RelayOptions hands these two values to the relay and Smtp signs in
// with them, so a row that wants a refusal changes one side only. The failure tests also search
// error texts for the same password.
const QString kUser = QStringLiteral("relay-user");
const QString kPassword = QStringLiteral("S3cret-pass!");
const QString kFrom = QStringLiteral("backup@service.test");
const QString kTo = QStringLiteral("client@example.test");

// Lines that DATA must stuff, a lone dot, letters outside ASCII, a line far longer than a
// quoted-printable line, trailing blanks and a line that ends in "=".
const QString kBody =
    QStringLiteral("Codul de confirmare este 482913.\n"
                   ".\n"
                   ".. doua puncte\n"
                   ".start\n"
                   "Parola noua: a=b.c \n"
                   "Stimate client, \u0103\u00ee\u0219\u021b\u00e2 \u0102\u00ce\u0218\u021a\u00c2\n") +
    QString(200, QLatin1Char('x')) + QStringLiteral("\nsfarsit=\n");

// Python's e-mail parser on one message: the headers and the decoded text as JSON.
const char* kReadMessage = R"(
import email, email.policy, email.utils, json, sys
raw = open(sys.argv[1], 'rb').read()
m = email.message_from_bytes(raw, policy=email.policy.default)
lines = raw.split(b'\r\n')
print(json.dumps({
    'from': str(m['From']), 'to': str(m['To']), 'subject': str(m['Subject']),
    'date': email.utils.parsedate_to_datetime(m['Date']).isoformat() if m['Date'] else '',
    'messageId': str(m['Message-ID'] or ''), 'mime': str(m['MIME-Version'] or ''),
    'type': m.get_content_type(), 'charset': m.get_content_charset() or '',
    'body': m.get_content().replace('\r\n', '\n'),
    'longestLine': max(len(l) for l in lines),
    'bareLf': raw.replace(b'\r\n', b'').count(b'\n'),
}))
)";

// Hands the file's path to the Python script and parses the JSON it prints. If the script fails
// and prints no JSON, the result is an empty object, so the callers' comparisons fail on missing
// fields instead of stopping here.
QJsonObject ReadMessage(const QString& path) {
    const witness::Result r = witness::RunPython(QString::fromLatin1(kReadMessage), {path});
    if (r.exitCode != 0)
        qWarning("message parser: %s", r.err.constData());
    return QJsonDocument::fromJson(r.out).object();
}

// Bare file names, sorted, not full paths. Hidden files are included so that a leftover temporary
// file whose name starts with a dot is counted too. A folder that does not exist gives an empty
// list.
QStringList FilesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

// One relay process for one test row; it ends when its standard input closes.
class Relay {
public:
    // The aiosmtpd relay, or with `script` another peer of this folder.
    bool Start(const QStringList& options, const QString& script = QStringLiteral("smtp_peer.py")) {
        // The scripts are found from the source tree, so SC_SOURCE_DIR must be set in the
        // environment; without it the path would begin at /tests and the start would fail.
        const QString path = qEnvironmentVariable("SC_SOURCE_DIR") + QStringLiteral("/tests/tools/mail/") + script;
        // The script's error output goes straight to the test's own, which leaves standard output
        // free for the one line that carries the port.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(witness::Python(), QStringList{path, QStringLiteral("--folder"), m_folder.path()} + options);
        if (!m_process.waitForStarted(10000))
            return false;
        // Waits for a whole line, since a first chunk could end in the middle of the number. The
        // 30 seconds apply to each wait. A script that exits early makes waitForReadyRead return
        // false, so a crash is reported as a failed start.
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000))
                return false;
        // toUInt gives 0 for text that is not a number, so a line other than a port ends in the
        // same failure as no port at all.
        m_port = static_cast<quint16>(m_process.readLine().trimmed().toUInt());
        return m_port != 0;
    }
    // The process must be over before the members go: they are destroyed in reverse order, so
    // m_folder would otherwise be removed while the relay might still write to it. Closing
    // standard input asks it to stop; after 10 seconds it is killed, and the second wait collects
    // it.
    ~Relay() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    quint16 Port() const { return m_port; }
    // The command lines a scripted relay read, once it has ended.
    QStringList Commands() {
        // Asking for the commands ends the relay: its input is closed and the file is read after
        // the process has finished, when it is complete. Call this after the last Send, because
        // the relay takes no connection afterwards.
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
        // The file holds one command to a line; skipping empty parts drops the empty piece after
        // the last line end, so last() is a real command. A missing file should show up as an
        // empty list, which tests that index into it must check first.
        return QString::fromUtf8(ReadBytes(m_folder.filePath(QStringLiteral("commands"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Usable before Start, because the temporary folder is made with the object. The scripted
    // tests rely on this to build the path they pass with --commands.
    QString Folder() const { return m_folder.path(); }
    QStringList Received() const { return FilesIn(m_folder.path(), QStringLiteral("*.eml")); }
    // The envelope lies beside the message under the same stem: for "a.eml" it reads "a.env". The
    // name is copied first because replace changes the string in place.
    QString Envelope(const QString& eml) const {
        return QString::fromUtf8(
            ReadBytes(m_folder.filePath(QString(eml).replace(QStringLiteral(".eml"), QStringLiteral(".env")))));
    }

private:
    // Declared before m_folder, so it is destroyed after it; the destructor's body therefore has
    // to end the process itself.
    QProcess m_process;
    QTemporaryDir m_folder;
    quint16 m_port = 0;
};

} // namespace

// Qt Test runs initTestCase first, then each test once for every row of the function with the same
// name and "_data". Tests with a relay make their own Relay and Mailer for each row, so no
// connection or received message carries over; the shared state is the certificates and m_ready,
// both set up once.
class TestMail : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void deliversThroughRelay_data();
    void deliversThroughRelay();
    void refusesUnsafeOrFailedRelay_data();
    void refusesUnsafeOrFailedRelay();
    void refusesMisbehavingRelay_data();
    void refusesMisbehavingRelay();
    void keepsPasswordOutOfErrors_data();
    void keepsPasswordOutOfErrors();
    void relayGoneAfterAcceptingIsSuccess();
    void outboxKeepsEveryMessageWhole();
    void outboxFolderThatCannotBeMade();
    void refusesBadAddresses_data();
    void refusesBadAddresses();

private:
    QString MakeCertificate(const QString& name, const QString& altName);
    // The relay's options: its certificate (STARTTLS) and its one account (AUTH), or neither.
    QStringList RelayOptions(bool secure) const;
    MailSettings Smtp(quint16 port) const;

    // Holds each certificate as name.pem and its key as name.key for the whole run; Smtp and
    // RelayOptions find them by these names.
    QTemporaryDir m_certs;
    // Stays false when a needed tool is absent. The relay tests check it before anything else,
    // because without the tools there are no certificates to start with.
    bool m_ready = false;
};

// Makes a self-signed certificate with a new elliptic-curve key and returns the certificate's
// path, or an empty string if openssl fails. Being self-signed, the certificate can serve as its
// own trust root, so no separate issuer is needed. The key is left without a passphrase so that
// the relay can load it unattended.
QString TestMail::MakeCertificate(const QString& name, const QString& altName) {
    const QString cert = m_certs.filePath(name + QStringLiteral(".pem"));
    const QString key = m_certs.filePath(name + QStringLiteral(".key"));
    const witness::Result r = witness::Run(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
         QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=") + altName});
    return r.exitCode == 0 ? cert : QString();
}

void TestMail::initTestCase() {
    // Both tools are needed together: aiosmtpd to run the relay and openssl to make its
    // certificate. Returning early is not a failure, and the outbox and address tests do not
    // depend on this flag.
    m_ready = witness::HasPythonModule(QStringLiteral("aiosmtpd")) && witness::HasProgram(QStringLiteral("openssl"));
    if (!m_ready)
        return;
    // The relay's own certificate (for 127.0.0.1), an unrelated one, and one for another name.
    QVERIFY(!MakeCertificate(QStringLiteral("relay"), QStringLiteral("IP:127.0.0.1")).isEmpty());
    // Carries the same address as the relay's own certificate, so a refusal when this one is the
    // trusted root comes from the issuer and not from the name.
    QVERIFY(!MakeCertificate(QStringLiteral("stranger"), QStringLiteral("IP:127.0.0.1")).isEmpty());
    QVERIFY(!MakeCertificate(QStringLiteral("elsewhere"), QStringLiteral("DNS:elsewhere.test")).isEmpty());
}

// The full working setup: encryption, sign-in and the relay's certificate as trust root. Tests
// start from it and switch off or spoil the part they examine, so a failure can be traced to that
// one change.
MailSettings TestMail::Smtp(quint16 port) const {
    MailSettings s;
    s.mode = QStringLiteral("smtp");
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.startTls = true;
    s.user = kUser;
    s.password = kPassword;
    s.from = kFrom;
    s.caFile = m_certs.filePath(QStringLiteral("relay.pem"));
    return s;
}

// Certificate and account go together here. A test that needs an account on a relay without TLS
// asks for the insecure list, which is empty, and adds the account itself.
QStringList TestMail::RelayOptions(bool secure) const {
    if (!secure)
        return {};
    return {QStringLiteral("--cert"),     m_certs.filePath(QStringLiteral("relay.pem")),
            QStringLiteral("--key"),      m_certs.filePath(QStringLiteral("relay.key")),
            QStringLiteral("--user"),     kUser,
            QStringLiteral("--password"), kPassword};
}

void TestMail::deliversThroughRelay_data() {
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QStringList>("relayOptions");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::newRow("AUTH PLAIN, subject and text in Romanian")
        << true << QStringList{}
        << QStringLiteral("Cod de confirmare \u0219i parol\u0103 nou\u0103 pentru contul "
                          "dumneavoastr\u0103 de salvare la distan\u021b\u0103 \u2014 \u0218\u021a")
        << kBody;
    // Plain ASCII travels as it is: only dot-stuffing protects its lines.
    QTest::newRow("AUTH LOGIN, ASCII subject and text")
        << true << QStringList{QStringLiteral("--exclude-mech"), QStringLiteral("PLAIN")}
        << QStringLiteral("Parola noua") << QStringLiteral(".\n..\n.start\nParola: 7.Ab=c\n\n.\nfara sfarsit de rand");
    // The subject already looks like a MIME encoded word. Sent unchanged, it would be decoded by
    // the reader and come back different, so the mailer has to encode it although it is plain
    // ASCII.
    QTest::newRow("local relay without TLS or AUTH, subject like an encoded word")
        << false << QStringList{} << QStringLiteral("Cod =?UTF-8?B?eA==?= nou") << kBody;
}

void TestMail::deliversThroughRelay() {
    SC_REQUIRE_WITNESS(m_ready, "python3-aiosmtpd, openssl");
    QFETCH(bool, secure);
    QFETCH(QStringList, relayOptions);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    Relay relay;
    QVERIFY(relay.Start(RelayOptions(secure) + relayOptions));

    MailSettings settings = Smtp(relay.Port());
    // A relay started without options offers neither STARTTLS nor AUTH, so the client must ask for
    // neither; with the defaults from Smtp the send would be refused.
    if (!secure) {
        settings.startTls = false;
        settings.user.clear();
        settings.password.clear();
    }
    Mailer mailer(settings);
    QString error;
    QVERIFY2(mailer.Send(kTo, subject, body, &error), qPrintable(error));

    // The relay's folder is new for this row, so exactly one file means that the message arrived
    // and was not delivered twice.
    const QStringList received = relay.Received();
    QCOMPARE(received.size(), 1);
    const QString envelope = relay.Envelope(received.first());
    // The line end is part of the text searched for, so a longer address that merely begins with
    // the right one does not match.
    QVERIFY2(envelope.contains(QStringLiteral("from=") + kFrom + QLatin1Char('\n')), qPrintable(envelope));
    QVERIFY(envelope.contains(QStringLiteral("to=") + kTo + QLatin1Char('\n')));
    QVERIFY(envelope.contains(secure ? QStringLiteral("tls=yes\n") : QStringLiteral("tls=no\n")));
    // On the local relay settings.user is empty by now, so the text looked for is "user=" followed
    // directly by the line end, which shows that nobody signed in.
    QVERIFY(envelope.contains(QStringLiteral("user=") + settings.user + QLatin1Char('\n')));

    const QJsonObject m = ReadMessage(QDir(relay.Folder()).filePath(received.first()));
    QCOMPARE(m.value(QStringLiteral("from")).toString(), kFrom);
    QCOMPARE(m.value(QStringLiteral("to")).toString(), kTo);
    QCOMPARE(m.value(QStringLiteral("subject")).toString(), subject);
    // A message's text ends with a line end on arrival. The ASCII row's body ends in "rand"
    // without one, so "rand\n" is expected; kBody already has its own and is compared unchanged.
    QCOMPARE(m.value(QStringLiteral("body")).toString(),
             body.endsWith(QLatin1Char('\n')) ? body : body + QLatin1Char('\n'));
    QCOMPARE(m.value(QStringLiteral("type")).toString(), QStringLiteral("text/plain"));
    QCOMPARE(m.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
    QCOMPARE(m.value(QStringLiteral("mime")).toString(), QStringLiteral("1.0"));
    QVERIFY(!m.value(QStringLiteral("date")).toString().isEmpty());
    QVERIFY(m.value(QStringLiteral("messageId")).toString().startsWith(QLatin1Char('<')));
    // 78 is the line length the mail format recommends, without CRLF. kBody has a run of 200
    // letters, so this holds only if the encoding breaks long lines and the subject header is
    // folded.
    QVERIFY(m.value(QStringLiteral("longestLine")).toInt() <= 78);
    // The script removes the CRLF pairs and counts the line feeds left over; a single one would
    // mean a line ended in LF alone.
    QCOMPARE(m.value(QStringLiteral("bareLf")).toInt(), 0);
}

void TestMail::refusesUnsafeOrFailedRelay_data() {
    QTest::addColumn<bool>("relayTls");
    QTest::addColumn<QString>("caFile"); // relative to the certificates; "-" for the system store
    QTest::addColumn<bool>("startTls");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("to");
    const QString relay = QStringLiteral("relay.pem");
    QTest::newRow("wrong password") << true << relay << true << QStringLiteral("wrong") << QStringLiteral("535") << kTo;
    QTest::newRow("relay without STARTTLS") << false << relay << true << kPassword << QStringLiteral("STARTTLS") << kTo;
    QTest::newRow("certificate of an unknown issuer")
        << true << QStringLiteral("stranger.pem") << true << kPassword
        << QStringLiteral("stabilita: certificatul este semnat de el insusi si nu este de incredere") << kTo;
    QTest::newRow("certificate not in the system store")
        << true << QStringLiteral("-") << true << kPassword
        << QStringLiteral("stabilita: certificatul este semnat de el insusi si nu este de incredere") << kTo;
    QTest::newRow("certificate for another name")
        << true << QStringLiteral("elsewhere.pem") << true << kPassword
        << QStringLiteral("stabilita: certificatul este semnat de el insusi si nu este de incredere") << kTo;
    QTest::newRow("password over a plain link")
        << false << relay << false << kPassword << QStringLiteral("legatura criptata") << kTo;
    QTest::newRow("recipient refused by the relay")
        << true << relay << true << kPassword << QStringLiteral("550") << QStringLiteral("nobody@example.test");
    // The relay's code goes after the address, never into a "%2" the address holds.
    QTest::newRow("recipient with a per cent sign refused by the relay")
        << true << relay << true << kPassword << QStringLiteral("a refuzat destinatarul no%2body@example.test: 550 ")
        << QStringLiteral("no%2body@example.test");
}

void TestMail::refusesUnsafeOrFailedRelay() {
    SC_REQUIRE_WITNESS(m_ready, "python3-aiosmtpd, openssl");
    QFETCH(bool, relayTls);
    QFETCH(QString, caFile);
    QFETCH(bool, startTls);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QFETCH(QString, to);
    QStringList options{QStringLiteral("--refuse-rcpt"), QStringLiteral("nobody@example.test"),
                        QStringLiteral("--refuse-rcpt"), QStringLiteral("no%2body@example.test")};
    if (!relayTls)
        options << QStringLiteral("--user") << kUser << QStringLiteral("--password") << kPassword;
    Relay relay;
    QVERIFY(relay.Start(RelayOptions(relayTls) + options));

    MailSettings settings = Smtp(relay.Port());
    settings.caFile = caFile == QLatin1String("-") ? QString() : m_certs.filePath(caFile);
    settings.startTls = startTls;
    settings.password = password;
    Mailer mailer(settings);
    QString error;
    QVERIFY(!mailer.Send(to, QStringLiteral("Cod"), kBody, &error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QVERIFY(!error.contains(kPassword));
    QVERIFY(!error.contains(QStringLiteral("482913")));
    QVERIFY(relay.Received().isEmpty());
}

void TestMail::refusesMisbehavingRelay_data() {
    QTest::addColumn<QStringList>("replies"); // one per command line the client sends, "\\n" for CRLF
    QTest::addColumn<QString>("expected");
    // One reply in three lines: "250-" marks a line with more to follow and "250 " the last one.
    // It offers both AUTH and STARTTLS before encryption, so a client in the wrong order would
    // have the chance to send its password here.
    const QString hello = QStringLiteral("250-relay.test\\n250-AUTH PLAIN\\n250 STARTTLS");
    QTest::newRow("closes at once") << QStringList{} << QStringLiteral("a inchis conexiunea");
    QTest::newRow("busy greeting") << QStringList{QStringLiteral("554 5.3.2 busy")} << QStringLiteral("554 5.3.2 busy");
    QTest::newRow("not SMTP") << QStringList{QStringLiteral("hello there")} << QStringLiteral("raspuns gresit");
    // The first line promises more under code 250, but the next carries 251. A reply must keep one
    // code throughout, so the client cannot tell which to believe and gives up.
    QTest::newRow("two codes in one reply")
        << QStringList{QStringLiteral("220 ok"), QStringLiteral("250-relay.test\\n251 more")}
        << QStringLiteral("raspuns gresit");
    // 20,004 characters, counting the "220 " in front. The client has to stop at a limit of its
    // own instead of collecting the line for as long as the relay sends.
    QTest::newRow("endless line") << QStringList{QStringLiteral("220 ") + QString(20000, QLatin1Char('x'))}
                                  << QStringLiteral("prea lung");
    QTest::newRow("STARTTLS refused") << QStringList{QStringLiteral("220 ok"), hello,
                                                     QStringLiteral("454 4.7.0 TLS not available")}
                                      << QStringLiteral("454 4.7.0");
    // Text sent with the go-ahead would be read as the relay's answers once the link is TLS.
    QTest::newRow("answers injected before TLS")
        << QStringList{QStringLiteral("220 ok"), hello, QStringLiteral("220 go ahead\\n250 AUTH PLAIN")}
        << QStringLiteral("inaintea criptarii");
}

// Plays the row's replies from a script and checks both the error and what the client had sent by
// then. A relay that closes at once leaves no commands, and the loop then has nothing to check.
void TestMail::refusesMisbehavingRelay() {
    SC_REQUIRE_WITNESS(m_ready, "python3-aiosmtpd, openssl");
    QFETCH(QStringList, replies);
    QFETCH(QString, expected);
    Relay relay;
    QVERIFY(
        relay.Start(QStringList{QStringLiteral("--commands"), relay.Folder() + QStringLiteral("/commands")} + replies,
                    QStringLiteral("scripted_relay.py")));
    QString error;
    QVERIFY(!Mailer(Smtp(relay.Port())).Send(kTo, QStringLiteral("Cod"), kBody, &error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    // Nothing past the failed step: no password, no message.
    for (const QString& command : relay.Commands())
        QVERIFY2(command.startsWith(QLatin1String("EHLO ")) || command == QLatin1String("STARTTLS"),
                 qPrintable(command));
}

void TestMail::keepsPasswordOutOfErrors_data() {
    QTest::addColumn<QStringList>("replies");
    const QStringList overTls{QStringLiteral("220 ok"), QStringLiteral("250-relay.test\\n250 STARTTLS"),
                              QStringLiteral("STARTTLS-GO")};
    // The relay echoes the last line it got, and the password itself, in its refusal.
    QTest::newRow("AUTH PLAIN") << overTls + QStringList{QStringLiteral("250-relay.test\\n250 AUTH PLAIN"),
                                                         QStringLiteral("535 5.7.8 rejected {last} ") + kPassword};
    // The user name travels with AUTH LOGIN itself (RFC 4954 initial response); the password next.
    QTest::newRow("AUTH LOGIN") << overTls + QStringList{QStringLiteral("250-relay.test\\n250 AUTH LOGIN"),
                                                         QStringLiteral("334 UGFzc3dvcmQ6"),
                                                         QStringLiteral("535 5.7.8 rejected {last} ") + kPassword};
}

void TestMail::keepsPasswordOutOfErrors() {
    SC_REQUIRE_WITNESS(m_ready, "python3-aiosmtpd, openssl");
    QFETCH(QStringList, replies);
    Relay relay;
    // The script needs the certificate and key here because these rows really go through TLS; Smtp
    // trusts the same certificate.
    QVERIFY(relay.Start(QStringList{QStringLiteral("--commands"), relay.Folder() + QStringLiteral("/commands"),
                                    QStringLiteral("--cert"), m_certs.filePath(QStringLiteral("relay.pem")),
                                    QStringLiteral("--key"), m_certs.filePath(QStringLiteral("relay.key"))} +
                            replies,
                        QStringLiteral("scripted_relay.py")));
    QString error;
    QVERIFY(!Mailer(Smtp(relay.Port())).Send(kTo, QStringLiteral("Cod"), kBody, &error));
    // Makes sure the relay's words did reach the error. Without this the two checks below would
    // also pass on an empty or unrelated message.
    QVERIFY2(error.contains(QStringLiteral("535 5.7.8 rejected")), qPrintable(error));
    const QStringList commands = relay.Commands();
    // The order is EHLO, STARTTLS, EHLO, AUTH, so the sign-in is command 3 counting from 0. The
    // size is tested first because at(3) on a shorter list would abort the test program.
    QVERIFY2(commands.size() >= 4 && commands.at(3).startsWith(QLatin1String("AUTH")), qPrintable(commands.join('|')));
    // The part after the last space of the last command: "AUTH PLAIN x" gives x, and a line
    // without spaces gives itself. This is the encoded form that the relay echoes, which a search
    // for the plain password would miss.
    const QString echoed = commands.last().section(QLatin1Char(' '), -1);
    QVERIFY2(!error.contains(echoed), qPrintable(error));
    QVERIFY2(!error.contains(kPassword), qPrintable(error));
}

// Once the relay has said 250 to the message it is sent, even if the goodbye goes unanswered.
void TestMail::relayGoneAfterAcceptingIsSuccess() {
    SC_REQUIRE_WITNESS(m_ready, "python3-aiosmtpd, openssl");
    Relay relay;
    // Six replies: greeting, EHLO, MAIL, RCPT, the go-ahead for DATA and the acceptance of the
    // message. None is left for QUIT, which is the case under test.
    QVERIFY(relay.Start({QStringLiteral("--commands"), relay.Folder() + QStringLiteral("/commands"),
                         QStringLiteral("220 ok"), QStringLiteral("250 relay.test"), QStringLiteral("250 ok"),
                         QStringLiteral("250 ok"), QStringLiteral("DATA-GO"), QStringLiteral("250 queued")},
                        QStringLiteral("scripted_relay.py")));
    MailSettings settings = Smtp(relay.Port());
    settings.startTls = false;
    // Clearing the user is enough to skip sign-in: the password is still set, yet the commands
    // expected below contain no AUTH.
    settings.user.clear();
    QString error;
    QVERIFY2(Mailer(settings).Send(kTo, QStringLiteral("Cod"), kBody, &error), qPrintable(error));
    // Success must also leave the error empty, so that the unanswered goodbye is not reported
    // beside a message that was delivered.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList commands = relay.Commands();
    // The first command is left out because the name a client gives in EHLO is not fixed by this
    // test; the rest must match exactly and in order.
    QCOMPARE(commands.mid(1), (QStringList{QStringLiteral("MAIL FROM:<") + kFrom + QLatin1Char('>'),
                                           QStringLiteral("RCPT TO:<") + kTo + QLatin1Char('>'), QStringLiteral("DATA"),
                                           QStringLiteral("<message>"), QStringLiteral("QUIT")}));
}

void TestMail::outboxKeepsEveryMessageWhole() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("email")), "python3");
    QTemporaryDir root;
    MailSettings settings;
    settings.mode = QStringLiteral("outbox");
    settings.outboxFolder = root.filePath(QStringLiteral("mail/outbox")); // made on the first message
    settings.from = kFrom;
    Mailer mailer(settings);
    // Thirty messages sent without a pause, so file names that depended on the time alone could
    // collide and one message would overwrite another.
    constexpr int kCount = 30;
    for (int i = 0; i < kCount; ++i) {
        QString error;
        QVERIFY2(mailer.Send(kTo, QStringLiteral("Mesaj %1").arg(i), kBody + QStringLiteral("nr %1\n").arg(i), &error),
                 qPrintable(error));
    }
    const QStringList all = FilesIn(settings.outboxFolder, QStringLiteral("*"));
    const QStringList messages = FilesIn(settings.outboxFolder, QStringLiteral("*.eml"));
    QCOMPARE(all, messages); // no temporary file left behind
    QCOMPARE(messages.size(), kCount);
    QSet<int> seen;
    QSet<QString> ids;
    for (const QString& name : messages) {
        const QString path = QDir(settings.outboxFolder).filePath(name);
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions()); // neither group nor others
        const QJsonObject m = ReadMessage(path);
        // "Mesaj " is six characters, so "Mesaj 17" gives 17. The number is taken from the message
        // because the order of the file names need not be the order of sending; the body must then
        // end with the same number.
        const int n = m.value(QStringLiteral("subject")).toString().mid(6).toInt();
        QCOMPARE(m.value(QStringLiteral("body")).toString(), kBody + QStringLiteral("nr %1\n").arg(n));
        QCOMPARE(m.value(QStringLiteral("to")).toString(), kTo);
        seen.insert(n);
        ids.insert(m.value(QStringLiteral("messageId")).toString());
    }
    // With 30 files, 30 different numbers mean each message is there exactly once; a lost or
    // repeated one would make the set smaller.
    QCOMPARE(seen.size(), kCount);
    QCOMPARE(ids.size(), kCount);
}

void TestMail::outboxFolderThatCannotBeMade() {
    QTemporaryDir root;
    // A plain file stands where the outbox's parent folder would have to be, so making the folder
    // fails whatever rights the test runs with, which removing permissions would not ensure for
    // root.
    WriteBytes(root.filePath(QStringLiteral("file")), "not a folder");
    MailSettings settings;
    settings.mode = QStringLiteral("outbox");
    settings.outboxFolder = root.filePath(QStringLiteral("file/outbox"));
    settings.from = kFrom;
    QString error;
    QVERIFY(!Mailer(settings).Send(kTo, QStringLiteral("Cod"), kBody, &error));
    // The error has to name the folder, as that is what an administrator needs to correct the
    // setting.
    QVERIFY2(error.contains(settings.outboxFolder), qPrintable(error));
    QVERIFY(!error.contains(QStringLiteral("482913")));
}

void TestMail::refusesBadAddresses_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("mode");
    // Each row has one "@", so that only the rule under test refuses it.
    QTest::newRow("header injection") << QStringLiteral("client@example.test\r\nBcc: list") << kFrom
                                      << QStringLiteral("outbox");
    // The address goes between angle brackets in RCPT TO, so a ">" inside it would close them
    // early and leave the rest as extra text on the command line.
    QTest::newRow("command injection") << QStringLiteral("client@example.test>DATA") << kFrom
                                       << QStringLiteral("outbox");
    QTest::newRow("two recipients") << QStringLiteral("a@b.test, c@d.test") << kFrom << QStringLiteral("outbox");
    QTest::newRow("no domain") << QStringLiteral("client@") << kFrom << QStringLiteral("outbox");
    QTest::newRow("empty") << QString() << kFrom << QStringLiteral("outbox");
    QTest::newRow("sender missing") << kTo << QString() << QStringLiteral("outbox");
    // Both addresses are good here, so the refusal can only come from the mode.
    QTest::newRow("unknown mode") << kTo << kFrom << QStringLiteral("sendmail");
}

// Needs neither Python nor openssl: the refusal has to come before any connection or file, so this
// runs on every machine.
void TestMail::refusesBadAddresses() {
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(QString, mode);
    QTemporaryDir root;
    MailSettings settings;
    settings.mode = mode;
    // An existing, writable folder, so that a message wrongly accepted would be stored and found
    // by the last check.
    settings.outboxFolder = root.path();
    settings.from = from;
    QString error;
    QVERIFY(!Mailer(settings).Send(to, QStringLiteral("Cod"), kBody, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(!error.contains(QLatin1Char('\n')) && !error.contains(QLatin1Char('\r')),
             qPrintable(error)); // one log line
    QVERIFY(FilesIn(root.path(), QStringLiteral("*")).isEmpty());
}

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestMail)
#include "test_mail.moc"

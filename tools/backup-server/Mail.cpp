#include "tools/backup-server/Mail.h"

#include "platform/base/SystemError.h"
#include "platform/transport/SocketErrorText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <utility>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Every wait on the relay is bounded; a relay that stops answering ends the send with an error.
constexpr int kConnectTimeoutMs = 20000;
constexpr int kReplyTimeoutMs = 60000;
constexpr int kWriteTimeoutMs = 60000;
// A reply line longer than this, or a reply of more lines, is not an SMTP relay talking.
constexpr qsizetype kMaxReplyLine = 4096;
constexpr int kMaxReplyLines = 200;

// RFC 5322 lines end in CRLF; a quoted-printable line holds at most 76 characters.
constexpr int kQpLineLength = 76;
// An RFC 2047 encoded word is at most 75 characters long; shorter ones keep even the first
// line, after "Subject: ", within the 78 characters RFC 5322 recommends.
constexpr int kEncodedWordLength = 66;

// An address as an error text shows it: on one line, whatever it holds.
QString Shown(QString address) {
    for (QChar& c : address)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char('?');
    return address;
}

bool IsAscii(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 127)
            return false;
    return true;
}

// A bare address: one "@" with text on both sides, nothing that could end a header or an SMTP
// command, or open another address.
bool IsPlainAddress(const QString& address) {
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1)
        return false;
    for (QChar c : address) {
        if (c.unicode() <= 32 || c.unicode() >= 127 || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('(') ||
            c == QLatin1Char(')') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

// Subject: kept as it is when it is printable ASCII; otherwise UTF-8 encoded words ("B"), each
// holding whole characters only, folded onto continuation lines.
QByteArray EncodeSubject(const QString& subject) {
    QString flat = subject;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray utf8 = flat.toUtf8();
    // Text that looks like an encoded word would be decoded by the reader: it is encoded too.
    bool plain = IsAscii(utf8) && utf8.size() <= 900 && !utf8.contains("=?");
    for (char c : utf8)
        if (c < 32 || c == 127)
            plain = false;
    if (plain)
        return utf8;

    const QByteArray prefix = "=?UTF-8?B?";
    const QByteArray suffix = "?=";
    // Base64 of n bytes takes 4 * ceil(n / 3) characters.
    const int maxBytes = (kEncodedWordLength - prefix.size() - suffix.size()) / 4 * 3;
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < flat.size();) {
        qsizetype len = flat.at(i).isHighSurrogate() && i + 1 < flat.size() ? 2 : 1;
        QByteArray ch = flat.mid(i, len).toUtf8();
        for (char& c : ch)
            if (static_cast<unsigned char>(c) < 32 || c == 127)
                c = ' ';
        if (chunk.size() + ch.size() > maxBytes) {
            words.append(prefix + chunk.toBase64() + suffix);
            chunk.clear();
        }
        chunk += ch;
        i += len;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words.append(prefix + chunk.toBase64() + suffix);
    return words.join("\r\n ");
}

// Quoted-printable (RFC 2045 6.7) of the UTF-8 text, lines ending in CRLF.
QByteArray QuotedPrintable(const QByteArray& text) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        if (line.endsWith('\r'))
            line.chop(1);
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line.at(i));
            const bool last = i == line.size() - 1;
            QByteArray piece;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, static_cast<char>(c));
            else
                piece = QByteArray("=") + hex[c >> 4] + hex[c & 15];
            // Room for the soft break "=" unless this piece ends the line.
            const int room = last ? kQpLineLength : kQpLineLength - 1;
            if (column + piece.size() > room) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += piece.size();
        }
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray DomainOf(const QString& address) {
    return address.mid(address.indexOf(QLatin1Char('@')) + 1).toUtf8();
}

QByteArray RandomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toHex();
}

QByteArray ComposeMessage(const QString& from, const QString& to, const QString& subject, const QString& body) {
    const QByteArray text = body.toUtf8();
    bool sevenBit = IsAscii(text);
    for (const QByteArray& line : text.split('\n'))
        if (line.size() > 998)
            sevenBit = false;

    QByteArray m;
    m += "From: " + from.toUtf8() + "\r\n";
    m += "To: " + to.toUtf8() + "\r\n";
    m += "Subject: " + EncodeSubject(subject) + "\r\n";
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    m += "Message-ID: <" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "." + RandomHex(12) + "@" +
         DomainOf(from) + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    if (sevenBit) {
        QByteArray crlf = text;
        crlf.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
        m += "Content-Transfer-Encoding: 7bit\r\n\r\n" + crlf;
    } else {
        m += "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + QuotedPrintable(text);
    }
    if (!m.endsWith("\r\n"))
        m += "\r\n";
    return m;
}

// DATA: a line that starts with "." gets one more, and the message ends with a line holding "."
// alone (RFC 5321 4.5.2).
QByteArray DotStuffed(const QByteArray& message) {
    QByteArray out;
    out.reserve(message.size() + 64);
    bool lineStart = true;
    for (char c : message) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    out += ".\r\n";
    return out;
}

struct Reply {
    int code = 0;
    QList<QByteArray> lines; // the texts after the code
    QByteArray Text() const { return lines.join(' ').trimmed(); }
};

// One SMTP conversation over a socket that may become TLS; every step reports its failure in
// `error` and returns false.
class SmtpSession {
public:
    SmtpSession(const MailSettings& settings, QString* error) : m_settings(settings), m_error(error) {}

    bool Run(const QByteArray& from, const QByteArray& to, const QByteArray& message);

private:
    bool Fail(const QString& text) {
        if (m_error)
            *m_error = text;
        return false;
    }
    bool FailReply(const QString& step, const Reply& reply) {
        // The error may be logged: a relay that echoes what it got must not put the password there.
        QByteArray text = reply.Text();
        for (const QByteArray& secret : std::as_const(m_secrets))
            text.replace(secret, "***");
        return Fail(QStringLiteral("Serverul de mail a refuzat %1: %2 %3")
                        .arg(step)
                        .arg(reply.code)
                        .arg(QString::fromUtf8(text)));
    }
    bool ReadLine(QByteArray* line);
    bool ReadReply(Reply* reply);
    bool Write(const QByteArray& bytes);
    // Sends a command and wants a reply code in [low, high].
    bool Command(const QByteArray& command, const QString& step, int low, int high, Reply* reply = nullptr);
    bool Hello();
    bool StartTls();
    bool Authenticate();
    bool SetUpTls();
    QString Where() const { return QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port); }

    const MailSettings& m_settings;
    QString* m_error;
    QSslSocket m_socket;
    QByteArray m_heloName;
    QList<QByteArray> m_extensions; // EHLO keywords and their parameters, upper case
    QList<QByteArray> m_secrets;    // the password in every form sent, kept out of error texts
};

bool SmtpSession::ReadLine(QByteArray* line) {
    while (!m_socket.canReadLine()) {
        if (m_socket.bytesAvailable() > kMaxReplyLine)
            return Fail(QStringLiteral("Serverul de mail %1 a trimis un raspuns prea lung.").arg(Where()));
        if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0)
            return Fail(QStringLiteral("Serverul de mail %1 a inchis conexiunea.").arg(Where()));
        if (!m_socket.waitForReadyRead(kReplyTimeoutMs)) {
            if (m_socket.canReadLine())
                break;
            if (m_socket.error() == QAbstractSocket::SocketTimeoutError)
                return Fail(QStringLiteral("Serverul de mail %1 nu a raspuns in timp util.").arg(Where()));
            return Fail(QStringLiteral("Serverul de mail %1 a inchis conexiunea.").arg(Where()));
        }
    }
    *line = m_socket.readLine(kMaxReplyLine + 2);
    // A line cut at the limit would let its rest pass for the next reply.
    if (!line->endsWith('\n'))
        return Fail(QStringLiteral("Serverul de mail %1 a trimis un raspuns prea lung.").arg(Where()));
    while (line->endsWith('\n') || line->endsWith('\r'))
        line->chop(1);
    return true;
}

// A reply: lines "ddd-text" and a last line "ddd text" (or "ddd"), all with the same code.
bool SmtpSession::ReadReply(Reply* reply) {
    reply->code = 0;
    reply->lines.clear();
    for (int n = 0; n < kMaxReplyLines; ++n) {
        QByteArray line;
        if (!ReadLine(&line))
            return false;
        bool ok = line.size() >= 3;
        const int code = ok ? line.left(3).toInt(&ok) : 0;
        if (!ok || code < 200 || code > 599 || (line.size() > 3 && line.at(3) != ' ' && line.at(3) != '-') ||
            (reply->code != 0 && code != reply->code))
            return Fail(QStringLiteral("Serverul de mail %1 a trimis un raspuns gresit.").arg(Where()));
        reply->code = code;
        reply->lines.append(line.mid(4));
        if (line.size() == 3 || line.at(3) == ' ')
            return true;
    }
    return Fail(QStringLiteral("Serverul de mail %1 a trimis un raspuns prea lung.").arg(Where()));
}

bool SmtpSession::Write(const QByteArray& bytes) {
    if (m_socket.write(bytes) != bytes.size())
        return Fail(QStringLiteral("Mesajul nu a putut fi trimis serverului de mail %1: %2")
                        .arg(Where(), transport::SocketErrorText(m_socket.error())));
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(kWriteTimeoutMs))
            return Fail(QStringLiteral("Mesajul nu a putut fi trimis serverului de mail %1: %2")
                            .arg(Where(), transport::SocketErrorText(m_socket.error())));
    }
    return true;
}

bool SmtpSession::Command(const QByteArray& command, const QString& step, int low, int high, Reply* reply) {
    Reply local;
    Reply* r = reply ? reply : &local;
    if (!Write(command + "\r\n") || !ReadReply(r))
        return false;
    if (r->code < low || r->code > high)
        return FailReply(step, *r);
    return true;
}

bool SmtpSession::Hello() {
    Reply reply;
    if (!Command("EHLO " + m_heloName, QStringLiteral("salutul EHLO"), 250, 250, &reply))
        return false;
    m_extensions.clear();
    for (qsizetype i = 1; i < reply.lines.size(); ++i)
        m_extensions.append(reply.lines.at(i).trimmed().toUpper());
    return true;
}

bool SmtpSession::SetUpTls() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    if (!m_settings.caFile.isEmpty()) {
        QFile file(m_settings.caFile);
        if (!file.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("Certificatele serverului de mail (%1) nu pot fi citite: %2")
                            .arg(m_settings.caFile, sc::FileErrorText(file)));
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (certificates.isEmpty())
            return Fail(QStringLiteral("Fisierul %1 nu contine niciun certificat PEM pentru serverul de mail.")
                            .arg(m_settings.caFile));
        config.setCaCertificates(certificates);
    }
    m_socket.setSslConfiguration(config);
    return true;
}

bool SmtpSession::StartTls() {
    bool offered = false;
    for (const QByteArray& ext : std::as_const(m_extensions))
        if (ext == "STARTTLS")
            offered = true;
    if (!offered)
        return Fail(QStringLiteral("Serverul de mail %1 nu ofera STARTTLS; mesajul nu a fost trimis pe o legatura "
                                   "necriptata.")
                        .arg(Where()));
    if (!Command("STARTTLS", QStringLiteral("comanda STARTTLS"), 220, 220))
        return false;
    // Bytes that came before the handshake were not protected; a relay never sends any here.
    if (m_socket.bytesAvailable() > 0)
        return Fail(QStringLiteral("Serverul de mail %1 a trimis date necerute inaintea criptarii.").arg(Where()));
    m_socket.startClientEncryption();
    if (!m_socket.waitForEncrypted(kConnectTimeoutMs) || !m_socket.isEncrypted()) {
        return Fail(QStringLiteral("Legatura criptata cu serverul de mail %1 nu a putut fi stabilita: %2")
                        .arg(Where(), transport::SocketFailureText(m_socket)));
    }
    // The extensions offered before TLS are forgotten (RFC 3207 4.2).
    return Hello();
}

bool SmtpSession::Authenticate() {
    if (!m_socket.isEncrypted())
        return Fail(QStringLiteral("Parola pentru serverul de mail %1 se trimite numai pe o legatura criptata "
                                   "(STARTTLS).")
                        .arg(Where()));
    bool plain = false;
    bool login = false;
    for (const QByteArray& ext : std::as_const(m_extensions)) {
        if (!ext.startsWith("AUTH ") && !ext.startsWith("AUTH="))
            continue;
        for (const QByteArray& mech : ext.mid(5).split(' ')) {
            plain = plain || mech == "PLAIN";
            login = login || mech == "LOGIN";
        }
    }
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QString step = QStringLiteral("autentificarea (utilizatorul %1)").arg(m_settings.user);
    // RFC 4616: authorisation id (empty), NUL, user, NUL, password.
    const QByteArray token = (QByteArray(1, '\0') + user + QByteArray(1, '\0') + password).toBase64();
    if (!password.isEmpty())
        m_secrets = {token, password.toBase64(), password};
    if (plain)
        return Command("AUTH PLAIN " + token, step, 235, 235);
    if (login) {
        if (!Command("AUTH LOGIN", step, 334, 334) || !Command(user.toBase64(), step, 334, 334))
            return false;
        return Command(password.toBase64(), step, 235, 235);
    }
    return Fail(QStringLiteral("Serverul de mail %1 nu ofera autentificarea PLAIN sau LOGIN.").arg(Where()));
}

bool SmtpSession::Run(const QByteArray& from, const QByteArray& to, const QByteArray& message) {
    if (m_settings.startTls && !SetUpTls())
        return false;
    m_socket.connectToHost(m_settings.host, m_settings.port);
    if (!m_socket.waitForConnected(kConnectTimeoutMs))
        return Fail(QStringLiteral("Serverul de mail %1 nu poate fi contactat: %2")
                        .arg(Where(), transport::SocketErrorText(m_socket.error())));
    const QHostAddress local = m_socket.localAddress();
    m_heloName = local.protocol() == QAbstractSocket::IPv6Protocol ? "[IPv6:" + local.toString().toLatin1() + "]"
                                                                   : "[" + local.toString().toLatin1() + "]";
    Reply greeting;
    if (!ReadReply(&greeting))
        return false;
    if (greeting.code != 220)
        return FailReply(QStringLiteral("conexiunea"), greeting);
    if (!Hello())
        return false;
    if (m_settings.startTls && !StartTls())
        return false;
    if (!m_settings.user.isEmpty() && !Authenticate())
        return false;
    if (m_settings.startTls && !m_socket.isEncrypted())
        return Fail(QStringLiteral("Legatura cu serverul de mail %1 nu este criptata.").arg(Where()));
    if (!Command("MAIL FROM:<" + from + ">", QStringLiteral("expeditorul %1").arg(QString::fromUtf8(from)), 250, 250) ||
        !Command("RCPT TO:<" + to + ">", QStringLiteral("destinatarul %1").arg(QString::fromUtf8(to)), 250, 251) ||
        !Command("DATA", QStringLiteral("comanda DATA"), 354, 354))
        return false;
    Reply accepted;
    if (!Write(DotStuffed(message)) || !ReadReply(&accepted))
        return false;
    if (accepted.code != 250)
        return FailReply(QStringLiteral("mesajul"), accepted);
    // The relay holds the message now; a failed goodbye changes nothing and reports nothing.
    m_error = nullptr;
    if (Write("QUIT\r\n")) {
        Reply bye;
        ReadReply(&bye);
    }
    m_socket.disconnectFromHost();
    return true;
}

} // namespace

Mailer::Mailer(MailSettings settings) : m_settings(std::move(settings)) {}

bool Mailer::Send(const QString& to, const QString& subject, const QString& body, QString* error) {
    if (!IsPlainAddress(to)) {
        if (error)
            *error = QStringLiteral("Adresa de e-mail a destinatarului nu este valida: %1").arg(Shown(to));
        return false;
    }
    if (!IsPlainAddress(m_settings.from)) {
        if (error)
            *error = QStringLiteral("Adresa expeditorului din setarile de mail nu este valida: %1")
                         .arg(Shown(m_settings.from));
        return false;
    }
    const QByteArray message = ComposeMessage(m_settings.from, to, subject, body);
    if (m_settings.mode == QLatin1String("outbox"))
        return SendOutbox(message, error);
    if (m_settings.mode == QLatin1String("smtp"))
        return SendSmtp(to.toUtf8(), message, error);
    if (error)
        *error = QStringLiteral("Modul de trimitere a mailului este necunoscut: \"%1\" (se accepta \"smtp\" sau "
                                "\"outbox\").")
                     .arg(m_settings.mode);
    return false;
}

bool Mailer::SendSmtp(const QByteArray& to, const QByteArray& message, QString* error) {
    if (m_settings.host.isEmpty() || m_settings.port == 0) {
        if (error)
            *error = QStringLiteral("Setarile de mail nu dau serverul SMTP (adresa si portul).");
        return false;
    }
    SmtpSession session(m_settings, error);
    return session.Run(m_settings.from.toUtf8(), to, message);
}

// The message is written whole under a temporary name and then renamed to a name no other
// message has, so that a reader of the folder never sees half a message.
bool Mailer::SendOutbox(const QByteArray& message, QString* error) {
    const QString folder = m_settings.outboxFolder;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("Setarile de mail nu dau folderul de iesire."));
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Folderul de iesire al mailului %1 nu poate fi creat: %2")
                        .arg(folder, sc::SystemErrorText(errno)));
    const QString stem = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QFile file(QDir(folder).filePath(QStringLiteral(".%1-%2.tmp").arg(stem, QString::fromLatin1(RandomHex(8)))));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("Mesajul nu poate fi scris in %1: %2").arg(folder, sc::FileErrorText(file)));
    // Messages carry confirmation codes and new passwords: only the service's own user reads them.
    bool written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                   file.write(message) == message.size() && file.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file.handle()) == 0;
#endif
    if (!written) {
        const QString reason = sc::FileErrorText(file);
        file.remove();
        return fail(QStringLiteral("Mesajul nu poate fi scris in %1: %2").arg(folder, reason));
    }
    file.close();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            QDir(folder).filePath(QStringLiteral("%1-%2.eml").arg(stem, QString::fromLatin1(RandomHex(8))));
        // rename never replaces an existing file: another message's name is never taken.
        if (file.rename(name))
            return true;
        if (!QFile::exists(name))
            break;
    }
    const QString reason = sc::FileErrorText(file);
    file.remove();
    return fail(QStringLiteral("Mesajul nu poate fi pus in folderul de iesire %1: %2").arg(folder, reason));
}

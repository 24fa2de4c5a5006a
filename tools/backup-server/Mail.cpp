#include "tools/backup-server/Mail.h"

#include "platform/base/SystemError.h"
#include "platform/transport/SocketErrorText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Every wait on the relay is bounded; a relay that stops answering ends the send with an error.
constexpr int kConnectTimeoutMs = 20000;
constexpr int kReplyTimeoutMs = 60000;
constexpr int kWholeTimeoutMs = 180000;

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

// What the relay said, read from libcurl's trace of the conversation: the last whole reply, and
// the command it answered (its verb only: the arguments of AUTH are secrets).
class Conversation {
public:
    void In(const char* data, size_t size) {
        if (m_pending.size() + qsizetype(size) > kMaxPending) {
            m_tooLong = true;
            m_pending.clear();
            return;
        }
        m_pending.append(data, qsizetype(size));
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            Line(line);
        }
    }
    void Out(const char* data, size_t size) {
        const QByteArray line = QByteArray(data, qsizetype(qMin<size_t>(size, 64))).trimmed();
        const qsizetype colon = line.indexOf(':');
        const qsizetype blank = line.indexOf(' ');
        qsizetype end = line.size();
        if (colon >= 0)
            end = colon;
        if (blank >= 0 && blank < end)
            end = blank;
        const QByteArray verb = line.left(end).toUpper();
        // Lines that are no command continue an AUTH exchange (user name and password, encoded).
        static const QList<QByteArray> kVerbs{"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL",
                                              "RCPT", "DATA", "QUIT",     "RSET", "NOOP"};
        m_command = kVerbs.contains(verb) ? verb : QByteArray("AUTH");
        m_reply.clear();
        m_code = 0;
    }
    int Code() const { return m_code; }
    QByteArray Command() const { return m_command; }
    // The first reply that refused something (4xx, 5xx), and the command it answered: libcurl
    // may say goodbye after it.
    int RefusalCode() const { return m_refusalCode; }
    QByteArray Refusal() const { return m_refusal; }
    QByteArray RefusedCommand() const { return m_refusedCommand; }
    bool TooLong() const { return m_tooLong; }
    bool Garbled() const { return m_garbled; }

private:
    // A reply: lines "ddd-text" and a last line "ddd text" (or "ddd"), all with the same code.
    void Line(const QByteArray& line) {
        bool ok = line.size() >= 3;
        const int code = ok ? line.left(3).toInt(&ok) : 0;
        if (!ok || code < 200 || code > 599 || (line.size() > 3 && line.at(3) != ' ' && line.at(3) != '-') ||
            (!m_open.isEmpty() && code != m_openCode)) {
            m_garbled = true;
            return;
        }
        m_openCode = code;
        m_open.append(line.mid(4));
        if (line.size() == 3 || line.at(3) == ' ') {
            m_code = code;
            m_reply = m_open;
            m_open.clear();
            if (code >= 400 && m_refusalCode == 0) {
                m_refusalCode = code;
                m_refusal = m_reply.join(' ').trimmed();
                m_refusedCommand = m_command;
            }
        }
    }
    static constexpr qsizetype kMaxPending = 4096;
    QByteArray m_pending;
    QList<QByteArray> m_open;
    int m_openCode = 0;
    QList<QByteArray> m_reply;
    int m_code = 0;
    QByteArray m_command;
    int m_refusalCode = 0;
    QByteArray m_refusal;
    QByteArray m_refusedCommand;
    bool m_tooLong = false;
    bool m_garbled = false;
};

int Trace(CURL*, curl_infotype type, char* data, size_t size, void* conversation) {
    auto* c = static_cast<Conversation*>(conversation);
    if (type == CURLINFO_HEADER_IN)
        c->In(data, size);
    else if (type == CURLINFO_HEADER_OUT)
        c->Out(data, size);
    return 0;
}

// A relay that sends what is no SMTP reply is not waited for.
int Progress(void* conversation, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* c = static_cast<const Conversation*>(conversation);
    return c->Garbled() || c->TooLong() ? 1 : 0;
}

struct Upload {
    const QByteArray* message;
    qsizetype sent = 0;
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* upload) {
    auto* u = static_cast<Upload*>(upload);
    const size_t n = qMin(size * count, size_t(u->message->size() - u->sent));
    std::memcpy(buffer, u->message->constData() + u->sent, n);
    u->sent += qsizetype(n);
    return n;
}

// The certificate check's reason, in the words the program uses for its own TLS links.
QString VerifyText(long result) {
    switch (result) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        return transport::SslErrorText(QSslError::SelfSignedCertificate);
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return transport::SslErrorText(QSslError::SelfSignedCertificateInChain);
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        return transport::SslErrorText(QSslError::UnableToGetIssuerCertificate);
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        return transport::SslErrorText(QSslError::UnableToGetLocalIssuerCertificate);
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return transport::SslErrorText(QSslError::UnableToVerifyFirstCertificate);
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return transport::SslErrorText(QSslError::CertificateExpired);
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return transport::SslErrorText(QSslError::CertificateNotYetValid);
    case X509_V_OK:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return transport::SslErrorText(QSslError::HostNameMismatch);
    default:
        return transport::SslErrorText(QSslError::CertificateRejected);
    }
}

// One SMTP conversation through libcurl: STARTTLS required whenever it is set (and always before
// a password), the relay's certificate checked against the system's authorities or the file
// the settings name, every wait bounded.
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
    QString Where() const { return QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port); }
    QString Step(const QByteArray& command, const QByteArray& from, const QByteArray& to) const;
    bool Failure(CURLcode code, CURL* curl, const QByteArray& from, const QByteArray& to);

    const MailSettings& m_settings;
    QString* m_error;
    Conversation m_conversation;
    char m_curlError[CURL_ERROR_SIZE] = {};
};

QString SmtpSession::Step(const QByteArray& command, const QByteArray& from, const QByteArray& to) const {
    if (command.isEmpty())
        //: The step of the mail conversation that failed, shown in "Serverul de mail a refuzat %1: %2 %3"
        return QCoreApplication::translate("mail", "conexiunea");
    if (command == "EHLO" || command == "HELO")
        return QCoreApplication::translate("mail", "salutul %1").arg(QString::fromLatin1(command));
    if (command == "STARTTLS")
        return QCoreApplication::translate("mail", "comanda STARTTLS");
    if (command == "AUTH")
        return QCoreApplication::translate("mail", "autentificarea (utilizatorul %1)").arg(m_settings.user);
    if (command == "MAIL")
        return QCoreApplication::translate("mail", "expeditorul %1").arg(QString::fromUtf8(from));
    if (command == "RCPT")
        return QCoreApplication::translate("mail", "destinatarul %1").arg(QString::fromUtf8(to));
    if (command == "DATA")
        return QCoreApplication::translate("mail", "comanda DATA");
    return QCoreApplication::translate("mail", "mesajul");
}

bool SmtpSession::Failure(CURLcode code, CURL* curl, const QByteArray& from, const QByteArray& to) {
    // A relay that does not speak SMTP, or not in lines of a sane length.
    if (m_conversation.TooLong())
        return Fail(
            QCoreApplication::translate("mail", "Serverul de mail %1 a trimis un raspuns prea lung.").arg(Where()));
    if (m_conversation.Garbled())
        return Fail(
            QCoreApplication::translate("mail", "Serverul de mail %1 a trimis un raspuns gresit.").arg(Where()));
    // The relay said no: its own words, the password kept out (a relay may echo what it got).
    if (m_conversation.RefusalCode() != 0 && code != CURLE_OPERATION_TIMEDOUT) {
        QByteArray text = m_conversation.Refusal();
        const QByteArray user = m_settings.user.toUtf8();
        const QByteArray password = m_settings.password.toUtf8();
        if (!password.isEmpty())
            for (const QByteArray& secret : {(QByteArray(1, '\0') + user + QByteArray(1, '\0') + password).toBase64(),
                                             password.toBase64(), password})
                text.replace(secret, "***");
        //: %1 the step refused (such as "destinatarul %1"), %2 the relay's code, %3 the relay's words
        return Fail(QCoreApplication::translate("mail", "Serverul de mail a refuzat %1: %2 %3")
                        .arg(Step(m_conversation.RefusedCommand(), from, to),
                             QString::number(m_conversation.RefusalCode()), QString::fromUtf8(text)));
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return Fail(QCoreApplication::translate("mail", "Serverul de mail %1 nu poate fi contactat: %2")
                        .arg(Where(), transport::SocketErrorText(code == CURLE_COULDNT_CONNECT
                                                                     ? QAbstractSocket::ConnectionRefusedError
                                                                     : QAbstractSocket::HostNotFoundError)));
    case CURLE_OPERATION_TIMEDOUT:
        return Fail(QCoreApplication::translate("mail", "Serverul de mail %1 nu a raspuns in timp util.").arg(Where()));
    case CURLE_USE_SSL_FAILED:
        return Fail(QCoreApplication::translate(
                        "mail", "Serverul de mail %1 nu ofera STARTTLS; mesajul nu a fost trimis pe o legatura "
                                "necriptata.")
                        .arg(Where()));
    case CURLE_PEER_FAILED_VERIFICATION: {
        long result = X509_V_OK;
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &result);
        return Fail(
            QCoreApplication::translate("mail", "Legatura criptata cu serverul de mail %1 nu a putut fi stabilita: %2")
                .arg(Where(), VerifyText(result)));
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
        return Fail(
            QCoreApplication::translate("mail", "Legatura criptata cu serverul de mail %1 nu a putut fi stabilita: %2")
                .arg(Where(), transport::SocketErrorText(QAbstractSocket::SslHandshakeFailedError)));
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return Fail(QCoreApplication::translate(
                        "mail", "Serverul de mail %1 nu a acceptat autentificarea (utilizatorul %2): %3")
                        .arg(Where(), m_settings.user, QString::fromUtf8(m_curlError)));
    default:
        break;
    }
    if (code == CURLE_WEIRD_SERVER_REPLY) {
        // Text after the go-ahead of STARTTLS would be read as the relay's answers once the link
        // is TLS: libcurl refuses it.
        if (m_conversation.Command() == "STARTTLS" && m_conversation.Code() == 220)
            return Fail(
                QCoreApplication::translate("mail", "Serverul de mail %1 a trimis date necerute inaintea criptarii.")
                    .arg(Where()));
        return Fail(
            QCoreApplication::translate("mail", "Serverul de mail %1 a trimis un raspuns gresit.").arg(Where()));
    }
    if (code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR)
        // libcurl tells a closed link and a reply line past its bound apart by neither code nor text.
        return Fail(QCoreApplication::translate(
                        "mail", "Serverul de mail %1 a inchis conexiunea sau a trimis un raspuns prea lung.")
                        .arg(Where()));
    return Fail(QCoreApplication::translate("mail", "Mesajul nu a putut fi trimis serverului de mail %1: %2 (%3)")
                    .arg(Where(), QString::fromUtf8(curl_easy_strerror(code)), QString::fromUtf8(m_curlError)));
}

bool SmtpSession::Run(const QByteArray& from, const QByteArray& to, const QByteArray& message) {
    if (!m_settings.user.isEmpty() && !m_settings.startTls)
        return Fail(QCoreApplication::translate(
                        "mail", "Parola pentru serverul de mail %1 se trimite numai pe o legatura criptata "
                                "(STARTTLS).")
                        .arg(Where()));
    if (!m_settings.caFile.isEmpty()) {
        QFile file(m_settings.caFile);
        if (!file.open(QIODevice::ReadOnly))
            return Fail(
                QCoreApplication::translate("mail", "Certificatele serverului de mail (%1) nu pot fi citite: %2")
                    .arg(m_settings.caFile, sc::FileErrorText(file)));
        if (QSslCertificate::fromData(file.readAll(), QSsl::Pem).isEmpty())
            return Fail(QCoreApplication::translate(
                            "mail", "Fisierul %1 nu contine niciun certificat PEM pentru serverul de mail.")
                            .arg(m_settings.caFile));
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    CURL* curl = handle.get();
    if (!curl)
        return Fail(QCoreApplication::translate("mail", "Biblioteca de mail (libcurl) nu poate porni."));
    // An IPv6 relay is written in brackets in the URL.
    const QString host = m_settings.host.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + m_settings.host + QLatin1Char(']')
                             : m_settings.host;
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(host).arg(m_settings.port).toUtf8();
    const QByteArray mailFrom = "<" + from + ">";
    const QByteArray rcpt = "<" + to + ">";
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(m_settings.caFile);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(curl_slist_append(nullptr, rcpt.constData()),
                                                                           &curl_slist_free_all);
    Upload upload{&message};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_curlError);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(kConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(kReplyTimeoutMs / 1000));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(kWholeTimeoutMs));
    // A relay that takes the message this slowly has stopped: the transfer ends.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(kReplyTimeoutMs / 1000));
    if (m_settings.startTls) {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    }
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // The credentials travel with the AUTH command itself (RFC 4954 initial response).
        curl_easy_setopt(curl, CURLOPT_SASL_IR, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Trace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &m_conversation);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // for the trace above; nothing is printed
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_conversation);

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        return Failure(code, curl, from, to);
    // The relay holds the message now; the goodbye that libcurl sends at the end reports nothing.
    return true;
}

} // namespace

Mailer::Mailer(MailSettings settings) : m_settings(std::move(settings)) {
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool Mailer::Send(const QString& to, const QString& subject, const QString& body, QString* error) {
    if (!IsPlainAddress(to)) {
        if (error)
            *error = QCoreApplication::translate("mail", "Adresa de e-mail a destinatarului nu este valida: %1")
                         .arg(Shown(to));
        return false;
    }
    if (!IsPlainAddress(m_settings.from)) {
        if (error)
            *error = QCoreApplication::translate("mail", "Adresa expeditorului din setarile de mail nu este valida: %1")
                         .arg(Shown(m_settings.from));
        return false;
    }
    const QByteArray message = ComposeMessage(m_settings.from, to, subject, body);
    if (m_settings.mode == QLatin1String("outbox"))
        return SendOutbox(message, error);
    if (m_settings.mode == QLatin1String("smtp"))
        return SendSmtp(to.toUtf8(), message, error);
    if (error)
        *error = QCoreApplication::translate(
                     "mail", "Modul de trimitere a mailului este necunoscut: \"%1\" (se accepta \"smtp\" sau "
                             "\"outbox\").")
                     .arg(m_settings.mode);
    return false;
}

bool Mailer::SendSmtp(const QByteArray& to, const QByteArray& message, QString* error) {
    if (m_settings.host.isEmpty() || m_settings.port == 0) {
        if (error)
            *error = QCoreApplication::translate("mail", "Setarile de mail nu dau serverul SMTP (adresa si portul).");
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
        return fail(QCoreApplication::translate("mail", "Setarile de mail nu dau folderul de iesire."));
    if (!QDir().mkpath(folder))
        return fail(QCoreApplication::translate("mail", "Folderul de iesire al mailului %1 nu poate fi creat: %2")
                        .arg(folder, sc::SystemErrorText(errno)));
    const QString stem = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QFile file(QDir(folder).filePath(QStringLiteral(".%1-%2.tmp").arg(stem, QString::fromLatin1(RandomHex(8)))));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QCoreApplication::translate("mail", "Mesajul nu poate fi scris in %1: %2")
                        .arg(folder, sc::FileErrorText(file)));
    // Messages carry confirmation codes and new passwords: only the service's own user reads them.
    bool written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                   file.write(message) == message.size() && file.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file.handle()) == 0;
#endif
    if (!written) {
        const QString reason = sc::FileErrorText(file);
        file.remove();
        return fail(QCoreApplication::translate("mail", "Mesajul nu poate fi scris in %1: %2").arg(folder, reason));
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
    return fail(QCoreApplication::translate("mail", "Mesajul nu poate fi pus in folderul de iesire %1: %2")
                    .arg(folder, reason));
}

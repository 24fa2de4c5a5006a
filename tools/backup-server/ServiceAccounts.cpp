// The login and account rules of the service: new accounts, new passwords by mail, the limits on
// failed logins and mails, the confirmation code, and the commands of a logged-in account.
#include "tools/backup-server/Service.h"

#include "tools/backup-server/Mail.h"
#include "tools/backup-server/Messages.h"
#include "tools/backup-server/Request.h"
#include "tools/backup-server/Secrets.h"
#include "tools/backup-server/Store.h"

#include "platform/base/Error.h"

#include <QHostAddress>

namespace backupserver {

namespace {

constexpr qint64 kPasswordMailGapMs = 60000;

// The client a limit counts: an IPv4 address (also written as IPv6), or an IPv6 network of 64
// bits, the least one host is given, so that a host cannot pass a limit by changing address.
QString ClientOf(const QString& peer) {
    const QHostAddress address(peer);
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ipv4).toString();
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

// The address goes into a mail's "To:" line and the relay's RCPT command: a blank or a control
// character (CR LF, NUL) in it could add lines of the peer's own there.
bool IsEmail(const QString& email) {
    const int at = email.indexOf(QLatin1Char('@'));
    const bool printable = std::all_of(email.begin(), email.end(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format;
    });
    return email.size() <= 254 && at > 0 && at == email.lastIndexOf(QLatin1Char('@')) && at < email.size() - 1 &&
           printable && email.mid(at).contains(QLatin1Char('.'));
}

} // namespace

Response Service::AnswerAccount(const QString& email, const QString& password, const QString& organisation,
                                const QString& peerAddress, const Request& request, const QString& requestFile) {
    Response r;
    const QString peer = ClientOf(peerAddress);
    if (!IsEmail(email)) {
        r.lines << Msg(QStringLiteral("Adresa de e-mail nu este valida."));
        r.outcome = QStringLiteral("bad-email");
        return r;
    }
    if (password.isEmpty()) {
        r.lines << Msg(QStringLiteral("Lipseste parola!")) << QStringLiteral("/PASS NO");
        r.outcome = QStringLiteral("no-password");
        return r;
    }
    const qint64 now = m_clock.NowMs();
    const qint64 window = qint64(m_config.windowMinutes) * 60000;
    // Failures count per account and client address, so that a stranger's wrong passwords never
    // keep the owner out from elsewhere; the client address's own total refuses it accounts that
    // never logged in from there, so that it cannot try one password on every account.
    const QString loginKey = QStringLiteral("login:%1|%2").arg(email, peer);
    const QString clientKey = QStringLiteral("client:") + peer;
    const QString knownKey = QStringLiteral("known:%1|%2").arg(email, peer);
    const bool wantsPassword = CommandWord(request.commands.first()) == QLatin1String("/EMAIL_PASS");

    std::optional<Account> account = m_store.FindAccount(email);
    if (!account) {
        if (wantsPassword) {
            r.lines << Msg(QStringLiteral("Nu exista niciun cont pentru adresa %1.").arg(email));
            r.outcome = QStringLiteral("no-account");
            return r;
        }
        const Store::Failures made = m_store.CountInWindow(QStringLiteral("accounts:") + peer, now, window);
        if (made.count > m_config.accountsPerClient) {
            r.lines << Msg(QStringLiteral("Prea multe conturi noi de la aceasta adresa. Incercati din nou peste %1 "
                                          "minute.")
                               .arg(WaitMinutes(made.until - now)));
            r.outcome = QStringLiteral("accounts-throttled");
            return r;
        }
        if (!TakeMailSlot(email, peer, r))
            return r;
        Account a;
        a.email = email;
        a.organisation = organisation;
        a.passwordDigest = MakeDigest(password);
        a.created = m_clock.Today();
        if (m_store.CreateAccount(a)) {
            account = m_store.FindAccount(email);
            if (!account)
                throw sc::Error("Contul nou nu a fost gasit.");
            m_store.SetFailures(knownKey, {1, now});
            if (!MailCode(account->id, email, r)) {
                r.outcome = QStringLiteral("mail-failed");
                return r;
            }
            r.lines
                << Msg(QStringLiteral("Am creat contul. Codul de confirmare a fost trimis la adresa %1.").arg(email))
                << QStringLiteral("/CODCONF NO")
                << QStringLiteral("/DATAIN ") + a.created.toString(QStringLiteral("dd.MM.yyyy"));
            r.outcome = QStringLiteral("account-created");
            return r;
        }
        account = m_store.FindAccount(email); // made meanwhile by another process: an ordinary login
        if (!account)
            throw sc::Error("Contul nu a putut fi creat.");
    }

    if (wantsPassword) {
        // The digest cannot be mailed back: a new password goes to the account's address. The
        // old one keeps working until the new one is used, so that nobody can lock an account
        // out by asking for its password.
        // At most one such mail a minute per account, and the mail windows besides.
        const QString mailKey = QStringLiteral("mail:") + email;
        const qint64 mailWait = m_store.GetFailures(mailKey).until - now;
        if (mailWait > 0) {
            r.lines << Msg(QStringLiteral("O parola noua a fost trimisa de curand. Incercati din nou peste %1 secunde.")
                               .arg((mailWait + 999) / 1000));
            r.outcome = QStringLiteral("password-mail-throttled");
            return r;
        }
        if (!TakeMailSlot(email, peer, r))
            return r;
        const QString fresh = RandomPassword();
        QString mailError;
        if (!m_mailer.Send(email, QStringLiteral("Parola noua Scriptorelia"),
                           QStringLiteral("Parola noua pentru contul %1 este: %2\r\n"
                                          "Parola veche ramane valabila pana la prima folosire a celei noi.")
                               .arg(email, fresh),
                           &mailError)) {
            LogLine(email, QStringLiteral("mail"), QStringLiteral("error: ") + mailError, 0, 0);
            r.lines << Msg(QStringLiteral("Nu am putut trimite parola. Incercati mai tarziu."));
            r.outcome = QStringLiteral("mail-failed");
            return r;
        }
        m_store.SetPendingPassword(account->id, MakeDigest(fresh));
        m_store.SetFailures(mailKey, {1, now + kPasswordMailGapMs});
        r.lines << Msg(QStringLiteral("O parola noua a fost trimisa la adresa %1.").arg(email));
        r.outcome = QStringLiteral("password-mailed");
        return r;
    }

    // The counters are in the database, so that every server process sees them and a restart
    // does not reset them. A try refused for them counts no failure and checks no password.
    const Store::Failures login = m_store.GetFailures(loginKey);
    if (login.until > now) {
        Throttled(login.until - now, r);
        return r;
    }
    const Store::Failures client = m_store.GetFailures(clientKey);
    const bool known = m_store.GetFailures(knownKey).count > 0;
    if (!known && client.until > now && client.count >= m_config.clientFailures) {
        Throttled(client.until - now, r);
        return r;
    }
    bool matches = MatchesDigest(password, account->passwordDigest);
    if (!matches && !account->pendingDigest.isEmpty() && MatchesDigest(password, account->pendingDigest)) {
        m_store.SetPassword(account->id, account->pendingDigest);
        matches = true;
    }
    if (!matches) {
        CountFailure(loginKey);
        m_store.CountInWindow(clientKey, now, window);
        r.lines << QStringLiteral("/PASS NO");
        r.outcome = QStringLiteral("wrong-password");
        return r;
    }
    if (login.count > 0)
        m_store.ClearFailures(loginKey);
    if (!known)
        m_store.SetFailures(knownKey, {1, now});

    // A code that expired, or that was tried too often, counts no more: a login without a code
    // (the owner's, with the password) asks for a new one, within the mail windows.
    bool confirmed = account->confirmed;
    bool triesCode = false;
    for (const QString& line : request.commands)
        triesCode = triesCode || CommandWord(line) == QLatin1String("/CHECKCOD");
    if (!confirmed && !triesCode && (account->codeExpires <= now || account->codeTries >= m_config.codeTries) &&
        TakeMailSlot(email, peer, r)) {
        if (MailCode(account->id, email, r)) {
            r.lines << Msg(QStringLiteral("Am trimis un cod de confirmare nou la adresa %1.").arg(email));
            r.outcome = QStringLiteral("code-renewed");
        } else {
            r.outcome = QStringLiteral("mail-failed");
        }
    }
    for (const QString& line : request.commands) {
        const QString word = CommandWord(line);
        if (word == QLatin1String("/CHECKCOD")) {
            if (confirmed)
                continue;
            account = m_store.FindAccount(email);
            if (account->codeExpires <= now) {
                r.lines << Msg(QStringLiteral("Codul nu mai este valabil. Conectati-va din nou la cont si va trimitem "
                                              "un cod nou."));
                r.outcome = QStringLiteral("code-expired");
            } else if (!m_store.TakeCodeTry(account->id, m_config.codeTries)) {
                r.lines << Msg(QStringLiteral("Codul a fost gresit de prea multe ori. Conectati-va din nou la cont si "
                                              "va trimitem un cod nou."));
                r.outcome = QStringLiteral("code-locked");
            } else if (MatchesDigest(CommandArgument(line), account->codeDigest)) {
                m_store.Confirm(account->id);
                confirmed = true;
                r.outcome = QStringLiteral("confirmed");
            } else {
                r.lines << Msg(QStringLiteral("Codul de verificare este gresit!"));
                r.outcome = QStringLiteral("wrong-code");
            }
        } else if (word == QLatin1String("/INFO")) {
            r.lines << QStringLiteral("/PASS OK")
                    << (confirmed ? QStringLiteral("/CODCONF OK") : QStringLiteral("/CODCONF NO"))
                    << QStringLiteral("/DATAIN ") + account->created.toString(QStringLiteral("dd.MM.yyyy"));
        } else if (!confirmed) {
            r.lines << Msg(QStringLiteral("Adresa de e-mail nu este confirmata. Introduceti codul primit pe e-mail."))
                    << QStringLiteral("/CODCONF NO");
            r.outcome = QStringLiteral("not-confirmed");
            break;
        } else if (word == QLatin1String("/SET_PASS")) {
            QString fresh = CommandArgument(line).left(40);
            if (fresh.isEmpty()) {
                r.lines << Msg(QStringLiteral("Parola noua lipseste."));
                r.outcome = QStringLiteral("refused");
            } else {
                m_store.SetPassword(account->id, MakeDigest(fresh));
                r.lines << Msg(QStringLiteral("Parola a fost schimbata."));
            }
        } else if (word == QLatin1String("/PUT_FILE")) {
            PutFile(account->id, line, request, requestFile, r);
        } else if (word == QLatin1String("/GET_STOC")) {
            GetStoc(account->id, r);
        } else if (word == QLatin1String("/GET_FILE")) {
            GetFile(account->id, line, r);
        } else if (word == QLatin1String("/DEL")) {
            Delete(account->id, line, r);
        } else {
            r.lines << Msg(QStringLiteral("Comanda necunoscuta: %1").arg(word.left(40)));
            r.outcome = QStringLiteral("unknown-command");
        }
    }
    return r;
}

// The delay after a failure doubles with each failure in a row, up to the most.
void Service::CountFailure(const QString& key) {
    Store::Failures f = m_store.GetFailures(key);
    ++f.count;
    const qint64 delay =
        qMin<qint64>(qint64(m_config.loginDelayMs) << qMin(f.count - 1, 30), qint64(m_config.loginDelayMaxMs));
    f.until = m_clock.NowMs() + delay;
    m_store.SetFailures(key, f);
}

void Service::Throttled(qint64 waitMs, Response& r) {
    // "/WAIT" before "/PASS NO": the program reads no tag after a refused password.
    r.lines << QStringLiteral("/WAIT %1").arg(WaitMinutes(waitMs)) << QStringLiteral("/PASS NO");
    r.outcome = QStringLiteral("throttled");
}

bool Service::TakeMailSlot(const QString& to, const QString& peer, Response& r) {
    const qint64 now = m_clock.NowMs();
    const qint64 window = qint64(m_config.windowMinutes) * 60000;
    // The asker's window first: a client past its own bound takes nothing from the recipient's.
    Store::Failures full = m_store.CountInWindow(QStringLiteral("mailfrom:") + peer, now, window);
    bool allowed = full.count <= m_config.mailsPerClient;
    if (allowed) {
        full = m_store.CountInWindow(QStringLiteral("mailto:") + to, now, window);
        allowed = full.count <= m_config.mailsPerRecipient;
    }
    if (allowed)
        return true;
    r.lines << Msg(QStringLiteral("Am trimis prea multe mesaje. Incercati din nou peste %1 minute.")
                       .arg(WaitMinutes(full.until - now)));
    r.outcome = QStringLiteral("mail-throttled");
    return false;
}

bool Service::MailCode(qint64 account, const QString& email, Response& r) {
    const QString code = RandomCode();
    QString error;
    if (!m_mailer.Send(email, QStringLiteral("Codul de confirmare Scriptorelia"),
                       QStringLiteral("Codul de confirmare a adresei de e-mail este: %1\r\n"
                                      "Codul este valabil %2 minute.")
                           .arg(code)
                           .arg(m_config.codeMinutes),
                       &error)) {
        LogLine(email, QStringLiteral("mail"), QStringLiteral("error: ") + error, 0, 0);
        r.lines << Msg(QStringLiteral("Nu am putut trimite codul de confirmare. Incercati mai tarziu."));
        return false;
    }
    m_store.SetCode(account, MakeDigest(code), m_clock.NowMs() + qint64(m_config.codeMinutes) * 60000);
    return true;
}

} // namespace backupserver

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

// What the rules of one login look at: the account's address, password and organisation, the
// client the limits count, the time of the request, the keys of its failure counters, and the
// account once it is found.
struct Service::Login {
    QString email, password, organisation, peer;
    qint64 now = 0;
    qint64 window = 0;
    QString loginKey, clientKey, knownKey;
    std::optional<Account> account;
};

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
    Login login{email, password, organisation, peer};
    login.now = m_clock.NowMs();
    login.window = qint64(m_config.windowMinutes) * 60000;
    // Failures count per account and client address, so that a stranger's wrong passwords never
    // keep the owner out from elsewhere; the client address's own total refuses it accounts that
    // never logged in from there, so that it cannot try one password on every account.
    login.loginKey = QStringLiteral("login:%1|%2").arg(email, peer);
    login.clientKey = QStringLiteral("client:") + peer;
    login.knownKey = QStringLiteral("known:%1|%2").arg(email, peer);
    const bool wantsPassword = CommandWord(request.commands.first()) == QLatin1String("/EMAIL_PASS");

    login.account = m_store.FindAccount(email);
    if (!login.account) {
        if (wantsPassword) {
            r.lines << Msg(QStringLiteral("Nu exista niciun cont pentru adresa %1.").arg(email));
            r.outcome = QStringLiteral("no-account");
            return r;
        }
        if (CreateAccount(login, r))
            return r;
    }
    if (wantsPassword) {
        MailNewPassword(login, r);
        return r;
    }
    if (!CheckPassword(login, r))
        return r;
    AnswerCommands(login, request, requestFile, r);
    return r;
}

// True when the answer is made: the account created (or refused); false when another process
// made it meanwhile, and the login goes on as an ordinary one.
bool Service::CreateAccount(Login& login, Response& r) {
    const Store::Failures made =
        m_store.CountInWindow(QStringLiteral("accounts:") + login.peer, login.now, login.window);
    if (made.count > m_config.accountsPerClient) {
        r.lines << Msg(QStringLiteral("Prea multe conturi noi de la aceasta adresa. Incercati din nou peste %1 "
                                      "minute.")
                           .arg(WaitMinutes(made.until - login.now)));
        r.outcome = QStringLiteral("accounts-throttled");
        return true;
    }
    if (!TakeMailSlot(login.email, login.peer, r))
        return true;
    Account a;
    a.email = login.email;
    a.organisation = login.organisation;
    a.passwordDigest = MakeDigest(login.password);
    a.created = m_clock.Today();
    if (m_store.CreateAccount(a)) {
        login.account = m_store.FindAccount(login.email);
        if (!login.account)
            throw sc::Error(tr("Contul nou nu a fost gasit."));
        m_store.SetFailures(login.knownKey, {1, login.now});
        if (!MailCode(login.account->id, login.email, r)) {
            r.outcome = QStringLiteral("mail-failed");
            return true;
        }
        r.lines
            << Msg(QStringLiteral("Am creat contul. Codul de confirmare a fost trimis la adresa %1.").arg(login.email))
            << QStringLiteral("/CODCONF NO")
            << QStringLiteral("/DATAIN ") + a.created.toString(QStringLiteral("dd.MM.yyyy"));
        r.outcome = QStringLiteral("account-created");
        return true;
    }
    login.account = m_store.FindAccount(login.email); // made meanwhile by another process: an ordinary login
    if (!login.account)
        throw sc::Error(tr("Contul nu a putut fi creat."));
    return false;
}

// The digest cannot be mailed back: a new password goes to the account's address. The old one
// keeps working until the new one is used, so that nobody can lock an account out by asking for
// its password. At most one such mail a minute per account, and the mail windows besides.
void Service::MailNewPassword(Login& login, Response& r) {
    const QString& email = login.email;
    const QString mailKey = QStringLiteral("mail:") + email;
    const qint64 mailWait = m_store.GetFailures(mailKey).until - login.now;
    if (mailWait > 0) {
        r.lines << Msg(QStringLiteral("O parola noua a fost trimisa de curand. Incercati din nou peste %1 secunde.")
                           .arg((mailWait + 999) / 1000));
        r.outcome = QStringLiteral("password-mail-throttled");
        return;
    }
    if (!TakeMailSlot(email, login.peer, r))
        return;
    const QString fresh = RandomPassword();
    QString mailError;
    //: The subject of the mail with a new password
    if (!m_mailer.Send(email, tr("Parola noua Scriptorelia"),
                       //: The mail with a new password: %1 the account's e-mail address, %2 the password
                       tr("Parola noua pentru contul %1 este: %2\r\n"
                          "Parola veche ramane valabila pana la prima folosire a celei noi.")
                           .arg(email, fresh),
                       &mailError)) {
        LogLine(email, QStringLiteral("mail"), QStringLiteral("error: ") + mailError, 0, 0);
        r.lines << Msg(QStringLiteral("Nu am putut trimite parola. Incercati mai tarziu."));
        r.outcome = QStringLiteral("mail-failed");
        return;
    }
    m_store.SetPendingPassword(login.account->id, MakeDigest(fresh));
    m_store.SetFailures(mailKey, {1, login.now + kPasswordMailGapMs});
    r.lines << Msg(QStringLiteral("O parola noua a fost trimisa la adresa %1.").arg(email));
    r.outcome = QStringLiteral("password-mailed");
}

// The counters are in the database, so that every server process sees them and a restart does
// not reset them. A try refused for them counts no failure and checks no password. False with the
// refusal in `r`.
bool Service::CheckPassword(Login& login, Response& r) {
    const qint64 now = login.now;
    const Store::Failures failures = m_store.GetFailures(login.loginKey);
    if (failures.until > now) {
        Throttled(failures.until - now, r);
        return false;
    }
    const Store::Failures client = m_store.GetFailures(login.clientKey);
    const bool known = m_store.GetFailures(login.knownKey).count > 0;
    if (!known && client.until > now && client.count >= m_config.clientFailures) {
        Throttled(client.until - now, r);
        return false;
    }
    Account& account = *login.account;
    bool matches = MatchesDigest(login.password, account.passwordDigest);
    if (!matches && !account.pendingDigest.isEmpty() && MatchesDigest(login.password, account.pendingDigest)) {
        m_store.SetPassword(account.id, account.pendingDigest);
        matches = true;
    }
    if (!matches) {
        CountFailure(login.loginKey);
        m_store.CountInWindow(login.clientKey, now, login.window);
        r.lines << QStringLiteral("/PASS NO");
        r.outcome = QStringLiteral("wrong-password");
        return false;
    }
    if (failures.count > 0)
        m_store.ClearFailures(login.loginKey);
    if (!known)
        m_store.SetFailures(login.knownKey, {1, now});
    return true;
}

// The commands of a logged-in account, in the order the request gives them; an account whose
// address is not confirmed yet may only give its code and ask for its details.
void Service::AnswerCommands(Login& login, const Request& request, const QString& requestFile, Response& r) {
    // A code that expired, or that was tried too often, counts no more: a login without a code
    // (the owner's, with the password) asks for a new one, within the mail windows.
    const QString& email = login.email;
    std::optional<Account>& account = login.account;
    bool confirmed = account->confirmed;
    bool triesCode = false;
    for (const QString& line : request.commands)
        triesCode = triesCode || CommandWord(line) == QLatin1String("/CHECKCOD");
    if (!confirmed && !triesCode && (account->codeExpires <= login.now || account->codeTries >= m_config.codeTries) &&
        TakeMailSlot(email, login.peer, r)) {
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
            if (!confirmed)
                confirmed = CheckCode(login, line, r);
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
}

// "/CHECKCOD code" of an account not yet confirmed; true when the code confirms it.
bool Service::CheckCode(Login& login, const QString& line, Response& r) {
    login.account = m_store.FindAccount(login.email);
    const Account& account = *login.account;
    if (account.codeExpires <= login.now) {
        r.lines << Msg(QStringLiteral("Codul nu mai este valabil. Conectati-va din nou la cont si va trimitem "
                                      "un cod nou."));
        r.outcome = QStringLiteral("code-expired");
    } else if (!m_store.TakeCodeTry(account.id, m_config.codeTries)) {
        r.lines << Msg(QStringLiteral("Codul a fost gresit de prea multe ori. Conectati-va din nou la cont si "
                                      "va trimitem un cod nou."));
        r.outcome = QStringLiteral("code-locked");
    } else if (MatchesDigest(CommandArgument(line), account.codeDigest)) {
        m_store.Confirm(account.id);
        r.outcome = QStringLiteral("confirmed");
        return true;
    } else {
        r.lines << Msg(QStringLiteral("Codul de verificare este gresit!"));
        r.outcome = QStringLiteral("wrong-code");
    }
    return false;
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
    //: The subject of the mail with the confirmation code
    if (!m_mailer.Send(email, tr("Codul de confirmare Scriptorelia"),
                       //: The mail with the confirmation code: %1 the code, %2 how many minutes it is valid
                       tr("Codul de confirmare a adresei de e-mail este: %1\r\n"
                          "Codul este valabil %2 minute.")
                           .arg(code, QString::number(m_config.codeMinutes)),
                       &error)) {
        LogLine(email, QStringLiteral("mail"), QStringLiteral("error: ") + error, 0, 0);
        r.lines << Msg(QStringLiteral("Nu am putut trimite codul de confirmare. Incercati mai tarziu."));
        return false;
    }
    m_store.SetCode(account, MakeDigest(code), m_clock.NowMs() + qint64(m_config.codeMinutes) * 60000);
    return true;
}

} // namespace backupserver

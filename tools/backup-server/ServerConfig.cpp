/*
 * Turns an INI file into a ServerConfig and, separately, checks that a certificate and a key can
 * serve TLS together. Both functions collect problems as text instead of stopping at the first, so
 * that one run shows the operator as many faults as possible. ReadConfig reads through a Reader,
 * whose getters append to the caller's list and still return a value, which lets reading go on
 * after a bad key. Only the presence of the list's entries tells a good configuration from a bad
 * one. ReadConfig does not look inside the certificate and key files; Service::Start calls
 * CheckCertificateAndKey for that before it listens.
 */
#include "tools/backup-server/ServerConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSslKey>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace backupserver {

namespace {

// Typed access to the settings, with the checks in the getters. Problems are added to the list and
// it is never cleared here, so messages the caller already had stay in it.
class Reader {
public:
    Reader(const QString& path, QStringList* problems) : m_settings(path, QSettings::IniFormat), m_problems(problems) {}

    // The fallback stands in only for an absent key. A key that is present with nothing after the
    // "=" gives an empty string, which the callers treat as missing or wrong.
    QString Text(const QString& key, const QString& fallback = {}) {
        return m_settings.value(key, fallback).toString().trimmed();
    }
    // Both limits are inclusive. The fallback is returned as it is, without a range check, when
    // the key is absent; a bad value also yields the fallback, but with a problem. For example,
    // server/port=70000 is above 65535, so it is reported and 1235 is returned.
    qint64 Number(const QString& key, qint64 fallback, qint64 min, qint64 max) {
        if (!m_settings.contains(key))
            return fallback;
        bool ok = false;
        // Base 10 and the whole text must be a number: "10MB", "0x10" and an empty value all leave
        // ok false.
        const qint64 v = Text(key).toLongLong(&ok);
        if (!ok || v < min || v > max) {
            Problem(QCoreApplication::translate("backupserver", "%1: trebuie un numar intre %2 si %3")
                        .arg(key, QString::number(min), QString::number(max)));
            return fallback;
        }
        return v;
    }
    // Letter case does not matter. Any other word, and an empty value, is reported instead of
    // being taken for false.
    bool Flag(const QString& key, bool fallback) {
        if (!m_settings.contains(key))
            return fallback;
        const QString v = Text(key).toLower();
        if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
            return false;
        Problem(QCoreApplication::translate("backupserver", "%1: trebuie true sau false").arg(key));
        return fallback;
    }
    // The path is returned even when a problem was reported, so a non-empty result does not prove
    // that the file can be read. "required" matters only for an empty value: an optional file that
    // is named must still exist and be readable. A relative path counts from the working directory
    // of the process, not from the configuration file.
    QString ExistingFile(const QString& key, bool required) {
        const QString v = Text(key);
        if (v.isEmpty()) {
            if (required)
                //: %1 is a setting of the configuration file, such as mail/host
                Problem(QCoreApplication::translate("backupserver", "%1: lipseste").arg(key));
        } else if (!QFileInfo(v).isFile() || !QFileInfo(v).isReadable()) {
            Problem(QCoreApplication::translate("backupserver", "%1: fisierul %2 nu exista sau nu poate fi citit")
                        .arg(key, v));
        }
        return v;
    }
    // Always required, and never created here: a folder that does not exist yet is a problem.
    QString Folder(const QString& key) {
        const QString v = Text(key);
        if (v.isEmpty())
            Problem(QCoreApplication::translate("backupserver", "%1: lipseste").arg(key));
        else if (!QFileInfo(v).isDir() || !QFileInfo(v).isWritable())
            Problem(QCoreApplication::translate("backupserver", "%1: dosarul %2 nu exista sau nu se poate scrie in el")
                        .arg(key, v));
        return v;
    }
    void Problem(const QString& text) { *m_problems << text; }
    QSettings& Settings() { return m_settings; }

private:
    QSettings m_settings;
    // Not owned; the caller's list must outlive the reader.
    QStringList* m_problems;
};

// A key protected by a pass phrase cannot be read by an unattended service: the phrase is not
// asked for (OpenSSL would ask on the terminal).
int NoPassPhrase(char*, int, int, void*) {
    return 0;
}

// Reads at most 1 MiB (1 << 20 bytes), so a wrong path to a huge file costs little. A file that
// cannot be opened gives an empty array, which then fails as "no PEM" in the caller.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray();
}

} // namespace

// The certificate and the key are judged independently, so both can be reported at once; whether
// they belong together is asked only when both were parsed.
QStringList CheckCertificateAndKey(const QString& certificateFile, const QString& keyFile) {
    const QByteArray certificatePem = ReadAll(certificateFile);
    const QByteArray keyPem = ReadAll(keyFile);
    // A memory BIO reads straight from the array and keeps no copy. The arrays are declared before
    // the BIOs and so are destroyed after them; keep that order.
    std::unique_ptr<BIO, decltype(&BIO_free)> certificateBio(
        BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())),
                                                     &BIO_free);
    // Only the first certificate in the file is read; it is the one the key is compared with.
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        certificateBio ? PEM_read_bio_X509(certificateBio.get(), nullptr, NoPassPhrase, nullptr) : nullptr, &X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, NoPassPhrase, nullptr) : nullptr, &EVP_PKEY_free);
    QStringList problems;
    if (!certificate)
        problems << QCoreApplication::translate("backupserver", "%1: %2 nu contine un certificat PEM")
                        .arg(QStringLiteral("server/certificate"), certificateFile);
    // OpenSSL parses more kinds of key than QSslKey is asked for here. QSslKey must be told the
    // algorithm, so RSA and EC are tried in turn, and only a key that is null as both is refused,
    // such as a DSA key.
    if (!key) {
        problems << QCoreApplication::translate("backupserver",
                                                "%1: %2 nu contine o cheie privata PEM care se poate citi fara parola")
                        .arg(QStringLiteral("server/key"), keyFile);
    } else if (QSslKey(keyPem, QSsl::Rsa).isNull() && QSslKey(keyPem, QSsl::Ec).isNull()) {
        problems << QCoreApplication::translate("backupserver", "%1: cheia din %2 nu este RSA sau EC")
                        .arg(QStringLiteral("server/key"), keyFile);
    }
    if (certificate && key && X509_check_private_key(certificate.get(), key.get()) != 1)
        problems << QCoreApplication::translate("backupserver", "%1: cheia din %2 nu este cheia certificatului din %3")
                        .arg(QStringLiteral("server/key"), keyFile, certificateFile);
    ERR_clear_error(); // what failed is said above; nothing is left for the TLS layer to find
    return problems;
}

// Returns early only when the file is missing or cannot be read. Otherwise every section is
// visited, but of [database] and [mail] only the keys of the chosen driver or mode are checked.
ServerConfig ReadConfig(const QString& path, QStringList* problems) {
    ServerConfig c;
    // QSettings takes a missing file for an empty one without an error, so this must be tested
    // before the reader is made.
    if (!QFileInfo(path).isFile()) {
        *problems << QCoreApplication::translate("backupserver", "Fisierul de configurare %1 nu exista.").arg(path);
        return c;
    }
    Reader r(path, problems);
    if (r.Settings().status() != QSettings::NoError) {
        r.Problem(
            QCoreApplication::translate("backupserver", "Fisierul de configurare %1 nu poate fi citit.").arg(path));
        return c;
    }
    // Without the key this replaces the structure's QHostAddress::Any, so the service then listens
    // on all IPv4 addresses only.
    const QString listen = r.Text(QStringLiteral("server/listen"), QStringLiteral("0.0.0.0"));
    // Takes an address in numbers only; a host name is not looked up and is reported.
    if (!c.listen.setAddress(listen))
        r.Problem(QCoreApplication::translate("backupserver", "%1: %2 nu este o adresa IP")
                      .arg(QStringLiteral("server/listen"), listen));
    // 0: a free port the system picks, reported on start (tests, several instances on one host).
    c.port = quint16(r.Number(QStringLiteral("server/port"), 1235, 0, 65535));
    c.certificate = r.ExistingFile(QStringLiteral("server/certificate"), true);
    c.key = r.ExistingFile(QStringLiteral("server/key"), true);
    // The limits below leave out the two characters of the CR LF: 7 - 2 = 5 and 20 - 2 = 18. An
    // absent key gives an empty text and fails the same test, which makes this setting required.
    c.publicAddress = r.Text(QStringLiteral("server/public_address"));
    // The client takes the address file only when it is 7 to 20 characters with its CR LF.
    if (c.publicAddress.size() < 5 || c.publicAddress.size() > 18 || c.publicAddress.contains(QLatin1Char(' ')))
        r.Problem(
            QCoreApplication::translate("backupserver", "%1: trebuie o adresa de 5 pana la 18 caractere, fara spatii")
                .arg(QStringLiteral("server/public_address")));
    c.httpPort = quint16(r.Number(QStringLiteral("server/http_port"), 80, 0, 65535));
    c.httpsPort = quint16(r.Number(QStringLiteral("server/https_port"), 0, 0, 65535));

    // Must come before the database section, which derives the default SQLite path from it.
    c.storage = r.Folder(QStringLiteral("storage/folder"));

    DatabaseSettings& d = c.database;
    d.driver = r.Text(QStringLiteral("database/driver"), QStringLiteral("sqlite")).toLower();
    if (d.driver == QLatin1String("sqlite")) {
        d.path = r.Text(QStringLiteral("database/path"));
        // With the storage folder /srv/backup this gives /srv/backup/backup-server.sqlite. When
        // the storage folder is missing too, the path stays empty and only storage/folder is
        // reported.
        if (d.path.isEmpty() && !c.storage.isEmpty())
            d.path = QDir(c.storage).filePath(QStringLiteral("backup-server.sqlite"));
        // The folder is tested and not the file, which may not exist before the first start;
        // SQLite also creates its journal beside the database.
        if (!d.path.isEmpty() && !QFileInfo(QFileInfo(d.path).absolutePath()).isWritable())
            r.Problem(QCoreApplication::translate("backupserver", "%1: nu se poate scrie in dosarul lui %2")
                          .arg(QStringLiteral("database/path"), d.path));
    } else if (d.driver == QLatin1String("postgresql")) {
        d.host = r.Text(QStringLiteral("database/host"), QStringLiteral("localhost"));
        d.port = int(r.Number(QStringLiteral("database/port"), 5432, 1, 65535));
        d.name = r.Text(QStringLiteral("database/name"));
        d.user = r.Text(QStringLiteral("database/user"));
        // Only the path is kept here, unlike the mail password, which is read below.
        d.passwordFile = r.ExistingFile(QStringLiteral("database/password_file"), false);
        if (d.name.isEmpty())
            r.Problem(QCoreApplication::translate("backupserver", "%1: lipseste").arg(QStringLiteral("database/name")));
    } else {
        r.Problem(QCoreApplication::translate("backupserver", "%1: trebuie sqlite sau postgresql, nu %2")
                      .arg(QStringLiteral("database/driver"), d.driver));
    }

    MailSettings& m = c.mail;
    m.mode = r.Text(QStringLiteral("mail/mode"), QStringLiteral("outbox")).toLower();
    // Read in both modes, but required only for smtp.
    m.from = r.Text(QStringLiteral("mail/from"));
    if (m.mode == QLatin1String("outbox")) {
        m.outboxFolder = r.Folder(QStringLiteral("mail/outbox"));
    } else if (m.mode == QLatin1String("smtp")) {
        m.host = r.Text(QStringLiteral("mail/host"));
        if (m.host.isEmpty())
            r.Problem(QCoreApplication::translate("backupserver", "%1: lipseste").arg(QStringLiteral("mail/host")));
        m.port = quint16(r.Number(QStringLiteral("mail/port"), 587, 1, 65535));
        m.startTls = r.Flag(QStringLiteral("mail/starttls"), true);
        m.user = r.Text(QStringLiteral("mail/user"));
        const QString passwordFile = r.ExistingFile(QStringLiteral("mail/password_file"), false);
        // The path comes back even when the file failed its check, hence the second test on
        // opening. Only the first line counts, and blanks at its ends are cut off along with the
        // line break.
        if (!passwordFile.isEmpty()) {
            QFile f(passwordFile);
            if (f.open(QIODevice::ReadOnly))
                m.password = QString::fromUtf8(f.readLine()).trimmed();
        }
        m.caFile = r.ExistingFile(QStringLiteral("mail/ca_file"), false);
        if (m.from.isEmpty())
            r.Problem(QCoreApplication::translate("backupserver", "%1: lipseste").arg(QStringLiteral("mail/from")));
    } else {
        r.Problem(QCoreApplication::translate("backupserver", "%1: trebuie smtp sau outbox, nu %2")
                      .arg(QStringLiteral("mail/mode"), m.mode));
    }

    // From here on the fallbacks are the defaults of ServerConfig, so each default is written in
    // one place. The upper limit of 1 TiB leaves room for the sums the service makes in 64 bits,
    // such as four times maxArchive.
    c.maxArchive = r.Number(QStringLiteral("limits/max_archive_bytes"), c.maxArchive, 1024, qint64(1) << 40);
    c.maxCopies = int(r.Number(QStringLiteral("limits/max_copies"), c.maxCopies, 1, 1000000));
    c.maxBytes = r.Number(QStringLiteral("limits/max_account_bytes"), c.maxBytes, 1024, qint64(1) << 50);
    c.loginDelayMs = int(r.Number(QStringLiteral("limits/login_delay_ms"), c.loginDelayMs, 0, 600000));
    // The largest value is one day, 86400000 ms, which still fits an int.
    c.loginDelayMaxMs = int(r.Number(QStringLiteral("limits/login_delay_max_ms"), c.loginDelayMaxMs, 0, 86400000));
    // The counts from here on start at 1: a zero is reported and does not switch a limit off.
    c.clientFailures = int(r.Number(QStringLiteral("limits/client_failures"), c.clientFailures, 1, 1000000));
    c.codeMinutes = int(r.Number(QStringLiteral("limits/code_minutes"), c.codeMinutes, 1, 100000));
    c.codeTries = int(r.Number(QStringLiteral("limits/code_tries"), c.codeTries, 1, 100));
    // The largest window, 100000 minutes, is 6000000000 ms, more than a 32-bit int holds; a
    // conversion to milliseconds needs 64 bits. The same goes for codeMinutes.
    c.windowMinutes = int(r.Number(QStringLiteral("limits/window_minutes"), c.windowMinutes, 1, 100000));
    c.mailsPerRecipient = int(r.Number(QStringLiteral("limits/mails_per_recipient"), c.mailsPerRecipient, 1, 1000000));
    c.mailsPerClient = int(r.Number(QStringLiteral("limits/mails_per_client"), c.mailsPerClient, 1, 1000000));
    c.accountsPerClient = int(r.Number(QStringLiteral("limits/accounts_per_client"), c.accountsPerClient, 1, 1000000));
    return c;
}

} // namespace backupserver

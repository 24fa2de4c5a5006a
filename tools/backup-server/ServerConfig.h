#pragma once

#include "tools/backup-server/Mail.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

// The service's configuration file: an INI file with the sections [server], [storage],
// [database], [mail] and [limits] (see backup-server.conf.example for every key).
namespace backupserver {

struct DatabaseSettings {
    QString driver = QStringLiteral("sqlite"); // "sqlite" or "postgresql"
    QString path;                              // sqlite: the database file
    QString host;                              // postgresql
    int port = 5432;
    QString name;
    QString user;
    QString passwordFile; // postgresql: a file whose first line is the password
};

struct ServerConfig {
    QHostAddress listen = QHostAddress::Any;
    quint16 port = 1235;
    QString certificate;
    QString key;
    QString publicAddress;
    quint16 httpPort = 80; // 0: no plain HTTP
    quint16 httpsPort = 0; // 0: no HTTPS
    QString storage;
    DatabaseSettings database;
    MailSettings mail;
    qint64 maxArchive = qint64(512) << 20;
    int maxCopies = 50;
    qint64 maxBytes = qint64(10) << 30;
    // After a failed login the account is refused from that client address for a delay that
    // doubles with each further failure there; a good login ends it.
    int loginDelayMs = 1000;
    int loginDelayMaxMs = 300000;
    // One client address with this many failed logins within a window is refused for accounts
    // that never logged in from it; accounts that did are never refused for others' failures.
    int clientFailures = 20;
    int codeMinutes = 60; // a confirmation code is good for this long
    int codeTries = 5;    // ... and for this many wrong tries; then only a new code counts
    // Within each window of this length: mails to one address, mails asked for from one client
    // address, and accounts made from one client address.
    int windowMinutes = 60;
    int mailsPerRecipient = 3;
    int mailsPerClient = 10;
    int accountsPerClient = 5;
};

// Reads the file; every problem found goes to *problems (in Romanian), and the result is usable
// only when there is none.
ServerConfig ReadConfig(const QString& path, QStringList* problems);

// What is wrong with the certificate and key files (in Romanian): a certificate that is not PEM,
// a key that cannot be read without a pass phrase or is of a kind the TLS layer does not take, a
// key that is not the certificate's. Empty when the pair can serve TLS.
QStringList CheckCertificateAndKey(const QString& certificateFile, const QString& keyFile);

} // namespace backupserver

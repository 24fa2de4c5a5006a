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
    int loginDelayMs = 1000; // first delay after a failed login; doubles with each failure
    int loginDelayMaxMs = 300000;
    int codeMinutes = 60 * 24; // a confirmation code is good for this long
    int codeTries = 5;         // ... and for this many wrong tries
};

// Reads the file; every problem found goes to *problems (in Romanian), and the result is usable
// only when there is none.
ServerConfig ReadConfig(const QString& path, QStringList* problems);

} // namespace backupserver

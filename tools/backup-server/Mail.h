#pragma once

#include <QString>
#include <QtGlobal>

// How the backup service sends its mail: through an SMTP relay, or into an outbox folder, one
// file per message (a local installation, the tests).
struct MailSettings {
    QString mode; // "smtp" or "outbox"
    QString outboxFolder;
    QString host;
    quint16 port = 587;
    bool startTls = true;
    QString user;
    QString password;
    QString from;
    QString caFile; // PEM certificates trusted for the relay instead of the system store
};

// Sends one plain-text message (UTF-8) per call. Synchronous: every network step has a bounded
// timeout, so a silent relay ends in an error, never a hang. The error text never holds the
// body or the password: both may carry secrets.
class Mailer {
public:
    explicit Mailer(MailSettings settings);
    bool Send(const QString& to, const QString& subject, const QString& body, QString* error);

private:
    bool SendSmtp(const QByteArray& to, const QByteArray& message, QString* error);
    bool SendOutbox(const QByteArray& message, QString* error);

    MailSettings m_settings;
};

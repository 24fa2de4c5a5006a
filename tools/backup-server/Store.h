#pragma once

#include "tools/backup-server/ServerConfig.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Accounts, the index of stored copies and the failed-login counters, in a database through
// Qt SQL (SQLite or PostgreSQL). Several server processes may share one PostgreSQL database:
// ids come from the database, and every change is a single statement or one transaction.
namespace backupserver {

struct Account {
    qint64 id = 0;
    QString email;
    QString organisation;
    QString passwordDigest;
    QString pendingDigest; // a password sent by mail, good until the account logs in with it
    QDate created;
    bool confirmed = false;
    QString codeDigest;
    qint64 codeExpires = 0; // ms since the epoch
    int codeTries = 0;
};

struct StoredCopy {
    qint64 id = 0;
    qint64 account = 0;
    double dataOra = 0;
    QString obs;
    qint64 size = 0;
};

class Store {
public:
    // Opens the database and makes the tables that are missing. Throws sc::Error.
    explicit Store(const DatabaseSettings& settings);
    ~Store();

    std::optional<Account> FindAccount(const QString& email);
    // Creates the account; when another process created it first, false.
    bool CreateAccount(const Account& account);
    void SetPassword(qint64 account, const QString& digest);
    void SetPendingPassword(qint64 account, const QString& digest);
    void SetCode(qint64 account, const QString& codeDigest, qint64 expires);
    // Takes one of the code's tries when fewer than `maxTries` were taken (one statement, so that
    // processes checking codes at once never take more); false when none is left.
    bool TakeCodeTry(qint64 account, int maxTries);
    void Confirm(qint64 account);

    // Counters of the limits, per key ("login:account|address", "client:address", "mailto:..."):
    // a count, and a time (ms since the epoch) until which it holds.
    struct Failures {
        int count = 0;
        qint64 until = 0;
    };
    Failures GetFailures(const QString& key);
    void SetFailures(const QString& key, const Failures& failures);
    void ClearFailures(const QString& key);
    // One more in the key's window, in one statement (several processes may count at once): a
    // window that ended at `now` or before starts again at 1 and lasts `windowMs`. The counter
    // after the step.
    Failures CountInWindow(const QString& key, qint64 now, qint64 windowMs);

    // A copy being stored: an index row not yet confirmed, whose id names the file. The account's
    // rows, those still being stored included, are counted and the new one added in one
    // transaction that holds the account's row, so that copies stored at once by several
    // processes never go past the limits; 0 when the new copy would.
    enum class Quota { Within, Copies, Bytes };
    qint64 BeginCopy(qint64 account, double dataOra, const QString& obs, qint64 size, int maxCopies, qint64 maxBytes,
                     Quota* over);
    void ConfirmCopy(qint64 id);
    void DropCopy(qint64 id);
    // Unconfirmed rows older than `olderThan` (ms since the epoch), left by a process that ended.
    QList<qint64> StaleCopies(qint64 olderThan);
    // The account's confirmed copies, oldest first.
    QList<StoredCopy> Copies(qint64 account);
    std::optional<StoredCopy> Copy(qint64 account, qint64 id);
    // The SHA-256 (hex) of a copy's bytes; the account's confirmed copy with these bytes.
    void SetCopyDigest(qint64 id, qint64 account, const QString& digest);
    std::optional<qint64> CopyWithDigest(qint64 account, const QString& digest);

private:
    void EnsureDigestTable();
    bool m_digestTable = false;
    void Exec(const QString& sql);
    void CreateSchema();
    QSqlDatabase Db() const;
    QString m_connection;
    bool m_postgres = false;
};

} // namespace backupserver

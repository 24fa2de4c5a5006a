/*
 * Runs the SQL behind accounts, stored copies and limit counters, on SQLite or PostgreSQL. The
 * constructor opens a named connection and makes the main tables, so the other methods fetch that
 * connection through Db() and can count on those tables; the digest table is made at first use.
 * Most methods are one bound statement sent through Run, and SQL errors leave as a thrown
 * sc::Error. A copy starts as an unconfirmed row from BeginCopy, then ConfirmCopy makes it visible
 * to the lookups or DropCopy removes it. Unconfirmed rows count against the account's limits all
 * the same.
 */
#include "tools/backup-server/Store.h"

#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace backupserver {

namespace {

// Returns the error for the caller to throw. Both values go into one arg() call, so a "%2" inside
// the SQL text is not taken for a placeholder.
sc::Error SqlError(const QString& what, const QSqlError& error) {
    return sc::Error(QCoreApplication::translate("backupserver", "Baza de date: %1: %2").arg(what, error.text()));
}

// Binds the values in order; a null QString is bound as '' (every text column is NOT NULL).
void Bind(QSqlQuery& q, const QVariantList& values) {
    // Values match the placeholders by position alone, so a list in the wrong order is bound
    // without complaint. Without the swap a null QString would arrive as SQL NULL and be refused
    // by the NOT NULL columns.
    for (const QVariant& v : values)
        q.addBindValue(v.typeId() == QMetaType::QString && v.toString().isNull() ? QVariant(QStringLiteral("")) : v);
}

// A prepared statement with its values bound in order, run at once.
QSqlQuery Run(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw SqlError(sql, q.lastError());
    Bind(q, values);
    if (!q.exec())
        throw SqlError(sql, q.lastError());
    // The query comes back positioned before its first row: callers must call next() before
    // reading a value.
    return q;
}

// A statement without values, not prepared (PostgreSQL prepares no transaction statements).
void Plain(const QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw SqlError(sql, q.lastError());
}

// Reads by position, so the indexes must follow kAccountColumns exactly, and the query must stand
// on a row. The date is kept as ISO text, as CreateAccount writes it.
Account ReadAccount(const QSqlQuery& q) {
    Account a;
    a.id = q.value(0).toLongLong();
    a.email = q.value(1).toString();
    a.organisation = q.value(2).toString();
    a.passwordDigest = q.value(3).toString();
    a.pendingDigest = q.value(4).toString();
    a.created = QDate::fromString(q.value(5).toString(), Qt::ISODate);
    a.confirmed = q.value(6).toInt() != 0;
    a.codeDigest = q.value(7).toString();
    a.codeExpires = q.value(8).toLongLong();
    a.codeTries = q.value(9).toInt();
    return a;
}

// The braces fill StoredCopy in the order of its fields, which must stay the order of kCopyColumns
// too.
StoredCopy ReadCopy(const QSqlQuery& q) {
    return {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toDouble(), q.value(3).toString(),
            q.value(4).toLongLong()};
}

// The order is a contract with ReadAccount: a new column goes at the end, with a new index there.
const char* const kAccountColumns =
    "id, email, organisation, password, pending, created, confirmed, code, code_expires, code_tries";
const char* const kCopyColumns = "id, account, dataora, obs, size";

} // namespace

// The random connection name keeps two Store objects in one process apart, since Qt registers
// connections by name. Any driver setting other than "postgresql" selects SQLite.
Store::Store(const DatabaseSettings& settings)
    : m_connection(QUuid::createUuid().toString()), m_postgres(settings.driver == QLatin1String("postgresql")) {
    QSqlDatabase db =
        QSqlDatabase::addDatabase(m_postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        throw sc::Error(
            QCoreApplication::translate("backupserver", "Lipseste modulul Qt SQL pentru %1.").arg(settings.driver));
    if (m_postgres) {
        db.setHostName(settings.host);
        db.setPort(settings.port);
        db.setDatabaseName(settings.name);
        db.setUserName(settings.user);
        // Only the first line of the file is used, trimmed, so that its line ending does not
        // become part of the password.
        if (!settings.passwordFile.isEmpty()) {
            QFile f(settings.passwordFile);
            if (f.open(QIODevice::ReadOnly))
                db.setPassword(QString::fromUtf8(f.readLine()).trimmed());
        }
    } else {
        db.setDatabaseName(settings.path);
        // A statement that meets another connection's lock waits up to 15 seconds before it fails.
        // Connect options are read at opening, so this must come before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    }
    if (!db.open())
        //: what failed with the database: opening it
        throw SqlError(QCoreApplication::translate("backupserver", "deschidere"), db.lastError());
    if (!m_postgres) {
        // With WAL, readers go on while one writer works; FULL syncs the log at each commit, so a
        // committed row survives a power cut. The synchronous setting belongs to the connection
        // and has to be set at every opening.
        Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        Exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    CreateSchema();
}

Store::~Store() {
    {
        // The inner scope destroys this handle before removeDatabase, which needs that no
        // QSqlDatabase object still refers to the connection.
        QSqlDatabase db = Db();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// The false stops Qt from reopening a closed connection on lookup. Qt hands a connection only to
// the thread that owns it, so a Store stays on the thread that made it.
QSqlDatabase Store::Db() const {
    return QSqlDatabase::database(m_connection, false);
}

// The tables are made only when they are missing, so that a start says nothing about the ones
// it finds (PostgreSQL reports every CREATE ... IF NOT EXISTS of an existing one). Two processes
// starting at once may both find one missing: the loser's "already exists" is taken as done.
void Store::CreateSchema() {
    // A table that exists is left as it is: a column added to these statements reaches new
    // databases only, and older ones need an ALTER TABLE of their own.
    QSqlDatabase db = Db();
    QStringList existing = db.tables();
    for (QString& t : existing)
        t = t.toLower();
    // Both forms let the database give the ids. AUTOINCREMENT also keeps SQLite from reusing the
    // id of a deleted row, which matters because a copy's id names its file.
    const QString id =
        m_postgres ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    if (!existing.contains(QLatin1String("accounts")))
        Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS accounts (id %1, email TEXT NOT NULL UNIQUE, "
                            "organisation TEXT NOT NULL, password TEXT NOT NULL, pending TEXT NOT NULL DEFAULT '', "
                            "created TEXT NOT NULL, confirmed INTEGER NOT NULL DEFAULT 0, "
                            "code TEXT NOT NULL DEFAULT '', code_expires BIGINT NOT NULL DEFAULT 0, "
                            "code_tries INTEGER NOT NULL DEFAULT 0)")
                 .arg(id));
    if (!existing.contains(QLatin1String("copies"))) {
        Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS copies (id %1, account BIGINT NOT NULL, "
                            "dataora DOUBLE PRECISION NOT NULL, obs TEXT NOT NULL, size BIGINT NOT NULL, "
                            "confirmed INTEGER NOT NULL DEFAULT 0, begun BIGINT NOT NULL)")
                 .arg(id));
        // Serves the listing in Copies, which filters by account and sorts by id.
        Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS copies_account ON copies (account, id)"));
    }
    if (!existing.contains(QLatin1String("failures")))
        Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS failures (k TEXT PRIMARY KEY, count INTEGER NOT NULL, "
                            "until_ms BIGINT NOT NULL)"));
}

void Store::Exec(const QString& sql) {
    QSqlQuery q(Db());
    if (!q.exec(sql)) {
        // Two processes starting at once may race on CREATE ... IF NOT EXISTS in PostgreSQL.
        const QString code = q.lastError().nativeErrorCode();
        // 23505 is PostgreSQL's unique violation and 42P07 its duplicate table. Keep Exec for
        // schema statements: an INSERT sent through it would have a duplicate key reported as
        // success.
        if (m_postgres && (code == QLatin1String("23505") || code == QLatin1String("42P07")))
            return;
        throw SqlError(sql, q.lastError());
    }
}

std::optional<Account> Store::FindAccount(const QString& email) {
    QSqlQuery q = Run(
        Db(), QStringLiteral("SELECT %1 FROM accounts WHERE email = ?").arg(QLatin1String(kAccountColumns)), {email});
    if (!q.next())
        return std::nullopt;
    return ReadAccount(q);
}

// Does not use Run, because a failed insert is not yet an error here: if the email can now be
// found, the UNIQUE constraint refused a second account and the answer is false. This needs no
// error codes of either driver. The id, pendingDigest, confirmed and codeTries of the argument are
// not used.
bool Store::CreateAccount(const Account& a) {
    QSqlQuery q(Db());
    q.prepare(QStringLiteral("INSERT INTO accounts (email, organisation, password, created, confirmed, code, "
                             "code_expires, code_tries) VALUES (?, ?, ?, ?, 0, ?, ?, 0)"));
    Bind(q, {a.email, a.organisation, a.passwordDigest, a.created.toString(Qt::ISODate), a.codeDigest, a.codeExpires});
    if (q.exec())
        return true;
    if (FindAccount(a.email))
        return false; // made by another process meanwhile
    //: what failed with the database: making a new account
    throw SqlError(QCoreApplication::translate("backupserver", "cont nou"), q.lastError());
}

// Clears the pending digest in the same statement, so a password sent by mail ends when a new one
// is set.
void Store::SetPassword(qint64 account, const QString& digest) {
    Run(Db(), QStringLiteral("UPDATE accounts SET password = ?, pending = '' WHERE id = ?"), {digest, account});
}

// Leaves the current password in place, so both digests stand side by side until SetPassword.
void Store::SetPendingPassword(qint64 account, const QString& digest) {
    Run(Db(), QStringLiteral("UPDATE accounts SET pending = ? WHERE id = ?"), {digest, account});
}

// The new code replaces the old one and gets its full number of tries, as the counter returns to 0
// with it.
void Store::SetCode(qint64 account, const QString& codeDigest, qint64 expires) {
    Run(Db(), QStringLiteral("UPDATE accounts SET code = ?, code_expires = ?, code_tries = 0 WHERE id = ?"),
        {codeDigest, expires, account});
}

// The affected row count is the answer. With maxTries 5, a counter at 4 becomes 5 and one row
// changes: true. At 5 the WHERE matches nothing: false, as for an unknown account. The expiry is
// not looked at here.
bool Store::TakeCodeTry(qint64 account, int maxTries) {
    const QSqlQuery q =
        Run(Db(), QStringLiteral("UPDATE accounts SET code_tries = code_tries + 1 WHERE id = ? AND code_tries < ?"),
            {account, maxTries});
    return q.numRowsAffected() == 1;
}

void Store::Confirm(qint64 account) {
    Run(Db(), QStringLiteral("UPDATE accounts SET confirmed = 1, code = '', code_expires = 0 WHERE id = ?"), {account});
}

// A key without a row reads as count 0 and until 0. A row whose time has passed is returned as it
// stands, so the caller compares `until` with the clock.
Store::Failures Store::GetFailures(const QString& key) {
    QSqlQuery q = Run(Db(), QStringLiteral("SELECT count, until_ms FROM failures WHERE k = ?"), {key});
    if (!q.next())
        return {};
    return {q.value(0).toInt(), q.value(1).toLongLong()};
}

// Writes absolute values, so the last writer wins; counting that several processes share belongs
// in CountInWindow.
void Store::SetFailures(const QString& key, const Failures& f) {
    Run(Db(),
        QStringLiteral("INSERT INTO failures (k, count, until_ms) VALUES (?, ?, ?) "
                       "ON CONFLICT (k) DO UPDATE SET count = excluded.count, until_ms = excluded.until_ms"),
        {key, f.count, f.until});
}

void Store::ClearFailures(const QString& key) {
    Run(Db(), QStringLiteral("DELETE FROM failures WHERE k = ?"), {key});
}

// The window is fixed and does not slide. With windowMs 60000, a first call at 1000 gives count 1
// until 61000, a call at 30000 gives 2 until 61000, and one at 61000 starts again with 1 until
// 121000. Both CASE expressions see the row as it was before the update, so they agree on whether
// the window ended.
Store::Failures Store::CountInWindow(const QString& key, qint64 now, qint64 windowMs) {
    QSqlQuery q = Run(Db(),
                      QStringLiteral("INSERT INTO failures (k, count, until_ms) VALUES (?, 1, ?) "
                                     "ON CONFLICT (k) DO UPDATE SET "
                                     "count = CASE WHEN failures.until_ms <= ? THEN 1 ELSE failures.count + 1 END, "
                                     "until_ms = CASE WHEN failures.until_ms <= ? THEN ? ELSE failures.until_ms END "
                                     "RETURNING count, until_ms"),
                      {key, now + windowMs, now, now, now + windowMs});
    if (!q.next())
        throw sc::Error(QCoreApplication::translate("backupserver", "Baza de date nu a dat contorul %1.").arg(key));
    return {q.value(0).toInt(), q.value(1).toLongLong()};
}

// The number of copies is tested before the bytes, so `over` says Copies when both limits are
// passed. Reaching maxBytes exactly is allowed: with 90 bytes held and a limit of 100, a copy of
// 10 fits and one of 11 does not.
qint64 Store::BeginCopy(qint64 account, double dataOra, const QString& obs, qint64 size, int maxCopies, qint64 maxBytes,
                        Quota* over) {
    QSqlDatabase db = Db();
    // SQLite: IMMEDIATE takes the write lock before the count. PostgreSQL: the account's row is
    // locked, so that a second transaction of the same account waits here for the first one.
    Plain(db, m_postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (m_postgres)
            Run(db, QStringLiteral("SELECT id FROM accounts WHERE id = ? FOR UPDATE"), {account});
        // SUM over no rows is NULL, so COALESCE gives a new account 0 bytes.
        QSqlQuery used =
            Run(db, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM copies WHERE account = ?"), {account});
        used.next();
        const qint64 copies = used.value(0).toLongLong();
        const qint64 bytes = used.value(1).toLongLong();
        // Ends the read before the same connection inserts and commits.
        used.finish();
        *over = copies >= maxCopies ? Quota::Copies : bytes + size > maxBytes ? Quota::Bytes : Quota::Within;
        qint64 id = 0;
        // Over a limit nothing is inserted, but the COMMIT below still runs to release the lock,
        // and the id stays 0.
        if (*over == Quota::Within) {
            QSqlQuery q = Run(db,
                              QStringLiteral("INSERT INTO copies (account, dataora, obs, size, confirmed, begun) "
                                             "VALUES (?, ?, ?, ?, 0, ?) RETURNING id"),
                              {account, dataOra, obs, size, QDateTime::currentMSecsSinceEpoch()});
            if (!q.next())
                throw sc::Error(
                    QCoreApplication::translate("backupserver", "Baza de date nu a dat un numar pentru copie."));
            id = q.value(0).toLongLong();
        }
        Plain(db, QStringLiteral("COMMIT"));
        return id;
    } catch (...) {
        // The rollback's own result is ignored, so that the caller gets the first error.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void Store::ConfirmCopy(qint64 id) {
    Run(Db(), QStringLiteral("UPDATE copies SET confirmed = 1 WHERE id = ?"), {id});
}

void Store::DropCopy(qint64 id) {
    Run(Db(), QStringLiteral("DELETE FROM copies WHERE id = ?"), {id});
}

// Only lists the ids and deletes nothing. `begun` is the time the copy started, so `olderThan`
// must lie further back than the longest transfer, or a copy still arriving is listed too.
QList<qint64> Store::StaleCopies(qint64 olderThan) {
    QSqlQuery q = Run(Db(), QStringLiteral("SELECT id FROM copies WHERE confirmed = 0 AND begun < ?"), {olderThan});
    QList<qint64> ids;
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

QList<StoredCopy> Store::Copies(qint64 account) {
    QSqlQuery q = Run(Db(),
                      QStringLiteral("SELECT %1 FROM copies WHERE account = ? AND confirmed = 1 ORDER BY id")
                          .arg(QLatin1String(kCopyColumns)),
                      {account});
    QList<StoredCopy> copies;
    while (q.next())
        copies << ReadCopy(q);
    return copies;
}

// The account is part of the condition, so another account's id gives the same empty answer as one
// that does not exist.
std::optional<StoredCopy> Store::Copy(qint64 account, qint64 id) {
    QSqlQuery q = Run(Db(),
                      QStringLiteral("SELECT %1 FROM copies WHERE id = ? AND account = ? AND confirmed = 1")
                          .arg(QLatin1String(kCopyColumns)),
                      {id, account});
    if (!q.next())
        return std::nullopt;
    return ReadCopy(q);
}

// The digest of each stored copy's bytes, in a table of its own made at first use: a send that is
// tried again after its answer was lost finds the copy it already stored.
void Store::EnsureDigestTable() {
    if (m_digestTable)
        return;
    if (!Db().tables().contains(QStringLiteral("copy_digests")))
        Exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS copy_digests (copy BIGINT PRIMARY KEY, account BIGINT NOT NULL, "
                           "digest TEXT NOT NULL)"));
    // Set only after the table is there: if Exec throws, the next call tries again.
    m_digestTable = true;
}

void Store::SetCopyDigest(qint64 id, qint64 account, const QString& digest) {
    EnsureDigestTable();
    Run(Db(),
        QStringLiteral("INSERT INTO copy_digests (copy, account, digest) VALUES (?, ?, ?) "
                       "ON CONFLICT (copy) DO UPDATE SET account = excluded.account, digest = excluded.digest"),
        {id, account, digest});
}

// When several copies hold the same bytes, the lowest id wins: of 4 and 9, 4. The join passes over
// digests whose copy row was dropped. Digests are compared as text, so the hex must be written in
// the same case each time.
std::optional<qint64> Store::CopyWithDigest(qint64 account, const QString& digest) {
    EnsureDigestTable();
    QSqlQuery q = Run(Db(),
                      QStringLiteral("SELECT c.id FROM copies c JOIN copy_digests d ON d.copy = c.id "
                                     "WHERE c.account = ? AND c.confirmed = 1 AND d.account = ? AND d.digest = ? "
                                     "ORDER BY c.id LIMIT 1"),
                      {account, account, digest});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

} // namespace backupserver

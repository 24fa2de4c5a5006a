#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// The users store "ini.mpg" of the data folder: a plain sequence of 67-byte records, no header,
// no trailer; an incomplete tail is ignored. Shared by the stations of a network data folder and
// never locked: every rewrite replaces the whole file in one rename, so the later rewrite wins
// and a crash leaves the old accounts or the new ones.
//
// Record layout (offsets in bytes, texts in code page 1250):
//   0  1  name length (0..32)
//   1  32 name, the first `length` bytes count
//  33  1  password field length (0..32)
//  34  32 password field, the first `length` bytes count
//  66  1  rank
struct UserRecord {
    QString name;        // empty: no user
    QByteArray password; // the stored field: empty, a digest, or a legacy text
    quint8 rank = 2;

    bool IsEmpty() const { return name.isEmpty(); }
};

namespace users {

inline constexpr int kRecordSize = 67;
inline constexpr int kTextWidth = 32;
inline constexpr quint8 kAdministrator = 0;
inline constexpr quint8 kOperator = 1;
inline constexpr quint8 kViewer = 2;
inline constexpr char kBuiltInName[] = "ADMIN";
inline constexpr char kStoreName[] = "ini.mpg";
// The largest store taken: 100 000 accounts, far past any real office. A larger file, or one that
// is not a regular file (a folder, a named pipe), is refused with an error and never read.
inline constexpr qint64 kMaxRecords = 100000;
inline constexpr qint64 kMaxStoreSize = kMaxRecords * kRecordSize;

// The name of a rank as the users list shows it; empty for a value outside 0..2.
QString RankText(int rank);

QList<UserRecord> ParseStore(const QByteArray& bytes);
QByteArray SerializeStore(const QList<UserRecord>& records);

// Path of the store in the data folder (the file name compared ignoring case).
QString StorePath(const QString& dataFolder);
// The records of the store; an empty list when the file is missing. Throws sc::Error when an
// existing file cannot be read or is refused.
QList<UserRecord> ReadStore(const QString& path);
// Writes the records into a new file beside the store and renames it over the old one. Throws
// sc::Error; the old store is then untouched.
void WriteStore(const QString& path, const QList<UserRecord>& records);

// The first record whose name is exactly `name` (bytes compared, case counts), when its password
// field matches `password`; both are cut to 32 characters first. Names are unique in a store the
// users window wrote, so only that first record counts: a sign-in checks at most one digest,
// however many records repeat the name. A missing store is created with the built-in account
// ADMIN (empty password, rank 0). No match: an empty record. Throws sc::Error as ReadStore.
UserRecord FindUser(const QString& dataFolder, const QString& name, const QString& password);

} // namespace users

// Password fields. A digest is "s" + base64url(6-byte salt) + base64url(16-byte scrypt result),
// 31 characters; the lower-case marker means no password typed in the upper-case boxes can ever
// look like one, so digests and legacy texts are told apart by form alone.
namespace passwords {

// The stored form of a typed password: empty for the empty password, else a fresh digest.
QByteArray Encode(const QString& password);
bool IsDigest(const QByteArray& field);
// Whether the typed password matches the field (empty, digest or legacy text); constant time in
// the compared bytes.
bool Matches(const QByteArray& field, const QString& password);
// The field as a rewrite stores it: a legacy text becomes its digest, the rest is kept.
QByteArray Upgrade(const QByteArray& field);

} // namespace passwords

namespace dbase {
class ResultSet;
}

// The users window's working table "u.dbf" in the station's temporary folder, columns NUME
// CHAR(32), PAROLA CHAR(32), RANG DECIMAL(6,0), read through the result set Ux ordered by NUME.
// It lives exactly as long as the users window is open.
class UsersTable {
public:
    // Creates the table afresh and copies every record of the store into it. Returns nullptr
    // when an old table of that name cannot be removed (another copy holds it); *path is then
    // its path. Throws sc::Error for other failures.
    static std::unique_ptr<UsersTable> Fill(const QString& tempFolder, const QString& dataFolder, QString* path);
    ~UsersTable();

    const QString& Path() const { return m_path; }
    dbase::ResultSet& Ux() { return *m_ux; }
    qsizetype Count() const;
    QString Name(qsizetype row) const;
    QByteArray Password(qsizetype row) const;
    int Rank(qsizetype row) const;
    qsizetype RowOf(const QString& name) const; // -1 when missing

    // Replaces the rows by the records of the store, as the window shows them after a rewrite of
    // the store failed. Throws sc::Error (the rows are then unchanged when the store could not be
    // read). Followed by Reopen.
    void Reload();

    // Statements on the table; each is followed by Reopen.
    bool Contains(const QString& name) const;
    void Insert(const QString& name, const QByteArray& password, int rank);
    void SetPassword(const QString& name, const QByteArray& password);
    void Delete(const QString& name);
    void Reopen();

    // Rewrites the whole store from the rows in their order: legacy password texts become
    // digests, empty fields and digests are kept.
    void SaveUsersStore();

    // Closes the result set and deletes the table file.
    void Close();

private:
    UsersTable() = default;
    QString m_path;
    QString m_storePath;
    std::unique_ptr<dbase::ResultSet> m_ux;
};

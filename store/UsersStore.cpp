/*
 * Keeps the program's user accounts in a file of fixed-length records and checks sign-ins against
 * it. Passwords are held as a salted scrypt digest short enough for the old text field, while
 * older plain texts are still recognised and converted on their way through. For editing,
 * UsersTable copies the store into a temporary dBASE table, changes are made there, and
 * SaveUsersStore writes the rows back as a whole new file. Nothing edited in the table reaches the
 * store before that call. Sign-in through FindUser reads the store directly and does not use the
 * table.
 */
#include "store/UsersStore.h"

#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// scrypt N = 2^14, r = 8, p = 1 (16 MiB): about 60 ms per check on the development machine.
constexpr quint64 kScryptN = 1u << 14;
// The cost parameters are not written into the digest, so changing N, r or p makes the digests
// already stored stop matching.
constexpr quint64 kScryptR = 8;
constexpr quint64 kScryptP = 1;
// scrypt needs about 128 * N * r bytes, here 128 * 16384 * 8 = 16 MiB, and OpenSSL refuses to run
// above this limit. Raising N or r may mean raising it too.
constexpr quint64 kScryptMaxMem = 64ull * 1024 * 1024;
constexpr int kSaltBytes = 6;
constexpr int kDigestBytes = 16;
constexpr char kMarker = 's';
constexpr int kSaltChars = 8;    // base64url of 6 bytes, no padding
constexpr int kDigestChars = 22; // base64url of 16 bytes, no padding
// 1 + 8 + 22 = 31 characters, which fits the 32 of the PAROLA column.
constexpr int kDigestFieldChars = 1 + kSaltChars + kDigestChars;

// Leaving out the padding gives the salt and the digest the fixed lengths by which Matches splits
// them.
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Cuts to the field's width and encodes in code page 1250, one byte per character. Storing and
// checking both go through here, so a longer name or password is compared by the part that fits.
QByteArray Cut(const QString& text) {
    return codepage::Encode1250(QStringView(text).left(users::kTextWidth));
}

// The same password and salt give the same 16 bytes, which is how Matches checks a password
// without having it stored.
QByteArray Scrypt(const QByteArray& password, const QByteArray& salt) {
    QByteArray out(kDigestBytes, '\0');
    if (EVP_PBE_scrypt(password.constData(), size_t(password.size()),
                       reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size()), kScryptN,
                       kScryptR, kScryptP, kScryptMaxMem, reinterpret_cast<unsigned char*>(out.data()),
                       size_t(out.size())) != 1)
        throw sc::Error(QCoreApplication::translate("users", "Calculul parolei a esuat."));
    return out;
}

bool IsBase64UrlChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so the timing tells
// nothing about how much of a password matched. Two empty arrays are equal without calling it.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Writes a length byte and then the text. The bytes after the text are left as they are, so the
// caller supplies a zeroed buffer with kTextWidth + 1 bytes for the field.
void PutText(char* at, const QByteArray& text) {
    const int n = int(qMin<qsizetype>(text.size(), users::kTextWidth));
    at[0] = char(n);
    memcpy(at + 1, text.constData(), size_t(n));
}

// The length byte is read as unsigned and capped, so a damaged one cannot make the text run into
// the next field.
QByteArray TakeText(const char* at) {
    const int n = qMin(int(quint8(at[0])), users::kTextWidth);
    return QByteArray(at + 1, n);
}

} // namespace

namespace passwords {

// An empty password gives an empty field rather than a digest. Otherwise the salt is new at each
// call, so encoding one password twice gives two different fields; compare with Matches, never by
// equality.
QByteArray Encode(const QString& password) {
    const QByteArray plain = Cut(password);
    if (plain.isEmpty())
        return {};
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw sc::Error(QCoreApplication::translate("users", "Generatorul de numere aleatoare nu raspunde."));
    // Marker, 8 characters of salt, 22 of digest. They are all ASCII, so the field passes
    // unchanged through the code page conversions of the working table.
    return kMarker + salt.toBase64(kBase64) + Scrypt(plain, salt).toBase64(kBase64);
}

// Judges by form alone: the length, the marker and the base64url alphabet. Nothing is decoded
// here.
bool IsDigest(const QByteArray& field) {
    if (field.size() != kDigestFieldChars || field.at(0) != kMarker)
        return false;
    for (int i = 1; i < field.size(); ++i)
        if (!IsBase64UrlChar(field.at(i)))
            return false;
    return true;
}

// Handles three kinds of field: an empty one matches only the empty password, an older plain text
// is compared byte by byte, and a digest is worked out again with its own salt.
bool Matches(const QByteArray& field, const QString& password) {
    const QByteArray plain = Cut(password);
    if (field.isEmpty())
        return plain.isEmpty();
    if (!IsDigest(field))
        return SameBytes(field, plain);
    // Characters 1 to 8 are the salt and those from 9 on the digest. If they do not decode to
    // exactly 6 and 16 bytes, no password matches.
    const auto salt = QByteArray::fromBase64Encoding(field.mid(1, kSaltChars), kBase64);
    const auto digest = QByteArray::fromBase64Encoding(field.mid(1 + kSaltChars), kBase64);
    if (!salt || !digest || salt.decoded.size() != kSaltBytes || digest.decoded.size() != kDigestBytes)
        return false;
    return SameBytes(Scrypt(plain, salt.decoded), digest.decoded);
}

// Empty fields and digests come back unchanged, so it can be applied again at each passage without
// hashing a digest a second time.
QByteArray Upgrade(const QByteArray& field) {
    if (field.isEmpty() || IsDigest(field))
        return field;
    return Encode(codepage::Decode1250(field));
}

} // namespace passwords

namespace users {

// The names are translated at the first call and kept, so the translations must be loaded before
// it. An unknown rank gives an empty text.
QString RankText(int rank) {
    // Filled on first use: the users grid asks for one per row.
    static const QString administrator = QCoreApplication::translate("users", "Administrator");
    static const QString op = QCoreApplication::translate("users", "Operator");
    static const QString viewer = QCoreApplication::translate("users", "Privitor");
    switch (rank) {
    case kAdministrator:
        return administrator;
    case kOperator:
        return op;
    case kViewer:
        return viewer;
    default:
        return {};
    }
}

namespace {

// Layout of a record: the name's length at byte 0 and its text from 1, the password's length at 33
// and its text from 34, the rank at 66. The caller must make sure that a whole record is readable.
// The rank is read unsigned, so byte 200 stays 200.
UserRecord RecordAt(const char* r) {
    UserRecord u;
    u.name = codepage::Decode1250(TakeText(r));
    u.password = TakeText(r + 33);
    u.rank = quint8(r[66]);
    return u;
}

// Calls back with each complete record, in file order.
template <typename F> void ForEachRecord(const QByteArray& bytes, F&& take) {
    for (qsizetype at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize)
        take(RecordAt(bytes.constData() + at));
}

} // namespace

QList<UserRecord> ParseStore(const QByteArray& bytes) {
    QList<UserRecord> records;
    records.reserve(bytes.size() / kRecordSize);
    ForEachRecord(bytes, [&](const UserRecord& u) { records.append(u); });
    return records;
}

// The buffer starts as zeros, so the unused end of a short name or password has a fixed content.
// Passwords are written as given, without hashing; the caller upgrades them first.
QByteArray SerializeStore(const QList<UserRecord>& records) {
    QByteArray bytes(records.size() * kRecordSize, '\0');
    for (qsizetype i = 0; i < records.size(); ++i) {
        char* r = bytes.data() + i * kRecordSize;
        PutText(r, Cut(records[i].name));
        PutText(r + 33, records[i].password.left(kTextWidth));
        r[66] = char(records[i].rank);
    }
    return bytes;
}

QString StorePath(const QString& dataFolder) {
    return filenames::Resolve(dataFolder, QString::fromLatin1(kStoreName));
}

namespace {

// The bytes of the store; false when there is no file. Only a regular file of a real store's size
// is read: opening a named pipe for reading would hold the program until something writes to it,
// and a huge file would take the memory.
bool ReadStoreBytes(const QString& path, QByteArray* bytes) {
    // A missing file returns false and leaves bytes alone; an empty file returns true with no
    // bytes. Both amount to no accounts, while other failures throw.
    if (!QFileInfo::exists(path))
        return false;
    const QString shown = QDir::toNativeSeparators(path);
    sc::NativeFile f;
    switch (f.OpenRegular(path, sc::NativeFile::ReadOnly)) {
    case sc::NativeFile::Opened::Yes:
        break;
    case sc::NativeFile::Opened::NotRegular:
        throw sc::Error(
            QCoreApplication::translate(
                "users", "Fisierul %1 nu este un fisier obisnuit, deci nu poate tine utilizatorii programului.")
                .arg(shown));
    case sc::NativeFile::Opened::Failed:
        throw sc::Error(
            QCoreApplication::translate("users", "Nu pot citi fisierul %1: %2").arg(shown, f.ErrorString()));
    }
    // The size is checked before the buffer is made, so the memory taken never exceeds
    // kMaxStoreSize.
    const qint64 size = f.Size();
    if (size > kMaxStoreSize)
        throw sc::Error(
            QCoreApplication::translate("users", "Fisierul %1 are %2 octeti: este prea mare pentru fisierul "
                                                 "utilizatorilor (cel mult %3 octeti, adica %4 de conturi).")
                .arg(shown, QString::number(size), QString::number(kMaxStoreSize), QString::number(kMaxRecords)));
    // A negative size means the size could not be read; it skips the read and ends in the same
    // error as a failed one.
    bytes->resize(qsizetype(qMax<qint64>(size, 0)));
    const qint64 got = size < 0 ? -1 : f.ReadAt(0, bytes->data(), size);
    if (got < 0)
        throw sc::Error(
            QCoreApplication::translate("users", "Nu pot citi fisierul %1: %2").arg(shown, f.ErrorString()));
    // Fewer bytes than expected may have been read; only those are kept.
    bytes->resize(qsizetype(got));
    return true;
}

} // namespace

QList<UserRecord> ReadStore(const QString& path) {
    QByteArray bytes;
    if (!ReadStoreBytes(path, &bytes))
        return {};
    return ParseStore(bytes);
}

// Writes a complete new file beside the store and then puts it in the store's place. A failure
// before the replacement leaves the old store as it was.
void WriteStore(const QString& path, const QList<UserRecord>& records) {
    const QByteArray bytes = SerializeStore(records);
    const QFileInfo info(path);
    // In the store's own folder, so that replacing needs no copy between volumes. The process
    // number keeps two running programs on one machine from writing the same new file.
    const QString fresh =
        info.absolutePath() + QStringLiteral("/%1.%2.new").arg(info.fileName()).arg(QCoreApplication::applicationPid());
    // Removes the new file and always throws, so the code after a call to it runs only on success.
    const auto fail = [&](const QString& why) {
        QFile::remove(fresh);
        throw sc::Error(QCoreApplication::translate("users", "Nu pot scrie fisierul %1: %2")
                            .arg(QDir::toNativeSeparators(path), why));
    };
    sc::NativeFile out;
    if (!out.Open(fresh, sc::NativeFile::CreateTruncate))
        fail(out.ErrorString());
    // The contents must reach the disk before the file takes the store's name; otherwise a power
    // cut could leave the name on an incomplete file.
    if (!out.WriteAt(0, bytes.constData(), bytes.size()) || !out.Sync())
        fail(out.ErrorString());
    // Closed before the replacement, since Windows generally refuses to rename a file that is
    // still open.
    out.Close();
    QString error;
    if (!sc::ReplaceFile(fresh, path, &error))
        fail(error);
    // Makes the replacement itself last through a power cut. The new store is already in place by
    // now.
    sc::SyncFolder(info.absolutePath());
}

// Returns the account, or an empty record both for an unknown name and for a wrong password, so
// the caller cannot tell the two apart. Throws when the store cannot be read or created.
UserRecord FindUser(const QString& dataFolder, const QString& name, const QString& password) {
    const QString path = StorePath(dataFolder);
    if (!QFileInfo::exists(path)) {
        // A missing store is created with one administrator account. Its password field stays
        // empty, which Matches takes as the empty password.
        UserRecord admin;
        admin.name = QString::fromLatin1(kBuiltInName);
        admin.rank = kAdministrator;
        WriteStore(path, {admin});
    }
    // Names are compared as encoded bytes, so case and diacritics must agree. The cut matches the
    // one made when the name was stored.
    const QByteArray wanted = Cut(name);
    QByteArray bytes;
    ReadStoreBytes(path, &bytes);
    for (qsizetype at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        const char* r = bytes.constData() + at;
        if (TakeText(r) != wanted)
            continue;
        const UserRecord u = RecordAt(r);
        // The first record with the name decides; a later one with the same name is not tried.
        return passwords::Matches(u.password, password) ? u : UserRecord();
    }
    return {};
}

} // namespace users

namespace {

// Copies the records into the working table a batch at a time, so that the rows in passing never
// cost much more than the store itself. A legacy password text is turned into its digest on the
// way in, so that no password stands in the clear in the working table either.
void AppendStore(dbase::Table& table, const QByteArray& store) {
    constexpr qsizetype kBatch = 1000;
    QList<QVariantMap> rows;
    rows.reserve(kBatch);
    // Does nothing when no rows are waiting. With 2500 accounts it appends 1000, 1000 and, through
    // the last call below, 500.
    const auto flush = [&] {
        if (!rows.isEmpty())
            table.AppendMany(rows);
        rows.clear();
    };
    users::ForEachRecord(store, [&](const UserRecord& u) {
        // Upgrade costs one scrypt run for each older plain text, while digests and empty fields
        // pass straight through.
        rows.append({{QStringLiteral("NUME"), u.name},
                     {QStringLiteral("PAROLA"), codepage::Decode1250(passwords::Upgrade(u.password))},
                     {QStringLiteral("RANG"), qint64(u.rank)}});
        if (rows.size() == kBatch)
            flush();
    });
    flush();
}

} // namespace

// Returns null when an old working table cannot be removed, with the path already filled in for
// the caller to name. A store that cannot be read throws instead, and a missing one gives an empty
// table.
std::unique_ptr<UsersTable> UsersTable::Fill(const QString& tempFolder, const QString& dataFolder, QString* path) {
    const QString tablePath = tempFolder + QStringLiteral("/u.dbf");
    if (path)
        *path = tablePath;
    if (QFileInfo::exists(tablePath) && !QFile::remove(tablePath))
        return nullptr;
    // A table still open in this process (a window closed by an error) cannot be deleted on
    // every system; it is also an old table.
    if (QFileInfo::exists(tablePath))
        return nullptr;
    std::unique_ptr<UsersTable> t(new UsersTable);
    t->m_storePath = users::StorePath(dataFolder);
    // The store is read first: a store that is refused leaves no table behind.
    QByteArray store;
    users::ReadStoreBytes(t->m_storePath, &store);
    dbase::Table::Create(tablePath, {{QStringLiteral("NUME"), 'C', 32, 0},
                                     {QStringLiteral("PAROLA"), 'C', 32, 0},
                                     {QStringLiteral("RANG"), 'N', 6, 0}});
    // Set only once the table exists, and before it is opened and filled. If either of those steps
    // throws, the destructor removes the file.
    t->m_path = tablePath;
    auto table = dbase::Table::Open(tablePath);
    AppendStore(*table, store);
    // Created after the rows are appended; the row numbers used by the methods below are positions
    // in this order by name.
    t->m_ux = std::make_unique<dbase::ResultSet>(table, dbase::Query().OrderBy(QStringLiteral("NUME")));
    return t;
}

// Replaces the working rows with those of the store, dropping unsaved edits. The store is read
// first, so a failure to read it leaves the rows as they were. The result set is not renewed here;
// Reopen does that.
void UsersTable::Reload() {
    QByteArray store;
    users::ReadStoreBytes(m_storePath, &store);
    dbase::Table& table = *m_ux->TableRef();
    for (quint32 record : dbase::Query().Run(table))
        table.MarkDeleted(record);
    AppendStore(table, store);
}

UsersTable::~UsersTable() {
    Close();
}

// Gives 0 once the table is closed. The other row methods use m_ux without a check and need it
// open.
qsizetype UsersTable::Count() const {
    return m_ux && m_ux->IsOpen() ? m_ux->Count() : 0;
}

QString UsersTable::Name(qsizetype row) const {
    return m_ux->Value(row, QStringLiteral("NUME")).toString();
}

// Turns the column's text back into the field's bytes, reversing the decoding done when the row
// was stored.
QByteArray UsersTable::Password(qsizetype row) const {
    return codepage::Encode1250(m_ux->Value(row, QStringLiteral("PAROLA")).toString());
}

int UsersTable::Rank(qsizetype row) const {
    return int(m_ux->Value(row, QStringLiteral("RANG")).toLongLong());
}

qsizetype UsersTable::RowOf(const QString& name) const {
    return m_ux->Find(QStringLiteral("NUME"), name);
}

// Asks the table itself, whereas RowOf searches the result set.
bool UsersTable::Contains(const QString& name) const {
    return !dbase::Query().Equals(QStringLiteral("NUME"), name).Run(*m_ux->TableRef()).empty();
}

// Stores the password as given, so pass the result of passwords::Encode. A name already present is
// not refused here; Contains tells beforehand.
void UsersTable::Insert(const QString& name, const QByteArray& password, int rank) {
    m_ux->TableRef()->Append({{QStringLiteral("NUME"), name},
                              {QStringLiteral("PAROLA"), codepage::Decode1250(password)},
                              {QStringLiteral("RANG"), qint64(rank)}});
}

// Changes every record with this name, and does nothing when there is none. The password is
// expected already encoded, as for Insert.
void UsersTable::SetPassword(const QString& name, const QByteArray& password) {
    dbase::Table& table = *m_ux->TableRef();
    for (quint32 record : dbase::Query().Equals(QStringLiteral("NUME"), name).Run(table))
        table.Update(record, {{QStringLiteral("PAROLA"), codepage::Decode1250(password)}});
}

// Only marks the records as deleted in the working table; the account stays in the store until
// SaveUsersStore.
void UsersTable::Delete(const QString& name) {
    dbase::Table& table = *m_ux->TableRef();
    for (quint32 record : dbase::Query().Equals(QStringLiteral("NUME"), name).Run(table))
        table.MarkDeleted(record);
}

void UsersTable::Reopen() {
    m_ux->Reopen();
}

// Writes the rows of the result set, in order of name, over the whole store. Call it before Close:
// afterwards Count is 0 and an empty store would be written.
void UsersTable::SaveUsersStore() {
    QList<UserRecord> records;
    for (qsizetype row = 0; row < Count(); ++row) {
        UserRecord u;
        u.name = Name(row).left(users::kTextWidth);
        u.password = passwords::Upgrade(Password(row));
        // The store keeps the rank in a single byte, so only its low eight bits are taken.
        u.rank = quint8(Rank(row) & 0xFF);
        records.append(u);
    }
    users::WriteStore(m_storePath, records);
}

// Can be called more than once; the destructor calls it too. The result set is closed first
// because some systems do not delete a file that is still open.
void UsersTable::Close() {
    if (m_ux) {
        m_ux->Close();
        m_ux.reset();
    }
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    // Forgetting the path keeps a later call from deleting a table that a new Fill has since
    // created under the same name.
    m_path.clear();
}

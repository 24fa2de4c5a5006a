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
constexpr quint64 kScryptR = 8;
constexpr quint64 kScryptP = 1;
constexpr quint64 kScryptMaxMem = 64ull * 1024 * 1024;
constexpr int kSaltBytes = 6;
constexpr int kDigestBytes = 16;
constexpr char kMarker = 's';
constexpr int kSaltChars = 8;    // base64url of 6 bytes, no padding
constexpr int kDigestChars = 22; // base64url of 16 bytes, no padding
constexpr int kDigestFieldChars = 1 + kSaltChars + kDigestChars;

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray Cut(const QString& text) {
    return codepage::Encode1250(QStringView(text).left(users::kTextWidth));
}

QByteArray Scrypt(const QByteArray& password, const QByteArray& salt) {
    QByteArray out(kDigestBytes, '\0');
    if (EVP_PBE_scrypt(password.constData(), size_t(password.size()),
                       reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size()), kScryptN,
                       kScryptR, kScryptP, kScryptMaxMem, reinterpret_cast<unsigned char*>(out.data()),
                       size_t(out.size())) != 1)
        throw sc::Error(QStringLiteral("Calculul parolei a esuat."));
    return out;
}

bool IsBase64UrlChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

void PutText(char* at, const QByteArray& text) {
    const int n = int(qMin<qsizetype>(text.size(), users::kTextWidth));
    at[0] = char(n);
    memcpy(at + 1, text.constData(), size_t(n));
}

QByteArray TakeText(const char* at) {
    const int n = qMin(int(quint8(at[0])), users::kTextWidth);
    return QByteArray(at + 1, n);
}

} // namespace

namespace passwords {

QByteArray Encode(const QString& password) {
    const QByteArray plain = Cut(password);
    if (plain.isEmpty())
        return {};
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw sc::Error(QStringLiteral("Generatorul de numere aleatoare nu raspunde."));
    return kMarker + salt.toBase64(kBase64) + Scrypt(plain, salt).toBase64(kBase64);
}

bool IsDigest(const QByteArray& field) {
    if (field.size() != kDigestFieldChars || field.at(0) != kMarker)
        return false;
    for (int i = 1; i < field.size(); ++i)
        if (!IsBase64UrlChar(field.at(i)))
            return false;
    return true;
}

bool Matches(const QByteArray& field, const QString& password) {
    const QByteArray plain = Cut(password);
    if (field.isEmpty())
        return plain.isEmpty();
    if (!IsDigest(field))
        return SameBytes(field, plain);
    const auto salt = QByteArray::fromBase64Encoding(field.mid(1, kSaltChars), kBase64);
    const auto digest = QByteArray::fromBase64Encoding(field.mid(1 + kSaltChars), kBase64);
    if (!salt || !digest || salt.decoded.size() != kSaltBytes || digest.decoded.size() != kDigestBytes)
        return false;
    return SameBytes(Scrypt(plain, salt.decoded), digest.decoded);
}

QByteArray Upgrade(const QByteArray& field) {
    if (field.isEmpty() || IsDigest(field))
        return field;
    return Encode(codepage::Decode1250(field));
}

} // namespace passwords

namespace users {

QString RankText(int rank) {
    switch (rank) {
    case kAdministrator:
        return QStringLiteral("Administrator");
    case kOperator:
        return QStringLiteral("Operator");
    case kViewer:
        return QStringLiteral("Privitor");
    default:
        return {};
    }
}

QList<UserRecord> ParseStore(const QByteArray& bytes) {
    QList<UserRecord> records;
    for (qsizetype at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        const char* r = bytes.constData() + at;
        UserRecord u;
        u.name = codepage::Decode1250(TakeText(r));
        u.password = TakeText(r + 33);
        u.rank = quint8(r[66]);
        records.append(u);
    }
    return records;
}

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

QList<UserRecord> ReadStore(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw sc::Error(
            QStringLiteral("Nu pot citi fisierul %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return ParseStore(file.readAll());
}

void WriteStore(const QString& path, const QList<UserRecord>& records) {
    const QByteArray bytes = SerializeStore(records);
    const QFileInfo info(path);
    const QString fresh =
        info.absolutePath() + QStringLiteral("/%1.%2.new").arg(info.fileName()).arg(QCoreApplication::applicationPid());
    const auto fail = [&](const QString& why) {
        QFile::remove(fresh);
        throw sc::Error(QStringLiteral("Nu pot scrie fisierul %1: %2").arg(QDir::toNativeSeparators(path), why));
    };
    sc::NativeFile out;
    if (!out.Open(fresh, sc::NativeFile::CreateTruncate))
        fail(out.ErrorString());
    if (!out.WriteAt(0, bytes.constData(), bytes.size()) || !out.Sync())
        fail(out.ErrorString());
    out.Close();
    QString error;
    if (!sc::ReplaceFile(fresh, path, &error))
        fail(error);
    sc::SyncFolder(info.absolutePath());
}

UserRecord FindUser(const QString& dataFolder, const QString& name, const QString& password) {
    const QString path = StorePath(dataFolder);
    if (!QFileInfo::exists(path)) {
        UserRecord admin;
        admin.name = QString::fromLatin1(kBuiltInName);
        admin.rank = kAdministrator;
        WriteStore(path, {admin});
    }
    const QByteArray wanted = Cut(name);
    for (const UserRecord& u : ReadStore(path)) {
        if (codepage::Encode1250(u.name) == wanted && passwords::Matches(u.password, password))
            return u;
    }
    return {};
}

} // namespace users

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
    dbase::Table::Create(tablePath, {{QStringLiteral("NUME"), 'C', 32, 0},
                                     {QStringLiteral("PAROLA"), 'C', 32, 0},
                                     {QStringLiteral("RANG"), 'N', 6, 0}});
    std::unique_ptr<UsersTable> t(new UsersTable);
    t->m_path = tablePath;
    t->m_storePath = users::StorePath(dataFolder);
    auto table = dbase::Table::Open(tablePath);
    QList<QVariantMap> rows;
    // A legacy password text is turned into its digest on the way in, so that no password stands
    // in the clear in the working table either.
    for (const UserRecord& u : users::ReadStore(t->m_storePath))
        rows.append({{QStringLiteral("NUME"), u.name},
                     {QStringLiteral("PAROLA"), codepage::Decode1250(passwords::Upgrade(u.password))},
                     {QStringLiteral("RANG"), qint64(u.rank)}});
    if (!rows.isEmpty())
        table->AppendMany(rows);
    t->m_ux = std::make_unique<dbase::ResultSet>(table, dbase::Query().OrderBy(QStringLiteral("NUME")));
    return t;
}

UsersTable::~UsersTable() {
    Close();
}

qsizetype UsersTable::Count() const {
    return m_ux && m_ux->IsOpen() ? m_ux->Count() : 0;
}

QString UsersTable::Name(qsizetype row) const {
    return m_ux->Value(row, QStringLiteral("NUME")).toString();
}

QByteArray UsersTable::Password(qsizetype row) const {
    return codepage::Encode1250(m_ux->Value(row, QStringLiteral("PAROLA")).toString());
}

int UsersTable::Rank(qsizetype row) const {
    return int(m_ux->Value(row, QStringLiteral("RANG")).toLongLong());
}

qsizetype UsersTable::RowOf(const QString& name) const {
    return m_ux->Find(QStringLiteral("NUME"), name);
}

bool UsersTable::Contains(const QString& name) const {
    return !dbase::Query().Equals(QStringLiteral("NUME"), name).Run(*m_ux->TableRef()).empty();
}

void UsersTable::Insert(const QString& name, const QByteArray& password, int rank) {
    m_ux->TableRef()->Append({{QStringLiteral("NUME"), name},
                              {QStringLiteral("PAROLA"), codepage::Decode1250(password)},
                              {QStringLiteral("RANG"), qint64(rank)}});
}

void UsersTable::SetPassword(const QString& name, const QByteArray& password) {
    dbase::Table& table = *m_ux->TableRef();
    for (quint32 record : dbase::Query().Equals(QStringLiteral("NUME"), name).Run(table))
        table.Update(record, {{QStringLiteral("PAROLA"), codepage::Decode1250(password)}});
}

void UsersTable::Delete(const QString& name) {
    dbase::Table& table = *m_ux->TableRef();
    for (quint32 record : dbase::Query().Equals(QStringLiteral("NUME"), name).Run(table))
        table.MarkDeleted(record);
}

void UsersTable::Reopen() {
    m_ux->Reopen();
}

void UsersTable::SaveUsersStore() {
    QList<UserRecord> records;
    for (qsizetype row = 0; row < Count(); ++row) {
        UserRecord u;
        u.name = Name(row).left(users::kTextWidth);
        u.password = passwords::Upgrade(Password(row));
        u.rank = quint8(Rank(row) & 0xFF);
        records.append(u);
    }
    users::WriteStore(m_storePath, records);
}

void UsersTable::Close() {
    if (!m_ux)
        return;
    m_ux->Close();
    m_ux.reset();
    QFile::remove(m_path);
}

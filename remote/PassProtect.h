#pragma once

#include <QByteArray>
#include <QString>

// The protected form of the remembered remote-account password (CONST/PS): AES-256-GCM under a
// random key of the current user. The key lives in the user's credential store; where no
// credential service runs, in a key file that only the user may read, in the user's configuration
// folder. The written form starts with a prefix that the three-digit form of earlier versions,
// made of digits only, can never have.
namespace remote {

inline constexpr char kProtectedPrefix[] = "AESGCM1:";

// Where the key of the protected form is kept.
class KeyStore {
public:
    virtual ~KeyStore() = default;
    // The key (32 bytes), or empty when there is none yet or it cannot be read.
    virtual QByteArray ReadKey() = 0;
    // Keeps a new key; false when it could not be kept anywhere.
    virtual bool WriteKey(const QByteArray& key) = 0;
};

// A key file readable by its owner alone.
class FileKeyStore : public KeyStore {
public:
    explicit FileKeyStore(QString path) : m_path(std::move(path)) {}
    // The key file of the current user: the user's configuration folder + "/Scriptorelia/remote.key".
    static QString DefaultPath();
    QByteArray ReadKey() override;
    bool WriteKey(const QByteArray& key) override;

private:
    QString m_path;
};

// The user's credential store through QtKeychain; the key file where no credential service runs.
class UserKeyStore : public KeyStore {
public:
    UserKeyStore();
    QByteArray ReadKey() override;
    bool WriteKey(const QByteArray& key) override;

private:
    FileKeyStore m_file;
};

// The password in protected form; "" when no key can be made or kept (nothing is then stored).
QString ProtectPassword(const QString& password, KeyStore& keys);
// The remembered password from CONST/PS: the protected form, or the three-digit form of an
// earlier version. "" when the value cannot be decrypted for this user.
QString RememberedPassword(const QString& stored, KeyStore& keys);

} // namespace remote

/*
 * Keeps the remembered backup password as text that can be opened only with a separately stored
 * random key. ProtectPassword gets or creates that key through a KeyStore, seals the password with
 * AES-256-GCM and returns prefix plus base64; RememberedPassword reverses this and also accepts
 * values without the prefix. UserKeyStore tries the system keychain first and falls back to a key
 * file readable by its owner. Failures come back as empty values, not exceptions.
 */
#include "remote/PassProtect.h"

#include "remote/RemoteCodes.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <qt6keychain/keychain.h>

#include <memory>

namespace remote {

namespace {

// Sizes in bytes: the AES-256 key, the GCM nonce and the GCM tag. Seal and Open both cut and join
// by them, so changing one makes stored values unreadable.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
const QString kService = QStringLiteral("Scriptorelia");
const QString kKeyName = QStringLiteral("remote-backup-password-key");
// Binds the cipher text to its use: a value copied from another key cannot pass for this one.
const QByteArray kAssociated = QByteArrayLiteral("Scriptorelia CONST/PS");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// nonce | cipher text | tag, or empty on failure.
QByteArray Seal(const QByteArray& key, const QByteArray& plain) {
    // A fresh random nonce for every call, since GCM must not use one twice with the same key. It
    // also makes the same password give a different text each time.
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return {};
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // GCM cipher text is as long as its input, so the only extra room needed is for the tag. An
    // 8-byte password gives 12 + 8 + 16 = 36 bytes in all.
    QByteArray out(plain.size() + kTagSize, Qt::Uninitialized);
    int length = 0;
    int total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The order is fixed by OpenSSL: choose the cipher, set the nonce length, then give key and
    // nonce. The update without an output buffer feeds the associated data, which is authenticated
    // but not stored, and must come before the text.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kAssociated.constData()),
                          int(kAssociated.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), o, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1)
        return {};
    total = length;
    if (EVP_EncryptFinal_ex(ctx.get(), o + total, &length) != 1)
        return {};
    total += length;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, o + total) != 1)
        return {};
    out.resize(total + kTagSize);
    return nonce + out;
}

// Takes apart what Seal joined. `plain` is written only after the tag has been verified, so the
// caller's array is untouched on failure.
bool Open(const QByteArray& key, const QByteArray& sealed, QByteArray* plain) {
    // Anything under 28 bytes cannot hold nonce and tag, and the lengths below would go negative.
    // Exactly 28 is an empty text.
    if (sealed.size() < kNonceSize + kTagSize)
        return false;
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray body = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.right(kTagSize);
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(body.size() + 1, Qt::Uninitialized);
    int length = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kAssociated.constData()),
                          int(kAssociated.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), o, &length, reinterpret_cast<const unsigned char*>(body.constData()),
                          int(body.size())) != 1)
        return false;
    int total = length;
    // The tag has to be set before the final call, which does the comparison: a wrong key, changed
    // bytes or other associated data all fail there.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), o + total, &length) != 1)
        return false;
    total += length;
    out.resize(total);
    *plain = out;
    return true;
}

// Runs a keychain job to its end inside a local event loop.
void RunJob(QKeychain::Job& job) {
    // Callers keep the job on the stack and read its result afterwards, so it must not delete
    // itself. Other events of the program are also handled while this waits.
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never the plain-text store of QtKeychain
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

} // namespace

QString FileKeyStore::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Scriptorelia/remote.key");
}

// Asks for one byte more than a key has, so an overlong file shows: it yields 33 bytes and is
// refused, as is a short one. A missing file also gives an empty key.
QByteArray FileKeyStore::ReadKey() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = file.read(kKeySize + 1);
    return key.size() == kKeySize ? key : QByteArray();
}

// Writes the key to a scratch file and renames it, so a partly written key does not end up under
// the real name.
bool FileKeyStore::WriteKey(const QByteArray& key) {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QString scratch = m_path + QStringLiteral(".new");
    // NewOnly refuses an existing file, so one left by an interrupted write has to go first.
    QFile::remove(scratch);
    QFile file(scratch);
    // Created readable and writable by its owner alone, before a byte of the key is in it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // The flush makes a full disk or similar error show here, while the scratch file can still be
    // discarded.
    const bool written = file.write(key) == key.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(scratch);
        return false;
    }
    // QFile::rename does not replace an existing file.
    QFile::remove(m_path);
    return QFile::rename(scratch, m_path);
}

UserKeyStore::UserKeyStore() : m_file(FileKeyStore::DefaultPath()) {}

// A keychain error and an entry of the wrong size are treated alike: the key file is tried
// instead, where WriteKey puts the key when the keychain refuses it.
QByteArray UserKeyStore::ReadKey() {
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(kKeyName);
    RunJob(job);
    if (job.error() == QKeychain::NoError && job.binaryData().size() == kKeySize)
        return job.binaryData();
    return m_file.ReadKey();
}

bool UserKeyStore::WriteKey(const QByteArray& key) {
    QKeychain::WritePasswordJob job(kService);
    job.setKey(kKeyName);
    job.setBinaryData(key);
    RunJob(job);
    if (job.error() == QKeychain::NoError)
        return true;
    return m_file.WriteKey(key);
}

// Returns an empty string when no key can be stored or sealing fails. An 8-byte password becomes
// 36 sealed bytes, so 48 base64 characters after the prefix.
QString ProtectPassword(const QString& password, KeyStore& keys) {
    QByteArray key = keys.ReadKey();
    // A new key is made only if no usable one is found, and it must be stored before use, or the
    // sealed text could not be opened later. Values sealed with an earlier key no longer open.
    if (key.size() != kKeySize) {
        key = QByteArray(kKeySize, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1 || !keys.WriteKey(key))
            return {};
    }
    const QByteArray sealed = Seal(key, password.toUtf8());
    if (sealed.isEmpty())
        return {};
    return QLatin1String(kProtectedPrefix) + QString::fromLatin1(sealed.toBase64());
}

QString RememberedPassword(const QString& stored, KeyStore& keys) {
    const QString value = stored.trimmed();
    // A value without the prefix is in the digit form that DecodeDigits reads, the same as the
    // remembered e-mail.
    if (!value.startsWith(QLatin1String(kProtectedPrefix)))
        return DecodeDigits(value);
    const QByteArray key = keys.ReadKey();
    QByteArray plain;
    // sizeof counts the prefix's closing zero, hence the minus one. A missing key or a value that
    // fails to open gives an empty password, so the user has to type it again.
    if (key.size() != kKeySize ||
        !Open(key, QByteArray::fromBase64(value.mid(int(sizeof kProtectedPrefix) - 1).toLatin1()), &plain))
        return {};
    return QString::fromUtf8(plain);
}

} // namespace remote

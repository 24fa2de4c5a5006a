/*
 * Makes and checks salted scrypt digests of secrets, and draws random codes and passwords.
 * MakeDigest writes the cost numbers and the salt into the digest text, and MatchesDigest reads
 * them back from there to repeat the same derivation. Salts, codes and passwords come from
 * RandomBytes, which throws when OpenSSL yields no random bytes, so its callers never go on with a
 * zero-filled buffer.
 */
#include "tools/backup-server/Secrets.h"

#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace backupserver {

namespace {

constexpr quint64 kCostN = 16384;
constexpr quint64 kCostR = 8;
constexpr quint64 kCostP = 1;
constexpr int kSaltBytes = 16;
// MatchesDigest accepts this length only, so a new value here makes it reject digests stored
// before.
constexpr int kHashBytes = 32;

// The 64 MiB cap bounds the memory of one derivation; the costs above need about 128 * 16384 * 8
// bytes, which is 16 MiB.
QByteArray Scrypt(const QByteArray& secret, const QByteArray& salt, quint64 n, quint64 r, quint64 p) {
    QByteArray out(kHashBytes, '\0');
    if (EVP_PBE_scrypt(secret.constData(), size_t(secret.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                       size_t(salt.size()), n, r, p, 64ull << 20, reinterpret_cast<unsigned char*>(out.data()),
                       size_t(out.size())) != 1)
        throw sc::Error(QCoreApplication::translate("backupserver", "Nu pot calcula amprenta parolei (scrypt)."));
    return out;
}

} // namespace

QByteArray RandomBytes(int count) {
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        throw sc::Error(QCoreApplication::translate("backupserver", "Generatorul de numere aleatoare nu raspunde."));
    return bytes;
}

QString MakeDigest(const QString& secret) {
    const QByteArray salt = RandomBytes(kSaltBytes);
    const QByteArray hash = Scrypt(secret.toUtf8(), salt, kCostN, kCostR, kCostP);
    return QStringLiteral("scrypt$%1$%2$%3$%4$%5")
        .arg(kCostN)
        .arg(kCostR)
        .arg(kCostP)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool MatchesDigest(const QString& secret, const QString& digest) {
    // Neither the numbers nor base64 contain '$', so a digest from MakeDigest splits into exactly
    // six parts.
    const QStringList parts = digest.split(QLatin1Char('$'));
    if (parts.size() != 6 || parts[0] != QLatin1String("scrypt"))
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    const quint64 n = parts[1].toULongLong(&ok1), r = parts[2].toULongLong(&ok2), p = parts[3].toULongLong(&ok3);
    if (!ok1 || !ok2 || !ok3 || n < 2 || n > (1u << 20) || r == 0 || r > 32 || p == 0 || p > 16)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[4].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[5].toLatin1());
    if (expected.size() != kHashBytes)
        return false;
    const QByteArray got = Scrypt(secret.toUtf8(), salt, n, r, p);
    // Takes the same time wherever the first difference lies; it reads 32 bytes from both sides,
    // hence the length check on expected.
    return CRYPTO_memcmp(got.constData(), expected.constData(), size_t(kHashBytes)) == 0;
}

QString RandomCode() {
    const QByteArray b = RandomBytes(8);
    quint64 v = 0;
    for (char c : b)
        v = (v << 8) | quint8(c);
    // Pads with zeros to six digits: a remainder of 42 becomes "000042".
    return QStringLiteral("%1").arg(v % 1000000, 6, 10, QLatin1Char('0'));
}

QString RandomPassword(int length) {
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789"; // 32 signs: no bias from the modulo
    const QByteArray b = RandomBytes(length);
    QString out;
    for (char c : b)
        out += QLatin1Char(kAlphabet[quint8(c) % 32]);
    return out;
}

} // namespace backupserver

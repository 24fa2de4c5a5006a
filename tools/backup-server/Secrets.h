#pragma once

#include <QByteArray>
#include <QString>

// Digests of passwords and confirmation codes, and the random values the service hands out. A
// digest is "scrypt$N$r$p$salt$hash" (salt and hash in base64), so that the cost can be raised
// later without losing the accounts made before.
namespace backupserver {

QString MakeDigest(const QString& secret);
bool MatchesDigest(const QString& secret, const QString& digest);
// Six decimal digits, leading zeros kept.
QString RandomCode();
// Letters and digits that are hard to confuse, for a password sent by mail.
QString RandomPassword(int length = 12);
QByteArray RandomBytes(int count);

} // namespace backupserver

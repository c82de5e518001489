/*
 * Turns a secret into a text that describes its own hash, and checks a secret against such a text.
 * HashSecret draws a salt, derives a key and writes count, salt and key behind the prefix.
 * VerifySecret takes these apart and derives again with the stored count and salt, so hashes made
 * with different counts can stand side by side.
 */
#include "PasswordHash.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace {

constexpr QLatin1String kPrefix("pbkdf2-sha256$");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Bounds a stored value may name, so that a damaged file cannot stall the
// program in a key derivation that never ends.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

bool ConstantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences gather in diff and the loop runs to the end, since an early return would show
    // how many leading bytes match.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// PBKDF2 (RFC 8018) with HMAC-SHA256. The key fits one block of the hash,
// so one block is derived: U1 = HMAC(salt || 1), Uk = HMAC(Uk-1), key = xor.
QByteArray Derive(const QString &secret, const QByteArray &salt, int iterations)
{
    static_assert(kKeyBytes == 32, "one SHA-256 block");
    QMessageAuthenticationCode hmac(QCryptographicHash::Sha256, secret.toUtf8());
    hmac.addData(salt);
    // The length is given because the literal starts with zero bytes, at which a C string would
    // end.
    hmac.addData("\0\0\0\1", 4); // the block index, big-endian
    QByteArray u = hmac.result();
    QByteArray key = u;
    // U1 is already in key, so 100000 iterations mean 99999 rounds here. reset drops the message
    // but keeps the key, so each round stays keyed with the secret.
    for (int k = 1; k < iterations; ++k) {
        hmac.reset();
        hmac.addData(u);
        u = hmac.result();
        for (qsizetype i = 0; i < key.size(); ++i)
            key[i] = static_cast<char>(key[i] ^ u[i]);
    }
    return key;
}

} // namespace

// iterations must lie within kMinIterations and kMaxIterations, or VerifySecret refuses the
// result.
QString HashSecret(const QString &secret, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = Derive(secret, salt, iterations);
    return kPrefix + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) +
           QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool IsSecretHash(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

bool VerifySecret(const QString &secret, const QString &stored)
{
    if (!IsSecretHash(stored))
        return false;
    // Base64 has no '$', so a well-made value gives exactly three parts: count, salt and key.
    const QStringList parts = stored.mid(kPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    auto key = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyBytes)
        return false;
    return ConstantTimeEquals(Derive(secret, salt.decoded, iterations), key.decoded);
}

bool ConstantTimeEquals(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a.at(i).unicode() ^ b.at(i).unicode();
    return diff == 0;
}

// Salted, slow hashes of secrets kept in setting.ini (login password, access
// code): "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>", PBKDF2 with
// HMAC-SHA256 over the secret's UTF-8 bytes.
#pragma once

#include <QString>

constexpr int PASSWORD_HASH_ITERATIONS = 100000;

// A new hash with a fresh random salt.
QString HashSecret(const QString &secret, int iterations = PASSWORD_HASH_ITERATIONS);

// True when stored has the hash form (whether or not it is well made).
bool IsSecretHash(const QString &stored);

// True when stored is a well-made hash of secret; compares in constant time.
bool VerifySecret(const QString &secret, const QString &stored);

// Compares two texts in time that depends only on their lengths.
bool ConstantTimeEquals(const QString &a, const QString &b);

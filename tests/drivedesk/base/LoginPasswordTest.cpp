/*
 * Checks the secret hashing on its own, then the login password and the access code kept in the
 * setting file of a temporary folder. WriteLoginPassword stores a value under PALO,
 * CheckLoginPassword compares an entry with it, and StoredPalo reads the raw value past both. PALO
 * may hold a hash or an older complemented text, which a successful check replaces by a hash.
 * CProgramFolder sets g_SettingIniPath, so it comes before these calls.
 */
#include "LoginPassword.h"
#include "PasswordHash.h"
#include "PrivateProfile.h"
#include "CProgramFolder.h"

namespace {

// Builds the older stored form by subtracting each UTF-16 unit from 0xFFFF: 'a', 0x0061, becomes
// 0xFF9E. Applying it twice gives the text back.
QString Complemented(const QString &text)
{
    QString out;
    for (QChar c : text)
        out += QChar(char16_t(0xFFFF - c.unicode()));
    return out;
}

QString StoredPalo()
{
    // The default tells an absent key from an empty value.
    return GetPrivateProfileString("Setting", "PALO", "Not Found", g_SettingIniPath);
}

TEST(PasswordHashTest, HashesVerifyAndDiffer)
{
    const QString a = HashSecret("secret", 1000);
    const QString b = HashSecret("secret", 1000);
    EXPECT_TRUE(IsSecretHash(a));
    // Two hashes of one secret cannot be compared as strings; only VerifySecret can tell that they
    // match.
    EXPECT_NE(a, b); // fresh salt each time
    EXPECT_FALSE(a.contains("secret"));
    EXPECT_TRUE(VerifySecret("secret", a));
    EXPECT_TRUE(VerifySecret("secret", b));
    EXPECT_FALSE(VerifySecret("Secret", a));
    EXPECT_FALSE(VerifySecret("", a));
    const QString unicode = QString::fromUtf8("密码✓");
    EXPECT_TRUE(VerifySecret(unicode, HashSecret(unicode, 1000)));
}

// Hashes already in setting.ini files stay valid: a value made by another
// PBKDF2-HMAC-SHA256 implementation (Python's hashlib) verifies.
TEST(PasswordHashTest, StandardPbkdf2ValueVerifies)
{
    const QString stored = "pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$Kfxd4gVEVJAUWyEM9/KuB1B0aQFq+qVyrFi44QnyZ4k=";
    EXPECT_TRUE(VerifySecret(QString::fromUtf8("pässwörd"), stored));
    // Only the vowel carrying the umlaut differs, so characters outside ASCII must count in full.
    EXPECT_FALSE(VerifySecret(QString::fromUtf8("passwörd"), stored));
}

TEST(PasswordHashTest, MalformedStoredValuesNeverMatch)
{
    const QString good = HashSecret("x", 1000);
    // The four fields are the scheme, the iteration count, the salt and the key.
    const QStringList parts = good.split('$');
    ASSERT_EQ(parts.size(), 4);
    const QString salt = parts[2], key = parts[3];
    const QStringList bad = {
        "",
        "x",
        "pbkdf2-sha256$",
        "pbkdf2-sha256$1000$" + salt,
        "pbkdf2-sha256$abc$" + salt + "$" + key,
        "pbkdf2-sha256$10$" + salt + "$" + key,          // too few iterations to be ours
        "pbkdf2-sha256$999999999$" + salt + "$" + key,   // would stall the program
        "pbkdf2-sha256$1000$!!!$" + key,
        "pbkdf2-sha256$1000$" + salt + "$" + key.left(10),
        "pbkdf2-sha256$1000$$" + key,
        good + "$extra",
    };
    for (const QString &stored : bad)
        EXPECT_FALSE(VerifySecret("x", stored)) << stored.toStdString();
    // The pieces used above come from a hash that does verify, so the rejections are due to the
    // damage and not to a wrong secret.
    EXPECT_TRUE(VerifySecret("x", good));
}

TEST(LoginPasswordTest, PasswordIsStoredAsAHash)
{
    CProgramFolder folder;
    ASSERT_TRUE(WriteLoginPassword("abc123"));
    const QString stored = StoredPalo();
    EXPECT_TRUE(IsSecretHash(stored));
    EXPECT_FALSE(folder.Read("setting.ini").contains("abc123"));
    // The older form must not appear either, as it can be turned back into the password.
    EXPECT_FALSE(stored.contains(Complemented("abc123")));
    EXPECT_TRUE(IsLoginPasswordSet());
    EXPECT_TRUE(CheckLoginPassword("abc123"));
    EXPECT_FALSE(CheckLoginPassword("ABC123"));
    EXPECT_FALSE(CheckLoginPassword("abc12"));
    EXPECT_FALSE(CheckLoginPassword(""));
    // ReadLoginPassword returns the stored value, not the password.
    EXPECT_EQ(ReadLoginPassword(), stored);
}

TEST(LoginPasswordTest, EmptyOrAbsentValueMeansNoPassword)
{
    CProgramFolder folder;
    ASSERT_TRUE(WriteLoginPassword(""));
    // An empty password is stored as an empty value and not as a hash, which is how
    // IsLoginPasswordSet recognises it.
    EXPECT_EQ(StoredPalo(), "");
    EXPECT_FALSE(IsLoginPasswordSet());
    EXPECT_TRUE(CheckLoginPassword(""));
    EXPECT_FALSE(CheckLoginPassword("x"));

    folder.Write("setting.ini", "[Setting]\n");
    EXPECT_EQ(ReadLoginPassword(), "Not Found");
    EXPECT_FALSE(IsLoginPasswordSet());
    EXPECT_TRUE(CheckLoginPassword(""));
    // The text that stands for an absent key must not work as a password.
    EXPECT_FALSE(CheckLoginPassword("Not Found"));
}

TEST(LoginPasswordTest, OldComplementedValueIsAcceptedOnceAndRewritten)
{
    CProgramFolder folder;
    folder.Write("setting.ini", "[Setting]\r\nLanguage=EN\r\nPALO=" + Complemented("Secret7").toUtf8() + "\r\n");
    EXPECT_TRUE(IsLoginPasswordSet());
    // The wrong entry comes first because a match rewrites the value; afterwards the older form
    // could no longer be tested.
    EXPECT_FALSE(CheckLoginPassword("secret7"));
    EXPECT_EQ(StoredPalo(), Complemented("Secret7")); // a wrong entry changes nothing
    EXPECT_TRUE(CheckLoginPassword("Secret7"));
    const QString now = StoredPalo();
    EXPECT_TRUE(IsSecretHash(now));
    EXPECT_TRUE(CheckLoginPassword("Secret7"));
    EXPECT_FALSE(CheckLoginPassword("Secret"));
    // The rest of the file is as it was.
    EXPECT_TRUE(folder.Read("setting.ini").startsWith("[Setting]\r\nLanguage=EN\r\nPALO=pbkdf2-sha256$"));
}

TEST(LoginPasswordTest, OldValueInUtf16FileWorksToo)
{
    CProgramFolder folder;
    const QString text = "[Setting]\r\nPALO=" + Complemented(QString::fromUtf8("pässwort")) + "\r\n";
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        // Low byte first, as the FF FE mark announces: the complement of 'ä', 0xFF1B, is written
        // as 1B FF.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    folder.Write("setting.ini", bytes);
    EXPECT_TRUE(CheckLoginPassword(QString::fromUtf8("pässwort")));
    EXPECT_TRUE(folder.Read("setting.ini").startsWith(QByteArray("\xFF\xFE", 2)));
    EXPECT_TRUE(IsSecretHash(StoredPalo()));
}

TEST(LoginPasswordTest, FailedWriteIsReported)
{
    CProgramFolder folder;
    folder.Write("plain", "x");
    // A regular file stands where the path needs a folder, so the write fails whatever rights the
    // user has.
    g_SettingIniPath = folder.Path("plain") + "/setting.ini";
    EXPECT_FALSE(WriteLoginPassword("abc"));
    EXPECT_FALSE(WriteLoginPassword(""));
}

TEST(AccessCodeTest, ShippedCodeIsTheInstallationsOwn)
{
    CProgramFolder folder;
    EXPECT_TRUE(IsSecretHash(GetPrivateProfileString("Setting", "ACCESS-CODE", "", g_SettingIniPath)));
    EXPECT_TRUE(CheckAccessCode("58316"));
    EXPECT_FALSE(CheckAccessCode("58317"));
    EXPECT_FALSE(CheckAccessCode(" 58316"));
    EXPECT_FALSE(CheckAccessCode(""));
}

TEST(AccessCodeTest, NoConfiguredCodeOpensNothing)
{
    // Unlike the login password, an empty or absent code refuses every entry tried here, the empty
    // one included.
    CProgramFolder folder;
    folder.Write("setting.ini", "[Setting]\nACCESS-CODE=\n");
    EXPECT_FALSE(CheckAccessCode(""));
    folder.Write("setting.ini", "[Setting]\nACCESS-CODE=58316\n"); // a code in the clear is not accepted
    EXPECT_FALSE(CheckAccessCode("58316"));
    folder.Write("setting.ini", "[Setting]\n");
    EXPECT_FALSE(CheckAccessCode("Not Found"));
}

} // namespace

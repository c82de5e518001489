/*
 * Checks typed entries against the login password and the access code in setting.ini, and stores a
 * new login password. Each check reads the stored value again through ReadStored and leaves
 * hashing and comparing to PasswordHash. No function here sets g_bLoggedIn.
 */
#include "LoginPassword.h"

#include "LanguageText.h"
#include "PasswordHash.h"
#include "PrivateProfile.h"
#include "Settings.h"

bool g_bLoggedIn = false;

namespace {

constexpr QLatin1String kPasswordKey("PALO");
constexpr QLatin1String kAccessCodeKey("ACCESS-CODE");

// The old stored form: every UTF-16 unit complemented (its own inverse).
QString Complement(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    // For example 'A' (0x0041) becomes 0xFFBE, and a second pass gives 0x0041 again.
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(static_cast<char16_t>(0xFFFF - text.at(i).unicode()));
    return out;
}

QString ReadStored(const QString &key)
{
    return GetPrivateProfileString(kSettingSection, key, kNotFoundText, g_SettingIniPath);
}

} // namespace

QString ReadLoginPassword()
{
    return ReadStored(kPasswordKey);
}

bool IsLoginPasswordSet()
{
    const QString stored = ReadLoginPassword();
    return !stored.isEmpty() && stored != kNotFoundText;
}

bool CheckLoginPassword(const QString &entry)
{
    const QString stored = ReadLoginPassword();
    if (stored.isEmpty() || stored == kNotFoundText)
        return entry.isEmpty();
    if (IsSecretHash(stored))
        return VerifySecret(entry, stored);
    if (!ConstantTimeEquals(Complement(stored), entry))
        return false;
    // The login counts even if this write fails; the old form then stays for the next one. The
    // entry cannot be empty here, since it matched a non-empty value, so the password is not
    // removed.
    WriteLoginPassword(entry); // the old form leaves the file with this login
    return true;
}

bool WriteLoginPassword(const QString &password)
{
    const QString value = password.isEmpty() ? QString() : HashSecret(password);
    return WritePrivateProfileString(kSettingSection, kPasswordKey, value, g_SettingIniPath);
}

bool CheckAccessCode(const QString &entry)
{
    // An absent code reads as "Not Found", which lacks the hash prefix, so VerifySecret refuses
    // it.
    const QString stored = ReadStored(kAccessCodeKey);
    return VerifySecret(entry, stored);
}

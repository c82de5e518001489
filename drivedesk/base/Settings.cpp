/*
 * Mirrors the communication and recording settings of setting.ini in atomics, which other threads
 * can read without a lock. LoadSettings fills them from the file; after that a setter compares the
 * new value with the global and, on a change, stores it there first and then writes the file. The
 * time-out and retry setters go on to update the links. g_SettingIniPath must be set before any of
 * this, as the reads and writes here all use it.
 */
#include "Settings.h"

#include "LanguageText.h"
#include "NumberText.h"
#include "PrivateProfile.h"

#include "drivelink.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

QString g_SettingIniPath;

QString GetProgramFolder()
{
    if (g_SettingIniPath.isEmpty())
        return QString();
    return QFileInfo(g_SettingIniPath).absolutePath() + QLatin1Char('/');
}

QString GetProjectsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// These hold zero or false until LoadSettings has run.
std::atomic<int> g_ComTimeOut{0};
std::atomic<int> g_EthTimeOut{0};
std::atomic<int> g_ComRetry{0};
std::atomic<int> g_EthRetry{0};
std::atomic<bool> g_RetryConnect{false};
std::atomic<int> g_RetryTime{0};
std::atomic<int> g_SaveTime{0};
std::atomic<int> g_FunCodeTime{0};

namespace {

constexpr int kComPortCount = 6;

// A setting as an integer: the key's default when absent, 0 when not a number.
int ReadIntSetting(const QString &key, const char *defaultText)
{
    QString text = ReadSetting(key);
    // The default stands in only for an absent key; any other text goes to DecimalToInt as it is.
    if (text == kNotFoundText)
        text = QString::fromLatin1(defaultText);
    return DecimalToInt(text);
}

// Pushes a time-out (what 2) or tries (what 3) to every queued task of every
// link of one kind. Values travel as 16 bits; the ranges above keep them in.
void PushToLinks(int what, int value, bool serial)
{
    tagUserAction action{};
    action.Scope = 0;
    action.What = what;
    // The last argument picks the kind of link, 1 for serial and 0 for UDP. The cast loses
    // nothing, as the setters clamp time-outs to 65535 and tries to 255.
    g_CommuAction.ModifyTask(action, static_cast<unsigned short>(value), serial ? 1 : 0);
}

bool SetIntSetting(std::atomic<int> &global, int value, const QString &key)
{
    if (global.load() == value)
        return true;
    global = value;
    return WriteSetting(key, FormatInt(value));
}

bool SetLinkSetting(std::atomic<int> &global, int value, const QString &key, int what, bool serial)
{
    // value arrives already clamped, so asking for 300 tries while 255 is in force counts as no
    // change.
    if (global.load() == value)
        return true;
    global = value;
    // The result is kept until after the push, so that the links get the new value even when the
    // file cannot be written.
    bool written = WriteSetting(key, FormatInt(value));
    PushToLinks(what, value, serial);
    return written;
}

} // namespace

QString ReadSetting(const QString &key)
{
    QString text = GetPrivateProfileString(kSettingSection, key, kNotFoundText, g_SettingIniPath);
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}

QString ReadWindowSetting(const QString &key, const QString &defaultText)
{
    return GetPrivateProfileString(kWindowSection, key, defaultText, g_SettingIniPath);
}

bool WriteSetting(const QString &key, const QString &value)
{
    return WritePrivateProfileString(kSettingSection, key, value, g_SettingIniPath);
}

bool WriteWindowSetting(const QString &key, const QString &value)
{
    return WritePrivateProfileString(kWindowSection, key, value, g_SettingIniPath);
}

void LoadSettings()
{
    // Loading only fills the globals; unlike the setters it writes nothing back and pushes nothing
    // to the links.
    g_ComTimeOut = std::clamp(ReadIntSetting(QStringLiteral("COM-TIME_OUT"), "0"), 0, SETTING_TIMEOUT_MAX);
    g_EthTimeOut = std::clamp(ReadIntSetting(QStringLiteral("ETH-TIME_OUT"), "0"), 0, SETTING_TIMEOUT_MAX);
    g_ComRetry = std::clamp(ReadIntSetting(QStringLiteral("COM-RETRY"), "1"), 0, SETTING_RETRY_MAX);
    g_EthRetry = std::clamp(ReadIntSetting(QStringLiteral("ETH-RETRY"), "1"), 0, SETTING_RETRY_MAX);
    // Only the exact text "FALSE" switches reconnection off.
    g_RetryConnect = ReadSetting(QStringLiteral("RETRY-CONNECT")) != QLatin1String("FALSE");
    g_RetryTime = ReadIntSetting(QStringLiteral("RETRY-TIME"), "300000");
    // Clamping follows parsing, so a text that is no number, read as 0, still ends in range:
    // SAVE-TIME becomes 1.
    g_SaveTime = std::clamp(ReadIntSetting(QStringLiteral("SAVE-TIME"), "30"), SETTING_SAVE_TIME_MIN,
                            SETTING_SAVE_TIME_MAX);
    // The range reaches below zero because the sign is the on-off switch: -5 means off, with 5 s
    // remembered.
    g_FunCodeTime = std::clamp(ReadIntSetting(QStringLiteral("FUNCODE-TIME"), "5"), -SETTING_FUNCODE_TIME_MAX,
                               SETTING_FUNCODE_TIME_MAX);

    for (int port = 1; port <= kComPortCount; ++port) {
        // An absent or empty key keeps the engine's default path.
        const QString path = GetPrivateProfileString(kSerialSection, QStringLiteral("COM%1").arg(port), QString(),
                                                     g_SettingIniPath);
        // The call is made for each port, with an empty path where none is configured.
        SetComPortPath(port, path.toStdString());
    }
}

bool SetComTimeOut(int timeOut)
{
    return SetLinkSetting(g_ComTimeOut, std::clamp(timeOut, 0, SETTING_TIMEOUT_MAX), QStringLiteral("COM-TIME_OUT"),
                          2, true);
}

bool SetEthTimeOut(int timeOut)
{
    return SetLinkSetting(g_EthTimeOut, std::clamp(timeOut, 0, SETTING_TIMEOUT_MAX), QStringLiteral("ETH-TIME_OUT"),
                          2, false);
}

bool SetComRetry(int retry)
{
    return SetLinkSetting(g_ComRetry, std::clamp(retry, 0, SETTING_RETRY_MAX), QStringLiteral("COM-RETRY"), 3, true);
}

bool SetEthRetry(int retry)
{
    return SetLinkSetting(g_EthRetry, std::clamp(retry, 0, SETTING_RETRY_MAX), QStringLiteral("ETH-RETRY"), 3, false);
}

bool SetRetryConnect(bool on)
{
    if (g_RetryConnect.load() == on)
        return true;
    g_RetryConnect = on;
    // The off text must stay exactly "FALSE", the one value LoadSettings reads as off.
    return WriteSetting(QStringLiteral("RETRY-CONNECT"), on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

bool SetRetryTime(int retryTime)
{
    return SetIntSetting(g_RetryTime, retryTime, QStringLiteral("RETRY-TIME"));
}

bool SetFunCodeTime(int funCodeTime)
{
    // Clamping on both sides keeps a switched-off interval off: -70000 is stored as -65535.
    return SetIntSetting(g_FunCodeTime, std::clamp(funCodeTime, -SETTING_FUNCODE_TIME_MAX, SETTING_FUNCODE_TIME_MAX),
                         QStringLiteral("FUNCODE-TIME"));
}

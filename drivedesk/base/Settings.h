// setting.ini beside the program: the communication and recording settings
// with their globals, the section readers and the write-through setters.
#pragma once

#include <QString>

#include <atomic>

// Full path of setting.ini, set by the start-up before anything reads it.
extern QString g_SettingIniPath;
// The program folder (the folder of setting.ini) with a final separator;
// empty before the start-up has set the path.
QString GetProgramFolder();
// Where a new project is made unless the user picks another folder, and where
// the project and trend file dialogs start: the user's documents folder (not
// created here).
QString GetProjectsFolder();

constexpr QLatin1String kSettingSection("Setting");
constexpr QLatin1String kWindowSection("Window");
constexpr QLatin1String kSerialSection("Serial");

// Filled by LoadSettings; changed only by the setters (and g_SaveTime by the
// software settings dialog) on the user-interface thread. The drives' threads
// read them at any time.
extern std::atomic<int> g_ComTimeOut;   // ms, every task on a serial link
extern std::atomic<int> g_EthTimeOut;   // ms, every task on a UDP link
extern std::atomic<int> g_ComRetry;     // tries of every task on a serial link
extern std::atomic<int> g_EthRetry;     // tries of every task on a UDP link
extern std::atomic<bool> g_RetryConnect; // reconnect drives that went off line
extern std::atomic<int> g_RetryTime;    // ms between reconnection probes on a shared link
extern std::atomic<int> g_SaveTime;     // s between state records
extern std::atomic<int> g_FunCodeTime;  // s between re-readings of all codes; <= 0 off, magnitude kept

// Ranges kept by LoadSettings and the setters (those of the settings dialog).
constexpr int SETTING_TIMEOUT_MAX = 65535;
constexpr int SETTING_RETRY_MAX = 255;
constexpr int SETTING_SAVE_TIME_MIN = 1;
constexpr int SETTING_SAVE_TIME_MAX = 65535;
constexpr int SETTING_FUNCODE_TIME_MAX = 65535;

// Fills the eight globals from section "Setting" and hands the serial port
// paths of section "Serial" (COM1..COM6) to the communication engine.
void LoadSettings();

// A key of section "Setting" ("Not Found" when absent), backslash-n turned
// into line feeds.
QString ReadSetting(const QString &key);
// A key of section "Window" as stored, or defaultText.
QString ReadWindowSetting(const QString &key, const QString &defaultText);
// Direct writes; false when setting.ini could not be written.
bool WriteSetting(const QString &key, const QString &value);
bool WriteWindowSetting(const QString &key, const QString &value);

// Setters: the same value again does nothing. A changed value is stored in
// the global and written to setting.ini; the four communication setters also
// push it to every existing link of their kind. False only when the write of
// setting.ini failed (the global and the links keep the new value then).
bool SetComTimeOut(int timeOut);
bool SetEthTimeOut(int timeOut);
bool SetComRetry(int retry);
bool SetEthRetry(int retry);
bool SetRetryConnect(bool on);
bool SetRetryTime(int retryTime);
bool SetFunCodeTime(int funCodeTime);

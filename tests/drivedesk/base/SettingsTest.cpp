/*
 * Checks how setting.ini is loaded into the g_ globals and how the setters write it back. Each
 * test builds a CProgramFolder first and then works on the file in it, either as shipped or
 * replaced with a few lines. The load tests call LoadSettings() and compare the globals. The
 * setter tests go the other way and read the file again, as raw bytes or through
 * GetPrivateProfileString(). The globals outlive a test, so tests that look at them load first.
 */
#include "PrivateProfile.h"
#include "Settings.h"
#include "CProgramFolder.h"

#include "drivelink.h"

namespace {

// A snapshot of the globals, so that a table of cases can name the one it expects to change by a
// pointer to member.
struct Loaded {
    int comTimeOut, ethTimeOut, comRetry, ethRetry;
    bool retryConnect;
    int retryTime, saveTime, funCodeTime;
};

// The initialisers follow the field order of Loaded. Most are plain ints, so two swapped ones
// would still compile and only fail as wrong values.
Loaded Load()
{
    LoadSettings();
    return {g_ComTimeOut, g_EthTimeOut, g_ComRetry, g_EthRetry, g_RetryConnect, g_RetryTime, g_SaveTime,
            g_FunCodeTime};
}

TEST(SettingsTest, ShippedFileHasWorkingValues)
{
    // Nothing is written to the folder here, so the load sees the setting.ini that comes with it.
    CProgramFolder folder;
    Loaded v = Load();
    EXPECT_EQ(v.comTimeOut, 1000);
    EXPECT_EQ(v.ethTimeOut, 1000);
    EXPECT_EQ(v.comRetry, 3);
    EXPECT_EQ(v.ethRetry, 3);
    EXPECT_TRUE(v.retryConnect);
    EXPECT_EQ(v.retryTime, 300000);
    EXPECT_EQ(v.saveTime, 30);
    EXPECT_EQ(v.funCodeTime, 5);
    for (const char *key : {"Language", "SoftTitle", "SoftVersion", "PALO", "ACCESS-CODE", "SPLASH-PROGRESS-SHOW",
                            "SPLASH-PROGRESS-X", "SPLASH-PROGRESS-Y", "SPLASH-PROGRESS-WIDTH"})
        EXPECT_NE(ReadSetting(key), "Not Found") << key;
    // The fallback "absent" differs from the expected "true", so a key missing from the file fails
    // instead of passing by its default.
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(ReadWindowSetting(QStringLiteral("pane_%1").arg(n), "absent"), "true");
    EXPECT_EQ(ReadWindowSetting("pane_active", "absent"), "0");
}

TEST(SettingsTest, EmptySectionGivesTheDefaults)
{
    CProgramFolder folder;
    // The section is there but holds no key. The time-outs then drop to 0 and the retries to 1,
    // unlike the shipped 1000 and 3, while the other values equal the shipped ones.
    folder.Write("setting.ini", "[Setting]\n");
    Loaded v = Load();
    EXPECT_EQ(v.comTimeOut, 0);
    EXPECT_EQ(v.ethTimeOut, 0);
    EXPECT_EQ(v.comRetry, 1);
    EXPECT_EQ(v.ethRetry, 1);
    EXPECT_TRUE(v.retryConnect);
    EXPECT_EQ(v.retryTime, 300000);
    EXPECT_EQ(v.saveTime, 30);
    EXPECT_EQ(v.funCodeTime, 5);
}

// The value must be exactly FALSE after trimming: "false", "False", 0 and an empty value leave
// reconnection on. The key itself is matched without regard to case, as "retry-connect= FALSE "
// shows.
TEST(SettingsTest, OnlyUpperCaseFalseSwitchesReconnectionOff)
{
    CProgramFolder folder;
    const struct {
        const char *line;
        bool on;
    } cases[] = {
        {"RETRY-CONNECT=FALSE\n", false}, {"RETRY-CONNECT=false\n", true}, {"RETRY-CONNECT=False\n", true},
        {"RETRY-CONNECT=0\n", true},      {"RETRY-CONNECT=\n", true},      {"RETRY-CONNECT=TRUE\n", true},
        {"retry-connect= FALSE \n", false}, {"", true},
    };
    for (const auto &c : cases) {
        // The whole file is replaced for each case, so no line of an earlier case remains.
        folder.Write("setting.ini", QByteArray("[Setting]\n") + c.line);
        EXPECT_EQ(Load().retryConnect, c.on) << c.line;
    }
}

// Leading digits count and the rest is dropped: "1000ms" gives 1000 and "abc" gives 0. The number
// is then clamped, so 70000 becomes 65535, a retry count of 300 becomes 255 and a SAVE-TIME of 0
// becomes 1. FUNCODE-TIME keeps its sign, with -65535 as its lower end. Unreadable text is not the
// same as an absent key: ETH-RETRY=x gives 0, not the default 1.
TEST(SettingsTest, ValuesAreReadAsDecimalsAndKeptInRange)
{
    CProgramFolder folder;
    const struct {
        const char *key;
        const char *text;
        int Loaded::*field;
        int expected;
    } cases[] = {
        {"COM-TIME_OUT", "1500", &Loaded::comTimeOut, 1500},
        {"COM-TIME_OUT", "1000ms", &Loaded::comTimeOut, 1000},
        {"COM-TIME_OUT", "abc", &Loaded::comTimeOut, 0},
        {"COM-TIME_OUT", "70000", &Loaded::comTimeOut, 65535},
        {"ETH-TIME_OUT", "-5", &Loaded::ethTimeOut, 0},
        {"ETH-TIME_OUT", "Not Found", &Loaded::ethTimeOut, 0}, // the sentinel reads as absent
        {"COM-RETRY", "Not Found", &Loaded::comRetry, 1},
        {"COM-RETRY", "300", &Loaded::comRetry, 255},
        {"ETH-RETRY", "x", &Loaded::ethRetry, 0},
        {"RETRY-TIME", "90000", &Loaded::retryTime, 90000},
        {"SAVE-TIME", "0", &Loaded::saveTime, 1},
        {"SAVE-TIME", "70000", &Loaded::saveTime, 65535},
        {"FUNCODE-TIME", "-15", &Loaded::funCodeTime, -15},
        {"FUNCODE-TIME", "0", &Loaded::funCodeTime, 0},
        {"FUNCODE-TIME", "-70000", &Loaded::funCodeTime, -65535},
        {"FUNCODE-TIME", "Not Found", &Loaded::funCodeTime, 5},
    };
    for (const auto &c : cases) {
        folder.Write("setting.ini", QStringLiteral("[Setting]\n%1=%2\n").arg(c.key, c.text).toUtf8());
        Loaded v = Load();
        EXPECT_EQ(v.*c.field, c.expected) << c.key << "=" << c.text;
    }
}

TEST(SettingsTest, SectionReaders)
{
    CProgramFolder folder;
    // The doubled backslashes put a backslash and an n into the file, not a line break.
    // ReadSetting() turns that pair into a line break, while ReadWindowSetting() returns it
    // unchanged.
    folder.Write("setting.ini", "[Setting]\nSoftTitle=Drive\\nDesk\n[Window]\npane_1=TRUE\npane_2=a\\nb\n");
    EXPECT_EQ(ReadSetting("SoftTitle"), "Drive\nDesk");
    EXPECT_EQ(ReadSetting("absent"), "Not Found");
    EXPECT_EQ(ReadWindowSetting("pane_1", "true"), "TRUE");
    EXPECT_EQ(ReadWindowSetting("pane_2", "true"), "a\\nb");
    EXPECT_EQ(ReadWindowSetting("pane_3", "true"), "true");
    // Asserted, because the read below would otherwise return its fallback and hide the reason.
    ASSERT_TRUE(WriteWindowSetting("pane_active", "4"));
    EXPECT_EQ(ReadWindowSetting("pane_active", "0"), "4");
}

TEST(SettingsTest, SettersWriteChangedValuesOnly)
{
    CProgramFolder folder;
    LoadSettings();
    // The setters below get the values just loaded. They must report success and leave the file
    // identical to this copy, byte for byte.
    const QByteArray before = folder.Read("setting.ini");
    EXPECT_TRUE(SetComTimeOut(1000));
    EXPECT_TRUE(SetEthTimeOut(1000));
    EXPECT_TRUE(SetComRetry(3));
    EXPECT_TRUE(SetEthRetry(3));
    EXPECT_TRUE(SetRetryConnect(true));
    EXPECT_TRUE(SetRetryTime(300000));
    EXPECT_TRUE(SetFunCodeTime(5));
    EXPECT_EQ(folder.Read("setting.ini"), before);

    EXPECT_TRUE(SetComTimeOut(2000));
    EXPECT_TRUE(SetEthTimeOut(500));
    EXPECT_TRUE(SetComRetry(5));
    EXPECT_TRUE(SetEthRetry(9));
    EXPECT_TRUE(SetRetryConnect(false));
    EXPECT_TRUE(SetRetryTime(60000));
    EXPECT_TRUE(SetFunCodeTime(-30));
    EXPECT_EQ(g_ComTimeOut, 2000);
    EXPECT_EQ(g_FunCodeTime, -30);
    EXPECT_FALSE(g_RetryConnect);
    // RETRY-CONNECT has to be written in capitals, since a lower-case "false" would be read back
    // as on.
    const struct {
        const char *key;
        const char *value;
    } written[] = {{"COM-TIME_OUT", "2000"}, {"ETH-TIME_OUT", "500"}, {"COM-RETRY", "5"}, {"ETH-RETRY", "9"},
                   {"RETRY-CONNECT", "FALSE"}, {"RETRY-TIME", "60000"}, {"FUNCODE-TIME", "-30"}};
    for (const auto &w : written)
        EXPECT_EQ(GetPrivateProfileString("Setting", w.key, "", g_SettingIniPath), w.value) << w.key;
    EXPECT_TRUE(SetRetryConnect(true));
    EXPECT_EQ(GetPrivateProfileString("Setting", "RETRY-CONNECT", "", g_SettingIniPath), "TRUE");

    // What was written is what the next start reads.
    Loaded v = Load();
    EXPECT_EQ(v.ethRetry, 9);
    EXPECT_EQ(v.funCodeTime, -30);
    // Comments of the shipped file survive.
    EXPECT_TRUE(folder.Read("setting.ini").contains("; login password"));
}

TEST(SettingsTest, TemporaryCaptureValuesAreWrittenAndRestored)
{
    CProgramFolder folder;
    folder.Write("setting.ini", "[Setting]\nETH-TIME_OUT=2000\nETH-RETRY=3\n");
    LoadSettings();
    // Saved before the first setter runs, because the setters overwrite these globals.
    const int savedTimeOut = g_EthTimeOut, savedRetry = g_EthRetry;
    EXPECT_TRUE(SetEthTimeOut(1000));
    EXPECT_TRUE(SetEthRetry(9));
    // Comparing all bytes shows that a value is replaced in its own line, with no key added, moved
    // or duplicated.
    EXPECT_EQ(folder.Read("setting.ini"), QByteArray("[Setting]\nETH-TIME_OUT=1000\nETH-RETRY=9\n"));
    EXPECT_TRUE(SetEthTimeOut(savedTimeOut));
    EXPECT_TRUE(SetEthRetry(savedRetry));
    EXPECT_EQ(folder.Read("setting.ini"), QByteArray("[Setting]\nETH-TIME_OUT=2000\nETH-RETRY=3\n"));
}

TEST(SettingsTest, SetterKeepsValuesInRange)
{
    CProgramFolder folder;
    LoadSettings();
    // The clamp comes before both the global and the file: 100000 is kept as 65535, and the retry
    // count of 1000 below is stored as 255 in each place.
    EXPECT_TRUE(SetEthTimeOut(100000));
    EXPECT_EQ(g_EthTimeOut, 65535);
    EXPECT_TRUE(SetComRetry(1000));
    EXPECT_EQ(g_ComRetry, 255);
    EXPECT_EQ(GetPrivateProfileString("Setting", "COM-RETRY", "", g_SettingIniPath), "255");
}

TEST(SettingsTest, FailedWriteIsReportedAndTheRunKeepsTheValue)
{
    CProgramFolder folder;
    LoadSettings();
    folder.Write("plain", "x");
    // "plain" is a regular file, so no path below it can be created, whatever rights the test runs
    // with. The path is changed after the load, so the globals still hold the shipped values.
    g_SettingIniPath = folder.Path("plain") + "/setting.ini";
    EXPECT_TRUE(SetComRetry(3)); // unchanged: nothing to write
    // The global takes the new value although the write fails; the false result only says that the
    // next start will not see it.
    EXPECT_FALSE(SetComRetry(4));
    EXPECT_EQ(g_ComRetry, 4);
    EXPECT_FALSE(SetRetryConnect(false));
    EXPECT_FALSE(WriteSetting("SAVE-TIME", "60"));
}

// Port n maps to ttyS(n-1) unless [Serial] names a device for it, so port 6 is /dev/ttyS5. Ports
// without a key keep that default even when others are set, and key case and blanks around the
// equals sign do not matter.
TEST(SettingsTest, SerialPortsMapToDevicePaths)
{
    CProgramFolder folder;
    LoadSettings();
    EXPECT_EQ(GetComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(GetComPortPath(6), "/dev/ttyS5");
    folder.Write("setting.ini", "[Setting]\n[Serial]\nCOM1=/dev/ttyUSB0\ncom3 = /dev/pts/7\n");
    LoadSettings();
    EXPECT_EQ(GetComPortPath(1), "/dev/ttyUSB0");
    EXPECT_EQ(GetComPortPath(2), "/dev/ttyS1");
    EXPECT_EQ(GetComPortPath(3), "/dev/pts/7");
    // A later load without the keys goes back to the defaults.
    folder.Write("setting.ini", "[Setting]\n");
    LoadSettings();
    EXPECT_EQ(GetComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(GetComPortPath(3), "/dev/ttyS2");
}

} // namespace

/*
 * Drives the settings dialog against the setting.ini of a private program folder. Values travel in
 * a circle: a test writes them to the file, LoadSettings copies them into the globals, CDlgSet
 * shows them, and OK puts the choices back into both file and globals. The file therefore has to
 * be written and loaded before the dialog is constructed. The tests then compare the controls, the
 * globals and the file, and also check what OK hands on to drives and a running capture, and that
 * a refused or cancelled dialog leaves everything as it was.
 */
#include "CDlgSet.h"
#include "CFormviewOsciView.h"
#include "CMachine.h"
#include "CMessageBoxCatcher.h"
#include "DialogTestSupport.h"
#include "PrivateProfile.h"
#include "Settings.h"
#include "CProgramFolder.h"

#include <QCheckBox>
#include <QtTest/QTest>

namespace {

// Each test gets a new fixture and with it a new folder, so no stored value passes from one test
// to the next. Keys that a test does not write keep the value the folder's file has.
class SettingsDialogTest : public ::testing::Test {
protected:
    void Store(const char *key, int value)
    {
        const QString k = QString::fromLatin1(key);
        // RETRY-CONNECT is stored as the word TRUE or FALSE and the other keys as numbers. Stored
        // reads integers, so the tests check this key with ReadSetting instead.
        const QString text = k == "RETRY-CONNECT" ? QString(value ? "TRUE" : "FALSE") : QString::number(value);
        ASSERT_TRUE(WritePrivateProfileString(kSettingSection, k, text, g_SettingIniPath));
    }
    int Stored(const char *key)
    {
        // The default is a value that no test expects, so an absent key cannot pass for a stored 0
        // or any other setting.
        return GetPrivateProfileInt(kSettingSection, QString::fromLatin1(key), -12345, g_SettingIniPath);
    }
    // Writes all the values first and refreshes the globals once at the end.
    void Load(std::initializer_list<std::pair<const char *, int>> values)
    {
        for (const auto &v : values)
            Store(v.first, v.second);
        LoadSettings();
    }
    // Gives null when the control is not a check box.
    QCheckBox *Check(QWidget *dlg, int id) { return qobject_cast<QCheckBox *>(GetDlgItem(dlg, id)); }

    CProgramFolder m_Folder;
};

TEST_F(SettingsDialogTest, ShowsTheStoredSettingsAndTheirTexts)
{
    Load({{"COM-TIME_OUT", 2000}, {"ETH-TIME_OUT", 5000}, {"COM-RETRY", 7}, {"ETH-RETRY", 9},
          {"RETRY-CONNECT", 0}, {"RETRY-TIME", 90000}, {"SAVE-TIME", 42}, {"FUNCODE-TIME", -30}});
    CDlgSet dlg;
    EXPECT_EQ(ListText(&dlg, 1092), "2000ms");
    EXPECT_EQ(ListText(&dlg, 1093), "5000ms");
    EXPECT_EQ(ListText(&dlg, 1020), "7");
    EXPECT_EQ(ListText(&dlg, 1021), "9");
    EXPECT_EQ(ListText(&dlg, 1089), "1min"); // 1.5 min rounds down
    EXPECT_FALSE(Check(&dlg, 1138)->isChecked());
    // The interval list can be used only while box 1138 is ticked; RETRY-CONNECT is 0 here, so it
    // starts disabled, and the click at the end enables it.
    EXPECT_FALSE(GetDlgItem(&dlg, 1089)->isEnabled());
    // The sign of FUNCODE-TIME says on or off and its magnitude gives the seconds: -30 shows as an
    // unticked box with 30s still in the list.
    EXPECT_FALSE(Check(&dlg, 1139)->isChecked());
    EXPECT_EQ(ListText(&dlg, 1094), "30s");
    EXPECT_EQ(EditAt(&dlg, 1224)->text(), "42");
    EXPECT_EQ(dlg.m_nSaveTime, 42);

    EXPECT_EQ(dlg.windowTitle(), Lang("IDD416_Title"));
    // Some controls take their text from a key with another number than their own, here 1197 from
    // 1196, so a lookup by control id would not find these texts.
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1197)), Lang("IDD416_1196"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1199)), Lang("IDD416_1198"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1225)), Lang("IDD416_1121"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1236)), Lang("IDS_CDlgSet_str2"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1204)), Lang("IDS_CDlgSet_str3"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1139)), Lang("IDS_CDlgSet_str4"));

    Check(&dlg, 1138)->click();
    EXPECT_TRUE(GetDlgItem(&dlg, 1089)->isEnabled());
}

// OK stores what the dialog shows: a stored value that no item matches
// (or an absent key) becomes the item shown, so a link whose time-out key is
// missing comes back to life from the dialog.
TEST_F(SettingsDialogTest, OkStoresEveryValueTheDialogShows)
{
    // Replaces the whole file, because Load can only add or change keys and COM-TIME_OUT has to be
    // absent.
    m_Folder.Write("setting.ini", "[Setting]\nLanguage=EN\nETH-TIME_OUT=1200\nCOM-RETRY=1\nETH-RETRY=0\n"
                                  "RETRY-CONNECT=FALSE\nRETRY-TIME=90000\nSAVE-TIME=30\nFUNCODE-TIME=0\n");
    LoadSettings();
    // An absent time-out loads as 0, which is the starting point for the first row below.
    ASSERT_EQ(g_ComTimeOut, 0);
    // Each row gives the key, its list control, the text expected before OK and the number
    // expected in the file after it. For example, the stored 1200 matches no item, is shown as
    // 1000ms and is written back as 1000; the retry counts 1 and 0 both become 3.
    const struct {
        const char *key;
        int list;
        const char *shown;
        int stored;
    } cases[] = {
        {"COM-TIME_OUT", 1092, "1000ms", 1000}, // absent
        {"ETH-TIME_OUT", 1093, "1000ms", 1000},
        {"COM-RETRY", 1020, "3", 3},
        {"ETH-RETRY", 1021, "3", 3},
        {"RETRY-TIME", 1089, "1min", 60000},
        {"FUNCODE-TIME", 1094, "15s", -15}, // 0 is off: shown off, with the usual 15 s
    };
    CDlgSet dlg;
    dlg.show();
    for (const auto &c : cases)
        EXPECT_EQ(ListText(&dlg, c.list), c.shown) << c.key;
    EXPECT_FALSE(Check(&dlg, 1139)->isChecked());
    ClickAt(&dlg, IDOK);

    EXPECT_EQ(dlg.result(), IDOK);
    for (const auto &c : cases)
        EXPECT_EQ(Stored(c.key), c.stored) << c.key;
    EXPECT_EQ(g_ComTimeOut, 1000);
    EXPECT_EQ(g_EthRetry, 3);
    EXPECT_EQ(g_RetryTime, 60000);
    EXPECT_EQ(g_FunCodeTime, -15);
    // 0 and -15 both mean off, but the stored number differs, so this counts as a change.
    EXPECT_TRUE(dlg.m_bFunCodeTimeChanged);
    EXPECT_EQ(ReadSetting("RETRY-CONNECT"), "FALSE");
    EXPECT_EQ(Stored("SAVE-TIME"), 30);
}

// Values that the items show as they are: OK leaves the file untouched.
TEST_F(SettingsDialogTest, OkOnMatchingValuesWritesNothing)
{
    Load({{"COM-TIME_OUT", 2000}, {"ETH-TIME_OUT", 1500}, {"COM-RETRY", 5}, {"ETH-RETRY", 9}, {"RETRY-CONNECT", 1},
          {"RETRY-TIME", 600000}, {"SAVE-TIME", 30}, {"FUNCODE-TIME", 60}});
    // Taken after Load, whose own writes would otherwise count as a difference. Comparing the
    // bytes also catches lines that were reordered or reformatted.
    const QByteArray before = m_Folder.Read("setting.ini");
    CDlgSet dlg;
    dlg.show();
    ClickAt(&dlg, IDOK);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_FALSE(dlg.m_bFunCodeTimeChanged);
    EXPECT_EQ(m_Folder.Read("setting.ini"), before);
}

TEST_F(SettingsDialogTest, ChangedChoicesAreAppliedAndStored)
{
    Load({{"COM-TIME_OUT", 1000}, {"ETH-TIME_OUT", 1000}, {"ETH-RETRY", 3}, {"RETRY-TIME", 60000},
          {"FUNCODE-TIME", 30}, {"SAVE-TIME", 30}});
    CMachine a(QStringLiteral("KQ900"), QString()), b(QStringLiteral("KQ900"), QString());
    std::list<CMachine *> drives{&a, &b};
    CFormviewOsciView scope;
    // Set to the same values as the settings loaded above, as a capture holds them while it runs.
    // The dialog gets no pointer to this view from the test, so it has to reach it by itself.
    scope.m_Capture.m_nSavedEthTimeOut = 1000;
    scope.m_Capture.m_nSavedEthRetry = 3;

    CDlgSet dlg;
    // Has to be set before OK, which passes the new record interval on to the drives in this list.
    dlg.m_pMachineList = &drives;
    dlg.show();
    ChooseText(&dlg, 1092, "1500ms");
    ChooseText(&dlg, 1093, "2000ms");
    ChooseText(&dlg, 1021, "7");
    ChooseText(&dlg, 1089, "30min");
    Check(&dlg, 1139)->click(); // off, 30 s kept as magnitude
    EditAt(&dlg, 1224)->setText("12");
    ClickAt(&dlg, IDOK);

    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(Stored("COM-TIME_OUT"), 1500);
    EXPECT_EQ(Stored("ETH-TIME_OUT"), 2000);
    EXPECT_EQ(Stored("ETH-RETRY"), 7);
    // 30 min are 30 * 60000 = 1800000 ms.
    EXPECT_EQ(Stored("RETRY-TIME"), 1800000);
    EXPECT_EQ(Stored("FUNCODE-TIME"), -30);
    EXPECT_EQ(Stored("SAVE-TIME"), 12);
    EXPECT_EQ(g_SaveTime, 12);
    EXPECT_TRUE(dlg.m_bFunCodeTimeChanged);
    // The edit takes seconds and the drives keep milliseconds, so 12 becomes 12000, in both drives
    // of the list.
    EXPECT_EQ(a.m_nRecordPeriod, 12000);
    EXPECT_EQ(b.m_nRecordPeriod, 12000);
    // A running capture restores the new UDP values at its end.
    EXPECT_EQ(scope.m_Capture.m_nSavedEthTimeOut, 2000);
    EXPECT_EQ(scope.m_Capture.m_nSavedEthRetry, 7);
}

TEST_F(SettingsDialogTest, BadRecordIntervalChangesNothing)
{
    Load({{"COM-TIME_OUT", 1000}, {"SAVE-TIME", 30}});
    // A number out of range (0, 70000) and a text that is no number (abc, empty) lead to different
    // messages.
    struct {
        const char *text;
        const char *key;
    } cases[] = {{"0", "IDS_CDlgSet_str1"}, {"70000", "IDS_CDlgSet_str1"}, {"abc", "IDS_CDlgSet_str5"},
                 {"", "IDS_CDlgSet_str5"}};
    for (const auto &c : cases) {
        CMessageBoxCatcher boxes;
        CDlgSet dlg;
        dlg.show();
        // A valid change next to the bad interval: if OK stored settings one by one before
        // checking the interval, 5000 would show up in the file or in g_ComTimeOut.
        ChooseText(&dlg, 1092, "5000ms");
        EditAt(&dlg, 1224)->setText(QString::fromLatin1(c.text));
        ClickAt(&dlg, IDOK);
        ASSERT_EQ(boxes.Count(), 1u) << c.text;
        EXPECT_EQ(boxes.LastText(), Lang(c.key)) << c.text;
        // The dialog stays open after the message so that the entry can be corrected, which is why
        // the test has to cancel it.
        EXPECT_TRUE(dlg.isVisible()) << c.text;
        EXPECT_EQ(Stored("COM-TIME_OUT"), 1000) << c.text;
        EXPECT_EQ(g_ComTimeOut, 1000) << c.text;
        ClickAt(&dlg, IDCANCEL);
        EXPECT_EQ(dlg.result(), IDCANCEL);
        EXPECT_EQ(Stored("SAVE-TIME"), 30);
    }
}

TEST_F(SettingsDialogTest, DefaultsAreShownAndCancelKeepsEverything)
{
    // All the values differ from the defaults, so each check after the click proves that its
    // control was really reset.
    Load({{"COM-TIME_OUT", 5000}, {"ETH-TIME_OUT", 5000}, {"COM-RETRY", 9}, {"ETH-RETRY", 9},
          {"RETRY-CONNECT", 0}, {"RETRY-TIME", 1800000}, {"SAVE-TIME", 99}, {"FUNCODE-TIME", -60}});
    const QByteArray before = m_Folder.Read("setting.ini");
    CDlgSet dlg;
    dlg.show();
    // The defaults button fills only the controls; file and globals must stay untouched until OK.
    ClickAt(&dlg, 1225);
    EXPECT_EQ(ListText(&dlg, 1092), "1000ms");
    EXPECT_EQ(ListText(&dlg, 1093), "1000ms");
    EXPECT_EQ(ListText(&dlg, 1020), "5");
    EXPECT_EQ(ListText(&dlg, 1021), "5");
    EXPECT_EQ(ListText(&dlg, 1089), "5min");
    EXPECT_TRUE(Check(&dlg, 1138)->isChecked());
    EXPECT_TRUE(GetDlgItem(&dlg, 1089)->isEnabled());
    EXPECT_EQ(EditAt(&dlg, 1224)->text(), "30");
    EXPECT_EQ(ListText(&dlg, 1094), "15s");
    EXPECT_TRUE(Check(&dlg, 1139)->isChecked());
    // Escape counts as Cancel, so the defaults just shown are dropped.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), IDCANCEL);
    EXPECT_EQ(m_Folder.Read("setting.ini"), before);
    EXPECT_EQ(g_ComTimeOut, 5000);
    EXPECT_EQ(g_SaveTime, 99);

    // The same defaults taken with OK are stored.
    CDlgSet again;
    again.show();
    ClickAt(&again, 1225);
    ClickAt(&again, IDOK);
    EXPECT_EQ(Stored("COM-RETRY"), 5);
    EXPECT_EQ(ReadSetting("RETRY-CONNECT"), "TRUE");
    // 5min is stored as 5 * 60000 = 300000 ms.
    EXPECT_EQ(Stored("RETRY-TIME"), 300000);
    EXPECT_EQ(Stored("FUNCODE-TIME"), 15);
    EXPECT_EQ(Stored("SAVE-TIME"), 30);
    EXPECT_TRUE(again.m_bFunCodeTimeChanged);
}

} // namespace

// The real main frame: menus by language key, the language menu, command
// availability, bottom tabs across restarts, the status timer, full screen
// and the looks.
#include "BottomTabs.h"
#include "CFormViewPane.h"
#include "CFormViewPaneBack.h"
#include "CMFCToolBarToolTip.h"
#include "CMainFrame.h"
#include "CMessageBoxCatcher.h"
#include "DialogControls.h"
#include "CPaneRunParam.h"
#include "CProjectView.h"
#include "PrivateProfile.h"
#include "ShellAppSupport.h"
#include "ShellCommands.h"
#include "ShellFakes.h"
#include "WorkspaceSettings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include <memory>

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override { app.ChooseLanguage(); }

    CMainFrame *Start()
    {
        frame.reset(new CMainFrame());
        EXPECT_TRUE(frame->LoadFrame(128));
        frame->show();
        QApplication::processEvents();
        return frame.get();
    }
    void Restart()
    {
        frame.reset();
        Start();
    }
    QString IniValue(const QString &key)
    {
        return GetPrivateProfileString(QStringLiteral("Window"), key, QStringLiteral("<absent>"), g_SettingIniPath);
    }
    QAction *Cmd(int id) { return frame->GetCommand(id); }

    CShellApp app;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, TitleIsProgramTitleAndVersionAndHandlesAreSet)
{
    Start();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("DriveDesk V1.0"));
    EXPECT_EQ(g_hMainWnd, frame->GetSafeHwnd());
    EXPECT_EQ(g_hTreeListNotifyWnd, frame->GetSafeHwnd());
    frame.reset();
    EXPECT_EQ(g_hMainWnd, nullptr);
}

TEST_F(MainFrameTest, MenuTextsComeFromTheLanguageFileAndMissingKeysShowNotFound)
{
    app.Folder().Write("Language/English.ini",
                       "[String]\nIDS_MENU_FILE=Projekt\nIDS_Pro_NEW=Neu\nIDS_APP_EXIT=Ende\nIDS_VIEW_TOOLBAR=Leiste\n");
    Start();
    const QList<QAction *> top = frame->menuBar()->actions();
    ASSERT_GE(top.size(), 5);
    EXPECT_EQ(top[0]->text(), QStringLiteral("Projekt"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Not Found")); // IDS_MENU_VIEW absent
    EXPECT_EQ(Cmd(ID_PRO_NEW)->text(), QStringLiteral("Neu"));
    EXPECT_EQ(Cmd(ID_PRO_OPEN)->text(), QStringLiteral("Not Found"));
    EXPECT_EQ(Cmd(ID_APP_EXIT_PROGRAM)->text(), QStringLiteral("Ende(&X)"));
    EXPECT_EQ(Cmd(ID_VIEW_TOOLBAR)->text(), QStringLiteral("Leiste"));
}

TEST_F(MainFrameTest, LanguageMenuHasOneCheckedEntryPerLanguage)
{
    app.Folder().Write("Language/language.ini",
                       "[LNAGUAGE]\nCOUNT=3\nLAN_1_NAME=English\nLAN_1_FILE=English.ini\nLAN_1_INDEX=EN\n"
                       "LAN_2_NAME=Deutsch\nLAN_2_FILE=German.ini\nLAN_2_INDEX=DE\n"
                       "LAN_3_NAME=Francais\nLAN_3_FILE=French.ini\nLAN_3_INDEX=FR\n");
    theApp.m_LanguageList.FreeLanguageList();
    app.ChooseLanguage();
    Start();
    const QList<QAction *> entries = frame->GetLanguageMenu()->actions();
    ASSERT_EQ(entries.size(), 3);
    const char *names[] = {"English", "Deutsch", "Francais"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->data().toInt(), 291 + i);
        EXPECT_EQ(entries[i]->text(), QString::fromLatin1(names[i]));
        EXPECT_EQ(entries[i]->isChecked(), i == 0);
        EXPECT_EQ(theApp.m_LanguageList.GetLanguageList()[i]->nMenuID, 291 + i);
    }
    // Another language asks first; answered No, the mark stays on the language in use.
    CMessageBoxCatcher boxes(IDNO);
    EXPECT_TRUE(frame->RunCommand(292));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CMainFrame_str33")));
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_FALSE(entries[1]->isChecked());
    EXPECT_TRUE(frame->isVisible());
    // The language in use asks nothing.
    EXPECT_TRUE(frame->RunCommand(291));
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(MainFrameTest, CommandAvailabilityFollowsProjectAndDriveCount)
{
    Start();
    CFakeProject project;
    const int projectCommands[] = {32783, 32784, 32812, 32815, 32816, 32838, 32841, 32785};
    const int alwaysCommands[] = {32813, 32814, 32854, 32890, 32837, 32900, 57664, 32839,
                                  134, 225, 32885, 220, 222, 149, 150, 223, 59392, 59393, 207, 219};
    struct {
        bool hasProject;
        bool open;
        int drives;
        bool projectEnabled;
        bool deleteEnabled;
    } cases[] = {
        {false, false, 0, false, false},
        {true, false, 0, false, false},
        {true, true, 1, true, false},
        {true, true, 2, true, true},
        {true, true, 5, true, true},
    };
    for (const auto &c : cases) {
        project.m_Drives.clear();
        project.m_bOpen = c.open;
        for (int i = 0; i < c.drives; ++i)
            project.Add(QStringLiteral("Drive%1").arg(i), QStringLiteral("KQ900"));
        frame->SetProject(c.hasProject ? &project : nullptr);
        SCOPED_TRACE(c.drives);
        for (int id : projectCommands)
            EXPECT_EQ(Cmd(id)->isEnabled(), c.projectEnabled) << id;
        EXPECT_EQ(Cmd(32840)->isEnabled(), c.deleteEnabled);
        for (int id : alwaysCommands)
            EXPECT_TRUE(Cmd(id)->isEnabled()) << id;
    }
    // The two model-dependent tab commands follow their permission bytes.
    frame->m_bAlarmHandleTab = false;
    frame->m_bUnitTab = true;
    frame->UpdateCommandUI();
    EXPECT_FALSE(Cmd(32879)->isEnabled());
    EXPECT_TRUE(Cmd(32881)->isEnabled());
    EXPECT_FALSE(frame->RunCommand(32879));
    frame->SetProject(nullptr);
}

TEST_F(MainFrameTest, ToolBarHoldsTheButtonsOfToolBar185InOrder)
{
    Start();
    const int expected[] = {32841, 32840, 32784, 32783, 0, 32813, 32814, 32815, 32838, 0, 134, 149, 220, 222, 0,
                            225, 150, 223, 0, 32816, 32812, 0, 32785, 32839};
    const QList<QAction *> actions = frame->GetToolBar()->actions();
    ASSERT_EQ(actions.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions[i]->isSeparator() ? 0 : actions[i]->data().toInt(), expected[i]) << i;
}

TEST_F(MainFrameTest, ViewCommandsToggleThePanesAndMarkThem)
{
    Start();
    EXPECT_TRUE(Cmd(134)->isChecked());
    frame->RunCommand(134);
    EXPECT_TRUE(frame->GetProjectPane()->isHidden());
    EXPECT_FALSE(Cmd(134)->isChecked());
    frame->RunCommand(134);
    EXPECT_FALSE(frame->GetProjectPane()->isHidden());
    EXPECT_TRUE(Cmd(134)->isChecked());

    frame->RunCommand(225);
    EXPECT_TRUE(frame->GetRunParamPane()->isHidden());
    EXPECT_FALSE(Cmd(225)->isChecked());

    frame->RunCommand(59392);
    EXPECT_TRUE(frame->GetToolBar()->isHidden());
    EXPECT_FALSE(Cmd(59392)->isChecked());
    frame->RunCommand(59393);
    EXPECT_TRUE(frame->statusBar()->isHidden());
}

TEST_F(MainFrameTest, WithoutWindowSectionAllSevenTabsShow)
{
    app.Folder().Write("setting.ini", "[Setting]\nLanguage=EN\nSoftTitle=DriveDesk\nSoftVersion=V1.0\n");
    Start();
    for (int n = 0; n < 7; ++n)
        EXPECT_TRUE(IsBottomTabShown(n)) << n;
    EXPECT_FALSE(frame->GetBottomPane()->isHidden());
}

TEST_F(MainFrameTest, HiddenTabIsStoredAndStaysHiddenAfterRestart)
{
    Start();
    EXPECT_TRUE(Cmd(149)->isChecked());
    ASSERT_TRUE(frame->RunCommand(149));
    EXPECT_FALSE(IsBottomTabShown(2));
    EXPECT_FALSE(Cmd(149)->isChecked());
    EXPECT_EQ(IniValue("pane_2"), QStringLiteral("false"));
    Restart();
    EXPECT_FALSE(IsBottomTabShown(2));
    EXPECT_TRUE(IsBottomTabShown(1));
    EXPECT_TRUE(IsBottomTabShown(3));
    EXPECT_FALSE(frame->GetBottomPane()->isHidden());
    // Anything but exactly "true" means hidden.
    WritePrivateProfileString("Window", "pane_5", "TRUE", g_SettingIniPath);
    Restart();
    EXPECT_FALSE(IsBottomTabShown(5));
}

TEST_F(MainFrameTest, LastHiddenTabHidesThePaneAndAnyShownTabBringsItBack)
{
    Start();
    const int commands[] = {220, 222, 149, 150, 223, 32879, 32881};
    for (int id : commands)
        ASSERT_TRUE(frame->RunCommand(id));
    EXPECT_TRUE(frame->GetBottomPane()->isHidden());
    EXPECT_FALSE(Cmd(32885)->isChecked());
    frame->RunCommand(223);
    EXPECT_TRUE(IsBottomTabShown(4));
    EXPECT_FALSE(frame->GetBottomPane()->isHidden());
    Restart();
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(IsBottomTabShown(n), n == 4) << n;
}

TEST_F(MainFrameTest, StatisticsCommandHidesAllTabsWithoutStoringAndRestoresThem)
{
    Start();
    frame->RunCommand(150); // tab 3 off, stored
    const QByteArray before = app.Folder().Read("setting.ini");
    frame->RunCommand(32885);
    EXPECT_TRUE(frame->GetBottomPane()->isHidden());
    for (int n = 0; n < 7; ++n)
        EXPECT_FALSE(IsBottomTabShown(n));
    EXPECT_EQ(app.Folder().Read("setting.ini"), before);
    frame->RunCommand(32885);
    EXPECT_FALSE(frame->GetBottomPane()->isHidden());
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(IsBottomTabShown(n), n != 3) << n;
}

TEST_F(MainFrameTest, ShowAndActivateWritesTheTabAndPaneActive)
{
    Start();
    HideBottomTab(4);
    ShowAndActivateBottomTab(4);
    EXPECT_TRUE(IsBottomTabShown(4));
    EXPECT_EQ(g_pFormViewPane->currentIndex(), 4);
    EXPECT_EQ(IniValue("pane_4"), QStringLiteral("true"));
    EXPECT_EQ(IniValue("pane_active"), QStringLiteral("4"));
    // Tab numbers out of range do nothing.
    ShowAndActivateBottomTab(7);
    HideBottomTab(-1);
    EXPECT_EQ(IniValue("pane_7"), QStringLiteral("<absent>"));
    EXPECT_EQ(g_pFormViewPane->currentIndex(), 4);
}

TEST_F(MainFrameTest, TabTitlesAreTheLanguageTexts)
{
    Start();
    const char *titles[] = {"Live Alarms",   "Watched Parameters", "Status of All Drives", "State History",
                            "Fault History", "Alarm Handling",     "Power Units"};
    ASSERT_EQ(g_pFormViewPane->count(), 7);
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(g_pFormViewPane->tabText(n), QString::fromLatin1(titles[n]));
    EXPECT_EQ(frame->GetProjectPane()->windowTitle(), QStringLiteral("Project"));
    EXPECT_EQ(frame->GetBottomPane()->windowTitle(), QStringLiteral("Alarms and History"));
    EXPECT_EQ(frame->GetRunParamPane()->windowTitle(), QStringLiteral("Run-time Values"));
    EXPECT_EQ(frame->GetRunParamPane()->contextMenuPolicy(), Qt::PreventContextMenu);
}

TEST_F(MainFrameTest, LinkPaneMessageGoesAfterTheEleventhTick)
{
    Start();
    frame->ShowLinkPaneMessage(QStringLiteral("Drive 1 off line"));
    EXPECT_EQ(frame->GetLinkPaneText(), QStringLiteral("Drive 1 off line"));
    EXPECT_TRUE(frame->m_bStatusTimer);
    for (int i = 0; i < 10; ++i)
        frame->OnStatusTimer();
    EXPECT_EQ(frame->GetLinkPaneText(), QStringLiteral("Drive 1 off line"));
    frame->OnStatusTimer();
    EXPECT_TRUE(frame->GetLinkPaneText().isEmpty());
    EXPECT_FALSE(frame->m_bStatusTimer);
    EXPECT_EQ(frame->m_nStatusTicks, 0);
}

TEST_F(MainFrameTest, FullScreenRestoresOnlyThePanesThatWereVisible)
{
    Start();
    frame->RunCommand(225); // run-time values pane off
    frame->ToggleFullScreen();
    EXPECT_TRUE(frame->IsFullScreen());
    EXPECT_TRUE(frame->menuBar()->isHidden());
    EXPECT_TRUE(frame->GetProjectPane()->isHidden());
    EXPECT_TRUE(frame->GetBottomPane()->isHidden());
    EXPECT_TRUE(frame->GetToolBar()->isHidden());
    frame->ToggleFullScreen();
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_FALSE(frame->menuBar()->isHidden());
    EXPECT_FALSE(frame->GetProjectPane()->isHidden());
    EXPECT_FALSE(frame->GetBottomPane()->isHidden());
    EXPECT_FALSE(frame->GetToolBar()->isHidden());
    EXPECT_TRUE(frame->GetRunParamPane()->isHidden());
}

TEST_F(MainFrameTest, F11WithoutOscilloscopeDoesNothing)
{
    Start();
    ASSERT_TRUE(frame->RunCommand(ID_FULL_SCREEN));
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_EQ(Cmd(ID_FULL_SCREEN)->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_EQ(Cmd(ID_HELP_HELP)->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(Cmd(ID_ENTER_ACCESS_CODE)->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(Cmd(ID_LEAVE_HIDDEN_MODE)->shortcut(), QKeySequence(Qt::Key_F4));
}

TEST_F(MainFrameTest, LookCommandsMoveTheMarkAndTheStoredValue)
{
    Start();
    EXPECT_EQ(theApp.m_nApplicationLook, 208);
    EXPECT_TRUE(Cmd(208)->isChecked());
    frame->RunCommand(213);
    EXPECT_TRUE(Cmd(213)->isChecked());
    EXPECT_FALSE(Cmd(208)->isChecked());
    EXPECT_EQ(OpenWorkspaceSettings()->value("ApplicationLook").toInt(), 213);
    Restart();
    EXPECT_EQ(theApp.m_nApplicationLook, 213);
    EXPECT_TRUE(Cmd(213)->isChecked());
    // The layout reset forgets the running title's store.
    ClearWorkspaceSettings();
    EXPECT_FALSE(OpenWorkspaceSettings()->contains("ApplicationLook"));
}

// The frame's message hub over real drive objects: each message for a live
// and for a deleted drive, the status-bar texts, the type-mismatch check,
// the active drive with its windows and bottom tabs, and the tree nodes.
#include "BaseTestSupport.h"
#include "BottomTabs.h"
#include "CChildFrame.h"
#include "CFormViewFrameOsci.h"
#include "CFormViewPaneBack.h"
#include "CFormviewOsciListBar.h"
#include "CMessageBoxCatcher.h"
#include "CVelkStudioDoc.h"
#include "CProjectView.h"
#include "CReportCtrl.h"
#include "DialogControls.h"
#include "HubTestSupport.h"
#include "LanguageText.h"
#include "SharedMessages.h"
#include "TextFormat.h"
#include "monitor.h"
#include "params.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cerrno>
#include <cstring>

namespace {

// Packed with the first octet in the high byte: 127 << 24 is 0x7F000000, and with 42 it becomes
// 0x7F00002A. The status texts for the Ethernet drive are expected to take it apart again as 127,
// 0, 0, 42.
constexpr uint32_t kIp42 = (127u << 24) | 42u; // 127.0.0.42

// Gives each test a loaded frame tied to an empty project. Tests add drives to the project, build
// the tree if they read nodes, then drive the frame through Send or direct calls and read the
// results from its members and windows.
class MainFrameHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.ChooseLanguage();
        frame = std::make_unique<CMainFrame>();
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(frame->LoadFrame(128));
        frame->show();
        // The frame works on the fixture's project, which has no drives yet; tests add them
        // afterwards and the handlers must find them there.
        frame->SetHubProject(&project);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The tree is emptied while the frame still exists, because its nodes are reached through
        // the frame's project pane. The frame then goes before the project and the application
        // object, which are still alive at this point.
        ClearProjectTree();
        frame.reset();
    }
    // The drive travels as a bare number in WPARAM and is not read here, so a pointer to a deleted
    // drive can be sent too. The tests check results right after the call, so they count on the
    // handler having finished when it returns.
    LRESULT Send(UINT message, const void *drive, LPARAM lParam)
    {
        return SendMessage(frame->GetSafeHwnd(), message, reinterpret_cast<WPARAM>(drive), lParam);
    }
    // Shows the project in the tree once its drives are in.
    void ShowTree()
    {
        // Call this after the last Add: NodeText looks up records by drive position, and a drive
        // added later has no node until the tree is built again.
        frame->SetProject(&project.m_Shell);
        RebuildProjectTree(&project.m_Shell);
    }
    QString NodeText(int drive)
    {
        // There is no bounds check: the drive's position must exist in the tree, so ShowTree has
        // to run first. The first item of the record is the node that carries the drive's name.
        return frame->GetProjectPane()->GetRecords()[drive].hItem[0]->text(0);
    }
    int DriveWindows() { return int(frame->GetMdiArea()->subWindowList().size()); }

    // Members are destroyed in reverse order, so the application object outlives the project and
    // the frame. Keep it first.
    CShellApp app;
    CMessageBoxCatcher boxes;
    CFakeHubProject project;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameHubTest, MessagesAboutADeletedDriveAreDropped)
{
    CMachine *kept = project.Add(QStringLiteral("Kept"), QStringLiteral("KQ6600"));
    CMachine *gone = project.Add(QStringLiteral("Gone"), QStringLiteral("KQ6600"));
    // Link state 0 counts as on line for the type-mismatch check. With both drives on line, a
    // mismatch report from the deleted one would matter if it were counted.
    kept->m_nLinkState = 0;
    gone->m_nLinkState = 0;
    ShowTree();
    // An active drive is needed here: without one, status words are dropped for that reason alone
    // and the test would prove less.
    frame->SetActiveMachine(kept);
    project.Remove(gone); // freed: a handler that used it would crash
    int dialogs = 0;
    frame->m_TypeErrorDialog = [&](QWidget *) { ++dialogs; };
    // Read after the removal, so the later comparison covers the effect of the messages and
    // nothing else.
    const QString keptText = NodeText(0);

    // Some messages appear more than once because their LPARAM picks a different path: a plain
    // status, a mismatch report and a rejected value all arrive as WM_MACHINE_COMMU_STATUS, and
    // progress is sent with a positive and a negative value.
    const struct {
        UINT message;
        LPARAM lParam;
    } messages[] = {
        {WM_MACHINE_STATUS_WORDS, MakeStatusWordsLParam(4, 0x3000)},
        {WM_MACHINE_STATE_RECORDED, 0},
        {WM_MACHINE_PARAM_VALUE, MakeParamValueLParam(1, 2, 3)},
        {WM_MACHINE_FAULT, 0},
        {WM_MACHINE_LINK_STATE, 0},
        {WM_MACHINE_LINK_LOST, 0},
        {WM_DOWNLOAD_PROGRESS, 3},
        {WM_DOWNLOAD_PROGRESS, -1},
        {WM_OSCI_COMMAND_REPLY, MakeOsciReplyLParam(0x2000, 1)},
        {WM_MACHINE_COMMU_STATUS, 0},
        {WM_MACHINE_COMMU_STATUS, MakeIdentMismatchStatus(7)},
        {WM_MACHINE_COMMU_STATUS, MakeValueRejectedStatus(1, 2)},
        {WM_MACHINE_UNIT_DATA, 1},
        {WM_MACHINE_ALARM_HANDLE, 1},
        {WM_MACHINE_CONTROL_CHANNEL, 1},
        {WM_MACHINE_CABINET_COUNT, 1},
    };
    for (const auto &m : messages) {
        EXPECT_EQ(Send(m.message, gone, m.lParam), 0) << m.message;
        // Never seen by the project: a pointer nothing may read through.
        EXPECT_EQ(Send(m.message, reinterpret_cast<void *>(0x10), m.lParam), 0) << m.message;
    }
    // The traces a handler could leave without crashing: a status text, a dialog, a changed node,
    // or a mismatch recorded against the drive that remains.
    EXPECT_EQ(frame->GetLinkPaneText(), QString());
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(NodeText(0), keptText);
    EXPECT_EQ(kept->m_nIdentState.load(), 0);
    EXPECT_EQ(frame->m_pActiveMachine, kept);
}

TEST_F(MainFrameHubTest, StatusWordsUpdateTreeAndRunStateOfTheShownKQ6600)
{
    CMachine *d1 = project.Add(QStringLiteral("D1"), QStringLiteral("KQ6600"));
    CMachine *d2 = project.Add(QStringLiteral("D2"), QStringLiteral("LZR110A"));
    project.Shell(0)->m_RunState = QStringLiteral("Running");
    project.Shell(1)->m_RunState = QStringLiteral("Stopped");
    ShowTree();
    // Kept to show that the later node texts come from the messages and were not there from the
    // start.
    const QString before1 = NodeText(0), before2 = NodeText(1);

    // No active drive yet: the message is dropped.
    Send(WM_MACHINE_STATUS_WORDS, d1, MakeStatusWordsLParam(4, 0x3000));
    EXPECT_EQ(NodeText(0), before1);

    frame->SetActiveMachine(d1);
    ASSERT_NE(g_pViewControl, nullptr);
    // The label is found by its control number; the cast gives null if the control is missing or
    // of another kind, and the assertion then ends the test before it is used.
    auto *label = qobject_cast<QLabel *>(GetDlgItem(g_pViewControl, 1216));
    ASSERT_NE(label, nullptr);
    // The run-control view has its own drive pointer. It is set to d1 so that words from d1
    // concern the drive shown and words from d2 do not.
    g_pViewControl->m_pMachine = d1;

    // Four words from 0x3000, the first status register. The message carries no run state itself;
    // the text expected in the node and the label is the one stored in the drive's shell entry.
    Send(WM_MACHINE_STATUS_WORDS, d1, MakeStatusWordsLParam(4, 0x3000));
    EXPECT_EQ(NodeText(0), QStringLiteral("D1(Running)"));
    EXPECT_EQ(label->text(), Lang("IDS_CMainFrame_str32") + QStringLiteral("Running"));

    // Another drive's words reach its node, not the run-control label.
    label->clear();
    // The label was emptied just before, so any write to it, even of the same text, would show.
    Send(WM_MACHINE_STATUS_WORDS, d2, MakeStatusWordsLParam(4, 0x3000));
    EXPECT_EQ(NodeText(1), QStringLiteral("D2(Stopped)"));
    EXPECT_EQ(label->text(), QString());
    EXPECT_NE(before2, NodeText(1));

    // A block that does not start at the first status register leaves the node.
    project.Shell(1)->m_RunState = QStringLiteral("Fault");
    // The stored state is now "Fault", so a node that was rewritten would read "D2(Fault)". The
    // old "Stopped" proves that a block starting at 0x3004 was passed over.
    Send(WM_MACHINE_STATUS_WORDS, d2, MakeStatusWordsLParam(4, 0x3004));
    EXPECT_EQ(NodeText(1), QStringLiteral("D2(Stopped)"));
}

TEST_F(MainFrameHubTest, LinkStateReachesTheTreeForEveryDrive)
{
    CMachine *d1 = project.Add(QStringLiteral("D1"), QStringLiteral("LZR110A"));
    CMachine *d2 = project.Add(QStringLiteral("D2"), QStringLiteral("LZR110A"));
    ShowTree();
    // Sent while no drive is active. The last check expects the same message to give another text
    // once d1 is active, so this first one must leave the node alone.
    Send(WM_MACHINE_LINK_STATE, d2, 0);
    const QString untouched = NodeText(1);
    frame->SetActiveMachine(d1);
    // d2 is not the active drive at any time in this test; its node must follow its link all the
    // same.
    Send(WM_MACHINE_LINK_STATE, d2, 0);
    const QString online = NodeText(1);
    Send(WM_MACHINE_LINK_STATE, d2, 1);
    const QString offline = NodeText(1);
    // The words inside the brackets are not fixed here. It is enough that the name comes first and
    // that states 0 and 1 read differently.
    EXPECT_TRUE(online.startsWith(QStringLiteral("D2(")));
    EXPECT_TRUE(offline.startsWith(QStringLiteral("D2(")));
    EXPECT_NE(online, offline);
    EXPECT_NE(untouched, online);
}

TEST_F(MainFrameHubTest, ControlChannelSelectsTheComboEntryOfTheShownDrive)
{
    CMachine *d1 = project.Add(QStringLiteral("D1"), QStringLiteral("KQ6600"));
    CMachine *d2 = project.Add(QStringLiteral("D2"), QStringLiteral("KQ6600"));
    frame->SetActiveMachine(d1);
    ASSERT_NE(g_pViewControl, nullptr);
    auto *combo = qobject_cast<QComboBox *>(GetDlgItem(g_pViewControl, 1089));
    ASSERT_NE(combo, nullptr);
    combo->clear();
    // Three known entries make index 2 valid. Filling an empty combo box selects entry 0, so
    // finding 2 later means the handler chose it.
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    g_pViewControl->m_pMachine = d1;
    d1->m_nControlChannel = 2;
    // The LPARAM is 1 while the drive's channel is 2, so the expected index 2 can only come from
    // the drive's own field.
    Send(WM_MACHINE_CONTROL_CHANNEL, d1, 1);
    EXPECT_EQ(combo->currentIndex(), 2);
    d2->m_nControlChannel = 1;
    // If d2 were let through, its channel 1 would move the selection from 2 to 1.
    Send(WM_MACHINE_CONTROL_CHANNEL, d2, 1); // not the active drive
    EXPECT_EQ(combo->currentIndex(), 2);
}

TEST_F(MainFrameHubTest, CommuStatusTextsBySerialAndEthernetDrive)
{
    // The second number, 7, is the one that appears in the serial texts; the 2 does not. For the
    // Ethernet record only the address is shown, not the two numbers after it.
    const tagConverterInfo serial = SerialRecord(2, 7);
    const tagConverterInfo eth = EthernetRecord(kIp42, 6260, 6261);
    CMachine *s = project.Add(QStringLiteral("S"), QStringLiteral("KQ6600"), &serial);
    CMachine *e = project.Add(QStringLiteral("E"), QStringLiteral("LZR110A"), &eth);
    // Each status text starts with the drive's model, not its name, followed by two spaces.
    const QString headS = FormatText(Lang("IDS_CMainFrame_str20"), QStringLiteral("KQ6600")) + QStringLiteral("  ");
    const QString headE = FormatText(Lang("IDS_CMainFrame_str20"), QStringLiteral("LZR110A")) + QStringLiteral("  ");
    // Built from the same system text the frame should show, so the check holds in whatever
    // language the system reports its errors.
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // One status code per row with the text expected for each kind of link. Most rows use a
    // different string for serial and Ethernet, since one takes a single number and the other four
    // address parts. The last QString() in the value rows is an empty argument that the format
    // still has to consume.
    const struct {
        LPARAM lParam;
        QString serialText, ethText;
    } cases[] = {
        {0, FormatText(Lang("IDS_CMainFrame_str28"), 7), FormatText(Lang("IDS_CMainFrame_str21"), 127, 0, 0, 42)},
        {COMMU_STATUS_OPEN_FAILED, FormatText(Lang("IDS_CMainFrame_str23"), 7),
         FormatText(Lang("IDS_CMainFrame_str24"), 127, 0, 0, 42)},
        {COMMU_STATUS_DISCONNECTED, FormatText(Lang("IDS_CMainFrame_str35"), 7),
         FormatText(Lang("IDS_CMainFrame_str36"), 127, 0, 0, 42)},
        {MakeTaskFailedStatus(0x3000, 100), FormatText(Lang("IDS_CMainFrame_str25"), 7, QStringLiteral("error 100")),
         FormatText(Lang("IDS_CMainFrame_str26"), 127, 0, 0, 42, QStringLiteral("error 100"))},
        {COMMU_STATUS_SETTING_ZERO, FormatText(Lang("IDS_CMainFrame_str40"), 7),
         FormatText(Lang("IDS_CMainFrame_str41"), 127, 0, 0, 42)},
        {MakeValueRejectedStatus(3, 4), FormatText(Lang("IDS_CMainFrame_str27"), 7, 3, 4, QString()),
         FormatText(Lang("IDS_CMainFrame_str39"), 127, 0, 0, 42, 3, 4, QString())},
        {MakeValueNotNumberStatus(3, 4), FormatText(Lang("IDS_CMainFrame_NotNumber"), 7, 3, 4, QString()),
         FormatText(Lang("IDS_CMainFrame_NotNumberEth"), 127, 0, 0, 42, 3, 4, QString())},
        // The data folder refused a write: the system's reason, whatever the link.
        {MakeFileFailedStatus(ENOSPC), FormatText(Lang("IDS_CMainFrame_FileWriteFailed"), noSpace),
         FormatText(Lang("IDS_CMainFrame_FileWriteFailed"), noSpace)},
    };
    // Both drives get the same code in turn, so each message must replace the whole text of the
    // one before, including the head with the model.
    for (const auto &c : cases) {
        Send(WM_MACHINE_COMMU_STATUS, s, c.lParam);
        EXPECT_EQ(frame->GetLinkPaneText(), headS + c.serialText) << c.lParam;
        // Each message sets the tick count back to 0 and leaves the timer on, which gives every
        // text its full time on the status bar.
        EXPECT_EQ(frame->m_nStatusTicks, 0);
        EXPECT_TRUE(frame->m_bStatusTimer);
        Send(WM_MACHINE_COMMU_STATUS, e, c.lParam);
        EXPECT_EQ(frame->GetLinkPaneText(), headE + c.ethText) << c.lParam;
    }
    // Every text was formatted: no conversion is left in what is shown.
    Send(WM_MACHINE_COMMU_STATUS, e, MakeValueRejectedStatus(3, 4));
    EXPECT_TRUE(frame->GetLinkPaneText().contains(QStringLiteral("127.0.0.42"))) << frame->GetLinkPaneText().toStdString();
    EXPECT_FALSE(frame->GetLinkPaneText().contains(QLatin1Char('%')));
    Send(WM_MACHINE_COMMU_STATUS, s, MakeValueRejectedStatus(3, 4));
    EXPECT_FALSE(frame->GetLinkPaneText().contains(QLatin1Char('%')));
    // Group 3 and number 4 are shown padded to two digits each, as P03.04.
    EXPECT_TRUE(frame->GetLinkPaneText().contains(QStringLiteral("P03.04")));

    // A drive without a record gets the head only; the message still stays 11 ticks.
    CMachine *bare = project.Add(QStringLiteral("B"), QStringLiteral("KQ900"));
    Send(WM_MACHINE_COMMU_STATUS, bare, COMMU_STATUS_OPEN_FAILED);
    EXPECT_EQ(frame->GetLinkPaneText(),
              FormatText(Lang("IDS_CMainFrame_str20"), QStringLiteral("KQ900")) + QStringLiteral("  "));
    // The ticks are called by hand instead of waiting for the timer. The text is still there after
    // ten and the eleventh clears it.
    for (int i = 0; i < 10; ++i)
        frame->OnStatusTimer();
    EXPECT_FALSE(frame->GetLinkPaneText().isEmpty());
    frame->OnStatusTimer();
    EXPECT_TRUE(frame->GetLinkPaneText().isEmpty());
}

// Messages that come faster than the timer's beat do not hold it back: the
// timer runs on and only the count starts again with each message.
TEST_F(MainFrameHubTest, StatusMessagesInQuickSuccessionKeepTheTimerBeating)
{
    QTimer messages;
    // The lambda uses the fixture's frame. The connection ends with the local timer, which is
    // destroyed before TearDown resets the frame.
    QObject::connect(&messages, &QTimer::timeout, [this] { frame->ShowLinkPaneMessage(QStringLiteral("busy")); });
    frame->ShowLinkPaneMessage(QStringLiteral("busy"));
    messages.start(300);
    // Bounds the wait: if the beat is held back, the loop ends after 20 seconds and the test fails
    // instead of hanging.
    const QDeadlineTimer deadline(20000);
    bool ticked = false;
    while (!ticked && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The count is above 0 only until the next message resets it, so it is polled after each
        // short run of the event loop rather than once at the end.
        ticked = frame->m_nStatusTicks > 0;
    }
    messages.stop();
    EXPECT_TRUE(ticked);
    EXPECT_EQ(frame->GetLinkPaneText(), QStringLiteral("busy"));
}

TEST_F(MainFrameHubTest, TypeMismatchDialogOnceAfterEveryDriveOnLineReported)
{
    CMachine *d1 = project.Add(QStringLiteral("D1"), QStringLiteral("KQ6600"));
    CMachine *d2 = project.Add(QStringLiteral("D2"), QStringLiteral("KQ6600"));
    CMachine *d3 = project.Add(QStringLiteral("D3"), QStringLiteral("KQ6600"));
    d1->m_nLinkState = 0;
    d2->m_nLinkState = 0;
    d3->m_nLinkState = 1; // off line: does not hold the dialog back
    int dialogs = 0;
    // Stands in for the real dialog and runs while the frame regards it as open. Both on-line
    // drives have reported by then, so the reports sent from inside would meet the condition
    // again; only the frame's guard keeps this from recursing.
    frame->m_TypeErrorDialog = [&](QWidget *parent) {
        ++dialogs;
        EXPECT_EQ(parent, frame.get());
        // Another report while the dialog is open opens no second one.
        Send(WM_MACHINE_COMMU_STATUS, d2, MakeIdentMismatchStatus(9));
        Send(WM_MACHINE_COMMU_STATUS, d1, MakeIdentMismatchStatus(9));
    };
    Send(WM_MACHINE_COMMU_STATUS, d1, MakeIdentMismatchStatus(5));
    // The report is recorded on the drive at once, but d2 is on line and has not reported yet, so
    // no dialog opens.
    EXPECT_EQ(d1->m_nIdentState.load(), 1);
    EXPECT_EQ(dialogs, 0);
    Send(WM_MACHINE_COMMU_STATUS, d2, MakeIdentMismatchStatus(5));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(frame->GetLinkPaneText(), QString()); // a mismatch shows no status text
    // After it closed, a later report may open it again.
    Send(WM_MACHINE_COMMU_STATUS, d2, MakeIdentMismatchStatus(5));
    EXPECT_EQ(dialogs, 2);
}

TEST_F(MainFrameHubTest, ActiveDriveOpensTheWindowsOnceAndSetsTabsByModel)
{
    const tagConverterInfo serial = SerialRecord(1, 3);
    CMachine *kq6600 = project.Add(QStringLiteral("Press"), QStringLiteral("KQ6600"), &serial);
    CMachine *kq900 = project.Add(QStringLiteral("Rect"), QStringLiteral("KQ900RECTIFIER"), &serial);
    CMachine *other = project.Add(QStringLiteral("Fan"), QStringLiteral("LZR110A"), &serial);
    ShowTree();

    frame->SetActiveMachine(kq6600);
    EXPECT_EQ(frame->m_pActiveMachine, kq6600);
    EXPECT_EQ(project.m_pActive, kq6600);
    EXPECT_TRUE(kq6600->m_bActive);
    // The oscilloscope, parameter and control windows, which are checked one by one below.
    EXPECT_EQ(DriveWindows(), 3);
    ASSERT_NE(frame->m_pOsciFrame, nullptr);
    ASSERT_NE(frame->m_pParaFrame, nullptr);
    ASSERT_NE(frame->m_pControlFrame, nullptr);
    ASSERT_NE(frame->m_pParaDoc, nullptr);
    EXPECT_EQ(frame->m_pParaDoc->GetTitle(), QStringLiteral("Press ") + Lang("IDS_CMainFrame_str10"));
    ASSERT_NE(g_pAllParaTabPane, nullptr);
    EXPECT_EQ(g_pAllParaTabPane->m_pMachine, kq6600);
    // The alarm flag goes with bottom tab 5 and the unit flag with tab 6. KQ6600 has both,
    // KQ900RECTIFIER only the unit tab, and LZR110A neither, so the three drives in this order
    // also show that tabs are taken away again.
    EXPECT_TRUE(frame->m_bAlarmHandleTab);
    EXPECT_TRUE(frame->m_bUnitTab);
    EXPECT_TRUE(IsBottomTabShown(5));
    EXPECT_TRUE(IsBottomTabShown(6));

    CMainFrame *f = frame.get();
    // Remembered to show that a change of drive keeps the same window. The count of three alone
    // would also fit windows that were closed and made anew.
    const auto *para = f->m_pParaFrame;
    frame->SetActiveMachine(kq900);
    EXPECT_FALSE(kq6600->m_bActive);
    EXPECT_TRUE(kq900->m_bActive);
    EXPECT_EQ(DriveWindows(), 3);
    EXPECT_EQ(f->m_pParaFrame, para);
    EXPECT_EQ(frame->m_pParaDoc->GetTitle(), QStringLiteral("Rect ") + Lang("IDS_CMainFrame_str10"));
    EXPECT_FALSE(frame->m_bAlarmHandleTab);
    EXPECT_TRUE(frame->m_bUnitTab);
    EXPECT_FALSE(IsBottomTabShown(5));
    EXPECT_TRUE(IsBottomTabShown(6));

    frame->SetActiveMachine(other);
    EXPECT_FALSE(frame->m_bAlarmHandleTab);
    EXPECT_FALSE(frame->m_bUnitTab);
    EXPECT_FALSE(IsBottomTabShown(5));
    EXPECT_FALSE(IsBottomTabShown(6));

    // The active drive again changes nothing.
    const size_t calls = project.m_ActiveCalls.size();
    frame->SetActiveMachine(other);
    EXPECT_EQ(project.m_ActiveCalls.size(), calls);
    // The project is told of each change once and in order; the repeated call for the last drive
    // adds no entry.
    EXPECT_EQ(project.m_ActiveCalls, (std::vector<CMachine *>{kq6600, kq900, other}));
}

// The oscilloscope window in the default layout of a 1366 x 768 screen (its
// work area under a 40-pixel task bar): the channel list under the chart
// shows three rows at least, and the user moves the split by its handle.
TEST_F(MainFrameHubTest, TheOscilloscopeListShowsThreeRowsOnASmallScreenAndItsSplitMoves)
{
    // 768 less the 40 pixels of the task bar leaves a height of 728.
    frame->setGeometry(0, 0, 1366, 728);
    QApplication::processEvents();
    const tagConverterInfo serial = SerialRecord(1, 3);
    CMachine *drive = project.Add(QStringLiteral("Press"), QStringLiteral("KQ900"), &serial);
    ShowTree();
    frame->SetActiveMachine(drive);
    CFormViewFrameOsci *osci = frame->m_pOsciFrame;
    ASSERT_NE(osci, nullptr);
    // The oscilloscope frame is the widget inside an MDI child, so the child that holds it has to
    // be searched for before it can be brought to the front.
    for (QMdiSubWindow *child : frame->GetMdiArea()->subWindowList())
        if (child->widget() == osci)
            frame->GetMdiArea()->setActiveSubWindow(child);
    // Sizes are read only once the window is on screen and its pending layout events are handled;
    // earlier they would not be the ones the user sees.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QApplication::processEvents();
    ASSERT_TRUE(osci->isVisible());
    ASSERT_NE(g_pFormviewOsciListBar, nullptr);

    CReportCtrl *list = g_pFormviewOsciListBar->List();
    const auto rowsShown = [&] {
        // The part of the list inside the list bar, under its column titles.
        const QRect inBar = list->geometry().intersected(g_pFormviewOsciListBar->rect());
        // Whole rows only: the title row and the frame line at top and bottom are taken off, and
        // the division drops a partly visible row. A visible part of 130 pixels with a 24-pixel
        // title, 1-pixel frame and 30-pixel rows gives 104 / 30, so 3.
        return (inBar.height() - list->horizontalHeader()->height() - 2 * list->frameWidth()) /
               list->verticalHeader()->defaultSectionSize();
    };
    EXPECT_GE(rowsShown(), 3) << "list bar " << g_pFormviewOsciListBar->height() << " of "
                              << osci->height();
    // Pane 0 of the splitter is the chart and pane 1 the list bar.
    EXPECT_GT(osci->Splitter()->sizes().at(0), osci->height() / 2) << "the chart keeps the most";

    // Dragging the handle 80 pixels up gives the list 80 pixels more.
    QSplitterHandle *handle = osci->Splitter()->handle(1);
    ASSERT_NE(handle, nullptr);
    const QList<int> before = osci->Splitter()->sizes();
    const int rowsBefore = rowsShown();
    const QPoint from = handle->rect().center(), to = from - QPoint(0, 80);
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), handle->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A move is caused by no button but reports the left one as held, and the splitter handle
    // ignores moves without it. The release is the reverse: caused by the left button, with none
    // held any more.
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    const QList<int> after = osci->Splitter()->sizes();
    // What the list gains the chart must lose. Two pixels of play allow for rounding in the
    // layout.
    EXPECT_NEAR(after.at(1) - before.at(1), 80, 2);
    EXPECT_NEAR(before.at(0) - after.at(0), 80, 2);
    // With 30-pixel rows, 80 / 30 asks for 2 more rows. A full gain of 80 pixels gives at least
    // that many, whatever part of a row was left over before.
    EXPECT_GE(rowsShown(), rowsBefore + 80 / list->verticalHeader()->defaultSectionSize())
        << "the list follows its pane";
}

TEST_F(MainFrameHubTest, DoubleClickedNodesMakeTheDriveActiveAndShowTheirPlace)
{
    project.Add(QStringLiteral("D1"), QStringLiteral("LZR110A"));
    CMachine *d2 = project.Add(QStringLiteral("D2"), QStringLiteral("LZR110A"));
    ShowTree();
    // The second argument is the drive's position in the project, so 1 means D2.
    frame->ShowDriveView(TREE_NODE_DRIVE, 1);
    EXPECT_EQ(frame->m_pActiveMachine, d2);

    HideBottomTab(1);
    // The tab was hidden first, so finding it shown proves that the call for node 4 brought it
    // back.
    frame->ShowDriveView(4, 1);
    EXPECT_TRUE(IsBottomTabShown(1));
    EXPECT_TRUE(frame->GetBottomPane()->isVisible());

    // Two effects in one call: the active drive changes from D2 to the drive at position 0, and
    // node 10 brings the control window to the front. Node 62 below does the same for the
    // parameter window.
    frame->ShowDriveView(10, 0);
    EXPECT_EQ(frame->m_pActiveMachine, project.GetMachineAt(0));
    EXPECT_EQ(frame->GetMdiArea()->activeSubWindow(), static_cast<QMdiSubWindow *>(frame->m_pControlFrame));
    frame->ShowDriveView(62, 0);
    EXPECT_EQ(frame->GetMdiArea()->activeSubWindow(), static_cast<QMdiSubWindow *>(frame->m_pParaFrame));

    // A position past the list changes nothing.
    frame->ShowDriveView(4, 5);
    EXPECT_EQ(frame->m_pActiveMachine, project.GetMachineAt(0));
}

TEST_F(MainFrameHubTest, SelectionDrawnFollowsTheTabPanesGroupPage)
{
    CMachine *d1 = project.Add(QStringLiteral("D1"), QStringLiteral("LZR110A"));
    frame->SetActiveMachine(d1);
    ASSERT_NE(g_pAllParaTabPane, nullptr);
    CFormViewMould *page = g_pAllParaTabPane->m_pPages[0];
    g_pAllParaTabPane->setCurrentWidget(page);
    // This message concerns the tree list and carries no drive, so a null pointer must not make
    // the hub drop it. The active page is taken from the tab that is current when it arrives.
    Send(WM_TREELIST_SELECTION_DRAWN, nullptr, 0);
    EXPECT_EQ(g_pAllParaTabPane->m_pActivePage, page);
    g_pAllParaTabPane->setCurrentIndex(0);
    Send(WM_TREELIST_SELECTION_DRAWN, nullptr, 0);
    // The first tab is not a group page, so the active page has to become null instead of keeping
    // the one shown before.
    EXPECT_EQ(g_pAllParaTabPane->m_pActivePage, nullptr);
}

} // namespace

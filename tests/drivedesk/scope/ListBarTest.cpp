// The oscilloscope list bar end to end, offscreen, in the real oscilloscope
// frame against simulated drives (127.0.0.180-183, ports 7120-7139): the
// tool bar and its states through a run, channels chosen in the selection
// dialog within its limits, rows refreshed during a capture, move, invert,
// check box and delete, channels re-matched with the project after a drive
// went, a link lost during a run, the display base and sign written to the
// scale file, the fault-waveform request, and its upload drawn on the
// screen with the parameters its channels convert by read, as a live run
// reads them.
#include "ScopeTestSupport.h"
#include "BaseTestSupport.h"

#include "CDlgAddSingal.h"
#include "CFormViewFrameOsci.h"
#include "CFormviewOsciListBar.h"
#include "CFormviewOsciView.h"
#include "CReportCtrl.h"
#include "CTreeOptionsCtrl.h"
#include "CTrendPainterSurface.h"

#include "CMessageBoxCatcher.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "SharedMessages.h"
#include "TextFormat.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <functional>

using namespace stest;

namespace {

// The main frame as the list bar meets it: command replies to the chart
// view, status words and link states to the list bar, a lost link
// disconnects.
class CListBarMainFrame : public CMessageWnd {
public:
    // Publishing the handle is what routes the drives' posted messages here, so the fixture holds
    // this window from before Open until after TearDown.
    CListBarMainFrame() { g_hMainWnd = GetSafeHwnd(); }
    ~CListBarMainFrame() override
    {
        // Messages still queued are delivered while the handle is valid; clearing it first would
        // leave them without a main window.
        QCoreApplication::processEvents();
        g_hMainWnd = nullptr;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        auto *drive = reinterpret_cast<CMachine *>(wParam);
        // The queue can hold a message about a drive that has since left the project, so the
        // pointer is looked up in the project before it is used.
        if (!g_ProjectManage.HasMachine(drive))
            return 0;
        switch (message) {
        case WM_OSCI_COMMAND_REPLY:
            // The view and bar globals are tested because drives can report before the scope
            // window exists or after it was closed.
            if (g_pFormviewOsciView)
                g_pFormviewOsciView->OnOsciWriteDone(wParam, lParam);
            break;
        case WM_MACHINE_STATUS_WORDS:
            if (g_pFormviewOsciListBar)
                g_pFormviewOsciListBar->OnStatusWordsRead(drive, lParam);
            break;
        case WM_MACHINE_LINK_STATE:
            if (g_pFormviewOsciListBar)
                g_pFormviewOsciListBar->OnLinkStateChanged(drive, int(lParam));
            break;
        case WM_MACHINE_LINK_LOST:
            // A value of 0 disconnects the drive; other values are left alone.
            if (lParam == 0)
                drive->Disconnect();
            break;
        default: break;
        }
        return 0;
    }
};

// Runs `act` on the selection dialog once it is shown; cancels it if the
// action left it open.
void WithSelectionDialog(const std::function<void(CDlgAddSingal &)> &act)
{
    // Opening the dialog blocks inside its own event loop, so this must be called before the
    // command that opens it. The timer then fires within that loop and finds the dialog as the
    // active modal widget. The action is captured by value because this function has long returned
    // by then.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *dialog = qobject_cast<CDlgAddSingal *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The timer stops before the action runs: the action may open message boxes with event
        // loops of their own, and a live timer would start the action a second time.
        poll->stop();
        poll->deleteLater();
        act(*dialog);
        // An action that ended with OK has already hidden the dialog; rejecting it otherwise lets
        // the blocked caller return.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start(10);
}

// The same signal name occurs under several drives, so a match on the text is not enough. From
// each match the parents are climbed until one carries the drive's name; null means the drive has
// no such signal.
QTreeWidgetItem *SignalItem(CTreeOptionsCtrl *tree, const QString &drive, const QString &signal)
{
    for (QTreeWidgetItem *item : tree->findItems(signal, Qt::MatchExactly | Qt::MatchRecursive)) {
        for (QTreeWidgetItem *up = item->parent(); up; up = up->parent())
            if (up->text(0) == drive)
                return item;
    }
    return nullptr;
}

// The word signals (rows 0-8) and the first bits (rows 10-) of the demo tables.
const char *const SIGNALS[] = {"Output frequency", "Set frequency", "Output voltage", "Output current",
                               "Output power", "DC bus voltage", "Motor speed", "Output torque",
                               "Heatsink temperature", "DI1 terminal", "DI2 terminal"};

// Fixture that joins simulated drives, a test project and the real scope frame. A test calls Open,
// picks signals with Choose or the dialog, and works the tool bar with Press; both the list and
// the global channel records are then checked. List rows and records are numbered separately, so a
// test goes from a row to its record with Record.
class ListBar : public CScopeLinkTest {
protected:
    void TearDown() override
    {
        // The order matters: the window shows the drives, and the drives talk to the simulators,
        // so each goes before what it depends on. The scope globals are reset once nothing uses
        // them any more.
        osci.reset();
        g_ProjectManage.CloseProject();
        sims.clear();
        ResetScope();
        settings.reset();
    }
    // Drives named A, B, ... of the model on 127.0.0.180 and up.
    void Open(int drives, const char *model = "KQ900")
    {
        std::vector<tagConverterInfo> records;
        for (int i = 0; i < drives; ++i) {
            const std::string ip = "127.0.0.18" + std::to_string(i);
            sims.push_back(std::make_unique<CSim>(ip.c_str(), uint16_t(7120 + 2 * i), model));
            // The rate is in packets per second, fast enough here for a run to fill its rows
            // quickly.
            sims.back()->osc->SetRate(200);
            records.push_back(UdpDrive(std::string(1, char('A' + i)), model, ip.c_str(), 7120 + 2 * i));
        }
        OpenTestProject(project.Path(), records);
        // Link state 0 means on line. Tests press Run right after Open, so the links have to stand
        // first. A failed assertion returns from Open alone, not from the test that called it.
        for (CMachine *drive : g_ProjectManage.m_MachineList)
            ASSERT_TRUE(mtest::WaitUntil([drive] { return drive->m_nLinkState == 0; }));
        osci = std::make_unique<CFormViewFrameOsci>();
        osci->resize(1100, 700);
        osci->show();
        // Building the frame sets these globals; the frame owns both windows.
        bar = g_pFormviewOsciListBar;
        view = g_pFormviewOsciView;
        ASSERT_NE(bar, nullptr);
        // The fault-waveform command addresses this drive, so it is set here without a selection
        // in the project tree.
        bar->m_pMachine = g_ProjectManage.GetMachineAt(0);
    }
    // Chooses signals the way the selection dialog leaves them (entries
    // marked new, drives' counts) and lets the list bar build them.
    void Choose(int position, std::initializer_list<int> rows)
    {
        // The position counts from 0, while drive numbers in keys and channels count from 1. Rows
        // index the drive's signal table.
        CMachine *drive = g_ProjectManage.GetMachineAt(position);
        const tagSignalTable *table = drive->m_pSignalTable;
        for (int row : rows) {
            int i = 0;
            // A key of 0 marks a free entry. The drive number in the top byte is at least 1, so a
            // used key cannot be 0. The search has no bound: at least one entry must be free.
            while (g_OsciSelect[i].nKey)
                ++i;
            g_OsciSelect[i].nKey = MakeOsciSelectKey(uint32_t(position + 1), uint32_t(table->items[row].nValue10),
                                                     uint32_t(row));
            g_OsciSelect[i].bNew = 1;
            // The drive's count has to agree with the entries before the rebuild; if the list bar
            // refuses one, it takes the count back itself.
            drive->m_nOsciChannels = drive->m_nOsciChannels + 1;
        }
        bar->RebuildChannelList();
    }
    CReportCtrl &List() { return *bar->List(); }
    QString Cell(int row, int column) { return List().GetItemText(row, column); }
    // The row's value carries the record index, which stays with a channel when rows are moved or
    // deleted above it.
    int Record(int row) { return ChannelRowRecord(List().GetRowValue(row)); }
    // The first drive's rated current P01.02 set to 15.0 A at the drive; its register.
    int SetRatedCurrent()
    {
        // A negative address means the model has no such parameter; callers assert on the result.
        // The register holds tenths, so 150 stands for 15.0 A.
        const int rated = g_ProjectManage.GetMachineAt(0)->GetCodeAddress(1, 2);
        if (rated >= 0)
            sims[0]->Drive().Registers().Set(uint32_t(rated), 150);
        return rated;
    }
    // The rated current is read and the first row's value, maximum and minimum show.
    void ExpectRatedCurrentReadAndShown(int rated)
    {
        CMachine *drive = g_ProjectManage.GetMachineAt(0);
        // Function 3 is the Modbus register read. The caller clears the log beforehand, so a read
        // found here belongs to the capture under test and not to the connection.
        ASSERT_TRUE(mtest::WaitUntil([&] { return !sims[0]->Requests(3, rated).empty(); })) << "P01.02 is read";
        EXPECT_TRUE(mtest::WaitUntil([&] {
            QCoreApplication::processEvents();
            // The parameter arriving in the drive's cache and the converted text appearing in the
            // row are two steps, so both are awaited together.
            return drive->m_Values[1][2].load() == 150 && !Cell(0, 5).isEmpty();
        })) << "the value shows";
        for (const int column : {5, 10, 11})
            EXPECT_FALSE(Cell(0, column).isEmpty()) << column;
    }
    void Select(int row)
    {
        // Selection is cleared first so that exactly one row is selected; focus is set with it, as
        // a click would do.
        List().clearSelection();
        List().SetRowState(row, CReportCtrl::ROW_SELECTED | CReportCtrl::ROW_FOCUSED);
    }
    void Press(int id)
    {
        QAction *action = bar->ToolAction(id);
        ASSERT_NE(action, nullptr) << id;
        // The enabled states are computed on request, so they are brought up to date first. A
        // disabled action ignores trigger, which would make a test pass or fail for the wrong
        // reason; hence the assertion. For a command that opens a dialog, trigger returns once the
        // dialog is closed.
        bar->UpdateToolBarStates();
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }
    bool Enabled(int id)
    {
        bar->UpdateToolBarStates();
        return bar->ToolAction(id)->isEnabled();
    }
    // The project file's folder; a drive's own files lie below it in a folder with the drive's
    // name.
    QString Folder() const { return QFileInfo(g_ProjectManage.GetProjectPath()).absolutePath(); }
    void ExpectFaultRequest(const char *model, uint32_t reg);

    mtest::CTempProject project;
    // Declared before the simulators and the scope frame, so it is constructed ahead of them and
    // destroyed after them, and messages find a receiver throughout.
    CListBarMainFrame frame;
    std::vector<std::unique_ptr<CSim>> sims;
    std::unique_ptr<CFormViewFrameOsci> osci;
    // Not owned: both pointers are dead once osci is reset.
    CFormviewOsciListBar *bar = nullptr;
    CFormviewOsciView *view = nullptr;
};

TEST_F(ListBar, ToolBarCarriesEveryCommandInOrderWithItsToolTip)
{
    Open(1);
    // A 0 stands for a separator. Position and identifier are both compared, so a command inserted
    // or moved shows up at its index.
    const int order[] = {32797, 32798, 32799, 0,     32800, 32801, 32802, 32803, 0,     32804,
                         32805, 32806, 0,     32807, 32808, 0,     32809, 32810, 0,     32811,
                         0,     32844, 32845, 0,     32907, 32906, 32908, 0,     32846};
    const QList<QAction *> actions = bar->ToolBar()->actions();
    ASSERT_EQ(actions.size(), qsizetype(std::size(order)));
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(actions[qsizetype(i)]->isSeparator(), order[i] == 0) << i;
        if (!order[i])
            continue;
        EXPECT_EQ(actions[qsizetype(i)]->data().toInt(), order[i]);
        // A tool tip reading "Not Found" fails just as an empty one does.
        EXPECT_NE(actions[qsizetype(i)]->toolTip(), QStringLiteral("Not Found")) << order[i];
        EXPECT_FALSE(actions[qsizetype(i)]->toolTip().isEmpty()) << order[i];
    }
    EXPECT_EQ(bar->ToolAction(32797)->toolTip(), Lang("IDS_OSC_TOOL_START_Str"));
    // Columns run from 0 to 14; the tests below use 2 for the name, 3 for the state, 5 for the
    // value, 10 and 11 for the peaks, 12 for the unit, 13 for the sign and 14 for the base.
    EXPECT_EQ(List().columnCount(), 15);
    // No channels: run, delete and moves wait for one; box zoom starts pressed.
    for (int id : {32797, 32798, 32799, 32808, 32809, 32810, 32806})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {32804, 32805, 32807, 32811, 32844, 32846, 32908})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_TRUE(bar->ToolAction(32804)->isChecked());
    // Triggering the checkable action flips it, and the handler has to pass the new state on to
    // the chart, which keeps its own flag.
    Press(32804);
    EXPECT_FALSE(bar->ToolAction(32804)->isChecked());
    EXPECT_EQ(view->m_bZoomBoxMode, 0) << "the chart's copy follows";
}

TEST_F(ListBar, TheSelectionDialogBuildsChannelsWithinItsLimits)
{
    Open(3);
    CMessageBoxCatcher boxes;
    // Set up before the command below, which does not return until the dialog closes.
    WithSelectionDialog([](CDlgAddSingal &dialog) {
        CTreeOptionsCtrl *tree = dialog.GetTree();
        for (const char *signal : SIGNALS) // 11 of drive A: the 11th is refused
            if (QTreeWidgetItem *item = SignalItem(tree, QStringLiteral("A"), QString::fromUtf8(signal)))
                tree->OnItemClicked(item);
        // Ten of drive B bring the total to 10 + 10 = 20. Items that were not found are skipped
        // silently here; the row count asserted later catches that.
        for (int i = 0; i < 10; ++i)
            if (QTreeWidgetItem *item = SignalItem(tree, QStringLiteral("B"), QString::fromUtf8(SIGNALS[i])))
                tree->OnItemClicked(item);
        // 20 chosen: nothing more, whatever the drive.
        if (QTreeWidgetItem *item = SignalItem(tree, QStringLiteral("C"), QString::fromUtf8(SIGNALS[0])))
            tree->OnItemClicked(item);
        dialog.OnBnClickedOk();
    });
    Press(32807);
    const std::vector<CMessageBoxCatcher::Box> shown = boxes.Boxes();
    // The boxes come in click order: first the limit of one drive, on A's 11th signal, then the
    // total limit, on C's first.
    ASSERT_EQ(shown.size(), 2u) << boxes.LastText().toStdString();
    EXPECT_EQ(shown[0].text, Lang("IDS_CTreeOptionsCtrl_str2"));
    EXPECT_EQ(shown[1].text, Lang("IDS_CTreeOptionsCtrl_str1"));

    ASSERT_EQ(List().GetItemCount(), 20);
    EXPECT_EQ(g_OsciChannelCount, 20);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(0)->m_nOsciChannels, 10);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(1)->m_nOsciChannels, 10);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(2)->m_nOsciChannels, 0);
    for (int r = 0; r < 20; ++r) {
        // Fresh rows follow the order of choice, but the record is still looked up through the row
        // instead of being taken as equal to it.
        const tagOsciChannel &c = g_OsciChannel[Record(r)];
        EXPECT_TRUE(c.bInUse);
        EXPECT_EQ(c.nListRow, r);
        EXPECT_EQ(c.nDriveNo, r < 10 ? 1 : 2);
        // Both drives got the first ten signals, so r % 10 leads back to the name: row 19 is drive
        // B with SIGNALS[9], the DI1 bit.
        const QString name = QString(QChar(r < 10 ? u'A' : u'B')) + u'\\' + QString::fromUtf8(SIGNALS[r % 10]);
        // A bit signal's name also gives the option its code now selects.
        if (r % 10 == 9)
            EXPECT_TRUE(Cell(r, 2).startsWith(name + u'\\')) << Cell(r, 2).toStdString();
        else
            EXPECT_EQ(Cell(r, 2), name);
        EXPECT_TRUE(List().GetCheck(r));
        EXPECT_EQ(c.bVisible, 1);
        EXPECT_EQ(List().GetCellBackColor(r, 1), c.clrColor);
    }
    // The sign shown comes from the scale: torque has scale -10 and shows "Y", output frequency
    // has 100 and shows "N".
    EXPECT_EQ(Cell(7, 13), QStringLiteral("Y")) << "output torque is signed";
    EXPECT_EQ(Cell(0, 13), QStringLiteral("N"));
    EXPECT_EQ(Cell(0, 14), QStringLiteral("10"));
    EXPECT_EQ(Cell(0, 12), QStringLiteral("Hz"));

    // A capture takes at most 10 channels.
    boxes.Clear();
    // The command is enabled with 20 channels listed; the refusal comes from the handler and
    // leaves no run behind.
    Press(32797);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CFormviewOsciView_str21"));
    EXPECT_FALSE(view->IsRunning());
    // Adding to more than 10 channels asks first; No changes nothing.
    boxes.Clear();
    // The answer is queued first because the box opens inside the trigger and has to be answered
    // there.
    boxes.QueueAnswer(IDNO);
    Press(32807);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CFormviewOsciView_str16"));
    EXPECT_EQ(List().GetItemCount(), 20);
}

TEST_F(ListBar, RunPauseAndStopFromTheToolBarRefreshTheRowsAndTheStates)
{
    Open(1);
    CMessageBoxCatcher boxes;
    Choose(0, {0, 2});
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_TRUE(Enabled(32797));
    EXPECT_FALSE(Enabled(32798));
    EXPECT_FALSE(Enabled(32799));
    // The requests made while connecting are dropped, so those found below belong to the run.
    sims[0]->Drive().ClearLog();

    Press(32797);
    // A UDP drive is not in the run at once: its command reply travels through the main frame to
    // the chart view, so the state is awaited.
    ASSERT_TRUE(mtest::WaitUntil([&] { return view->IsRunning(); }));
    EXPECT_FALSE(Enabled(32797));
    EXPECT_TRUE(Enabled(32798));
    EXPECT_TRUE(Enabled(32799));
    for (int id : {32844, 32906, 32907, 32811, 32800, 32803})
        EXPECT_FALSE(Enabled(id)) << id;
    // The drive got the start and its set-up block: slot of row r holds its channel number.
    const std::vector<drivesim::Request> blocks = sims[0]->Requests(7);
    // The last block is examined, and an empty list would make back() undefined.
    ASSERT_FALSE(blocks.empty());
    const tagSignalTable *table = g_ProjectManage.GetMachineAt(0)->m_pSignalTable;
    // The block starts at the register of table row 0, so a signal's slot is its own register less
    // that one. The slot holds the record index plus 1, which leaves 0 free to mean an empty slot.
    const int first = table->items[0].nValue1;
    EXPECT_EQ(int(blocks.back().reg), first);
    EXPECT_EQ(blocks.back().data.at(size_t(table->items[0].nValue1 - first)), Record(0) + 1);
    EXPECT_EQ(blocks.back().data.at(size_t(table->items[2].nValue1 - first)), Record(1) + 1);
    // Function 6 is the Modbus single-register write; 0x3200 takes the start and 0x3213 the stop.
    EXPECT_FALSE(sims[0]->Requests(6, 0x3200).empty());

    // The 200 ms timer refreshes the value columns while samples arrive.
    ASSERT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return !Cell(0, 5).isEmpty() && !Cell(1, 5).isEmpty();
    }));
    EXPECT_EQ(Cell(0, 3), Lang("IDS_CFormviewStatus_str3"));
    EXPECT_FALSE(Cell(0, 10).isEmpty());

    Press(32798);
    // The capture and the trend keep separate pause flags, and pausing has to set both.
    EXPECT_EQ(view->m_Capture.m_bPaused, 1);
    EXPECT_EQ(view->Trend().m_bPaused.load(), 1);
    EXPECT_TRUE(Enabled(32797)) << "a paused run resumes";
    EXPECT_FALSE(Enabled(32798));
    EXPECT_TRUE(Enabled(32799));
    // The start command doubles as resume: the run was never left, so the flag alone changes.
    Press(32797);
    EXPECT_EQ(view->m_Capture.m_bPaused, 0);
    EXPECT_TRUE(view->IsRunning());

    Press(32799);
    // Stopping a UDP drive takes an exchange with it, so the end of the run is awaited before the
    // states are checked.
    ASSERT_TRUE(mtest::WaitUntil([&] { return !view->IsRunning(); }));
    EXPECT_FALSE(sims[0]->Requests(6, 0x3213).empty()) << "stop written";
    EXPECT_TRUE(Enabled(32797));
    EXPECT_FALSE(Enabled(32799));
    EXPECT_TRUE(Enabled(32844));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
}

TEST_F(ListBar, MoveInvertCheckAndDeleteKeepRowsAndRecordsInStep)
{
    Open(1);
    CMessageBoxCatcher boxes;
    Choose(0, {0, 2, 10}); // output frequency, output voltage, DI1 (invertible)
    ASSERT_EQ(List().GetItemCount(), 3);
    // The record indexes are kept because they identify the channels while the rows change places.
    const int r0 = Record(0), r1 = Record(1), r2 = Record(2);
    for (int k : {r0, r1, r2})
        EXPECT_EQ(g_OsciChannel[k].bVisible, 1) << "a new channel is drawn";

    // The first row does not move up, the last not down.
    Select(0);
    // The move commands stay enabled at the ends of the list, as Press asserts; the handler leaves
    // the order alone, and the unsaved flag still at 0 proves that nothing was touched.
    Press(32809);
    Select(2);
    Press(32810);
    EXPECT_EQ(g_bOsciUnsaved, 0);
    EXPECT_EQ(Record(0), r0);

    Select(0);
    // Changing the check box from code takes the same path as a click and reaches the record.
    List().SetCheck(0, false);
    EXPECT_EQ(g_OsciChannel[r0].bVisible, 0) << "unchecking hides the channel";
    // The order goes from r0, r1, r2 to r1, r0, r2. Rebuilding a row sets its check box again,
    // which must not be mistaken for a user's click and flip the visibility.
    Press(32810);
    EXPECT_EQ(Record(0), r1);
    EXPECT_EQ(Record(1), r0);
    EXPECT_FALSE(List().GetCheck(1)) << "the moved row keeps its check box";
    EXPECT_EQ(g_OsciChannel[r0].bVisible, 0) << "moving does not toggle visibility";
    EXPECT_EQ(g_OsciChannel[r0].nListRow, 1);
    EXPECT_EQ(g_OsciChannel[r1].nListRow, 0);
    EXPECT_EQ(g_bOsciUnsaved, 1);
    List().SetCheck(1, true);
    EXPECT_EQ(g_OsciChannel[r0].bVisible, 1);

    // Invert: only an invertible channel, shown pressed while inverted.
    Select(1);
    EXPECT_FALSE(Enabled(32806));
    // The DI1 bit is still in the last row, as the move exchanged the first two.
    Select(2);
    ASSERT_TRUE(Enabled(32806));
    Press(32806);
    EXPECT_EQ(g_OsciChannel[r2].bInverted, 1);
    bar->UpdateToolBarStates();
    EXPECT_TRUE(bar->ToolAction(32806)->isChecked());

    // Delete the middle row: its record, its selection entry and the drive's count go.
    CMachine *drive = g_ProjectManage.GetMachineAt(0);
    // Row 1 now holds r0, the moved output frequency, so r1 and r2 must survive with their record
    // indexes unchanged.
    Select(1);
    Press(32808);
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(Record(0), r1);
    EXPECT_EQ(Record(1), r2);
    EXPECT_FALSE(g_OsciChannel[r0].bInUse);
    EXPECT_EQ(g_OsciChannelCount, 2);
    EXPECT_EQ(drive->m_nOsciChannels, 2);
    // Used selection entries are counted, since an entry left behind would bring the channel back
    // at the next rebuild.
    int keys = 0;
    for (const tagOsciSelect &s : g_OsciSelect)
        keys += s.nKey != 0;
    EXPECT_EQ(keys, 2);
    // The rows below the deleted one close up, and their records must follow: r2 goes from row 2
    // to row 1.
    EXPECT_EQ(g_OsciChannel[r2].nListRow, 1);
    EXPECT_TRUE(List().GetRowState(1) & CReportCtrl::ROW_SELECTED) << "the next row is selected";

    // During a capture a deletion sends the drive its new block; the last one stops it.
    Press(32797);
    // The drive's own flag is awaited as well, so that the deletion meets a drive already taking
    // part and leads to a new block.
    ASSERT_TRUE(mtest::WaitUntil([&] { return view->IsRunning() && drive->m_bOsciActive; }));
    sims[0]->Drive().ClearLog();
    // Row 0 is r1, the output voltage from table row 2. Its slot becomes 0, while the DI1 slot
    // keeps r2 + 1: channel numbers are not closed up during a run.
    Select(0);
    Press(32808);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !sims[0]->Requests(7).empty(); }));
    const std::vector<uint16_t> block = sims[0]->Requests(7).back().data;
    const tagSignalTable *table = drive->m_pSignalTable;
    const int first = table->items[0].nValue1;
    EXPECT_EQ(block.at(size_t(table->items[2].nValue1 - first)), 0) << "the deleted channel's slot is empty";
    EXPECT_EQ(block.at(size_t(table->items[10].nValue1 - first)), r2 + 1);
    // With no channel left for the drive, a stop is written in place of an empty set-up.
    Select(0);
    Press(32808);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !sims[0]->Requests(6, 0x3213).empty(); })) << "the drive is stopped";
    ASSERT_TRUE(mtest::WaitUntil([&] { return !view->IsRunning(); }));
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(FillCount(view->Trend()), 0) << "the last deletion clears the trend";
    EXPECT_EQ(g_bOsciFaultMode, 0);
}

TEST_F(ListBar, ChannelsOfADeletedDriveGoAndLaterDrivesKeepTheirsRenumbered)
{
    Open(3);
    Choose(0, {0});
    Choose(1, {1, 2});
    Choose(2, {3});
    ASSERT_EQ(List().GetItemCount(), 4);
    // The main frame deletes drive B and renumbers the channels behind it.
    g_bMachineListChanging = 1;
    CMachine *b = g_ProjectManage.GetMachineAt(1);
    ASSERT_TRUE(g_ProjectManage.DeleteMachine(b));
    // This loop does the main frame's part by hand. Channel records and selection entries share
    // the index k. Drive number 0 marks a channel without a drive, which the resync then removes.
    for (int k = 0; k < OSCI_CHANNEL_COUNT; ++k) {
        tagOsciChannel &c = g_OsciChannel[k];
        if (!c.bInUse)
            continue;
        if (c.nDriveNo == 2) {
            c.nDriveNo = 0;
            g_OsciSelect[k] = tagOsciSelect();
        } else if (c.nDriveNo == 3) {
            c.nDriveNo = 2;
            // The drive number sits in the key's top byte: 0x03xxxxxx becomes 0x02xxxxxx, and the
            // signal part in the lower 24 bits is kept.
            g_OsciSelect[k].nKey = (g_OsciSelect[k].nKey & 0x00FFFFFFu) | 2u << 24;
        }
    }
    bar->ResyncChannelsWithProject();
    g_bMachineListChanging = 0;
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(g_OsciChannelCount, 2);
    // The cells are refreshed before the names are read, so they show what the renumbered records
    // hold.
    bar->RefreshChannelValues();
    EXPECT_EQ(Cell(0, 2), QStringLiteral("A\\Output frequency"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("C\\Output current"));
    EXPECT_EQ(g_OsciChannel[Record(1)].nDriveNo, 2);

    // The renumbered drive C takes part in the next run.
    sims[2]->Drive().ClearLog();
    Press(32797);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !sims[2]->Requests(7).empty(); }));
    ASSERT_TRUE(mtest::WaitUntil([&] { return view->IsRunning(); }));
    CFormviewOsciView::StopOscilloscope(view);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !view->IsRunning(); }));
}

TEST_F(ListBar, AChannelWhoseDriveChangedIsRemovedByTheResync)
{
    Open(2);
    // Each case spoils one field of an otherwise good record, so a comparison missing from the
    // resync fails under its own name. In the position case the number points at an existing
    // drive, B, but the name still says A.
    const struct {
        const char *what;
        std::function<void(tagOsciChannel &)> change;
    } cases[] = {
        {"name", [](tagOsciChannel &c) { SetFieldText(c.szName, QStringLiteral("Z\\Output frequency")); }},
        {"link kind", [](tagOsciChannel &c) { c.nLinkKind = 0; }},
        {"model", [](tagOsciChannel &c) { SetFieldText(c.szModel, QStringLiteral("LZR195")); }},
        {"variant", [](tagOsciChannel &c) { SetFieldText(c.szVariant, QStringLiteral("V9.99")); }},
        {"position", [](tagOsciChannel &c) { c.nDriveNo = 2; }},
        {"no drive (0)", [](tagOsciChannel &c) { c.nDriveNo = 0; }},
        {"no drive (128)", [](tagOsciChannel &c) { c.nDriveNo = 128; }},
    };
    for (const auto &test : cases) {
        // The previous case leaves two channels behind; without the reset the count of 3 below
        // would not hold.
        view->ResetOscilloscope();
        Choose(0, {0, 1});
        Choose(1, {0});
        ASSERT_EQ(List().GetItemCount(), 3) << test.what;
        // Both records belong to drive A, so the test shows that the resync judges channel by
        // channel and does not drop all of a drive's channels.
        const int changed = Record(0), kept = Record(1);
        test.change(g_OsciChannel[changed]);
        bar->ResyncChannelsWithProject();
        EXPECT_EQ(List().GetItemCount(), 2) << test.what;
        EXPECT_FALSE(g_OsciChannel[changed].bInUse) << test.what;
        EXPECT_TRUE(g_OsciChannel[kept].bInUse) << test.what;
        EXPECT_EQ(Record(0), kept) << test.what;
        EXPECT_EQ(g_OsciChannelCount, 2) << test.what;
    }
}

TEST_F(ListBar, ALinkLostDuringARunStopsTheCaptureAndShowsTheDriveOffLine)
{
    Open(1);
    CMessageBoxCatcher boxes;
    Choose(0, {0});
    Press(32797);
    ASSERT_TRUE(mtest::WaitUntil([&] { return view->IsRunning(); }));
    CMachine *drive = g_ProjectManage.GetMachineAt(0);
    // The simulator falls silent without a word to the drive, so the loss is noticed through
    // time-outs; hence the long wait. The lost-link message then makes the main frame disconnect,
    // and the link state reaches the list bar.
    sims[0]->server->Stop();
    ASSERT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return drive->m_nLinkState != 0 && !view->IsRunning();
    }, std::chrono::seconds(30)));
    EXPECT_FALSE(drive->m_bOsciActive);
    // The list and the trend must tell the same story, so the cell is compared with the trend's
    // text and separately with the on-line text it must no longer show.
    EXPECT_EQ(Cell(0, 3), view->Trend().GetDriveStateText(Record(0)));
    EXPECT_NE(Cell(0, 3), Lang("IDS_CFormviewStatus_str3"));
    EXPECT_FALSE(Enabled(32797)) << "no channel's drive is on line";
    EXPECT_FALSE(Enabled(32811));
}

// OsSCaleHex.osh as its layout gives it: magic line, "row,scale,base" per
// signal row, end line, CR LF each.
std::vector<std::array<int, 3>> DecodeScaleFile(const QByteArray &bytes, bool *ok)
{
    std::vector<std::array<int, 3>> rows;
    // A closing CR LF leaves an empty last piece, which is taken off. A file with one row splits
    // into four pieces: magic, "0,100,10\r", end line and the empty one. Three pieces is therefore
    // the least, a file without rows.
    QList<QByteArray> lines = bytes.split('\n');
    *ok = lines.size() >= 3 && lines.takeLast().isEmpty() && lines.first() == "VELKsSCaleHex\r"
          && lines.last() == "12345678\r";
    // The loop runs between the magic and the end line and stops at the first bad row. The rows
    // read until then are still returned, so callers check the flag first.
    for (qsizetype i = 1; *ok && i + 1 < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].chopped(1).split(',');
        *ok = lines[i].endsWith('\r') && f.size() == 3;
        // toInt gives 0 for text that is not a number; the comparisons in the test would show it.
        if (*ok)
            rows.push_back({f[0].toInt(), f[1].toInt(), f[2].toInt()});
    }
    return rows;
}

TEST_F(ListBar, TheDisplayBaseAndSignAreWrittenToTheDrivesScaleFile)
{
    Open(1);
    Choose(0, {0, 7}); // output frequency (scale 100), output torque (scale -10)
    const int k = Record(0);
    CMachine *drive = g_ProjectManage.GetMachineAt(0);
    const tagSignalTable *table = drive->m_pSignalTable;
    const QString path = Folder() + QStringLiteral("/A/OsSCaleHex.osh");
    // With an older file removed, whatever is read below was written by the change under test.
    QFile::remove(path);

    // The arguments are the choice in the drop-down list, the column and the record index. In
    // column 14, choice 0 is "10" and 1 is "16"; in column 13, 0 is "Y" and 1 is "N".
    bar->OnScaleRadixChanged(1, 14, k); // "16"
    EXPECT_EQ(g_OsciChannel[k].nRadix, 16);
    // The drive's signal table changes along with the channel, and the file is written from all
    // its rows, not just from those with a channel.
    EXPECT_EQ(table->items[0].nRadix, 16);
    bool ok = false;
    std::vector<std::array<int, 3>> rows = DecodeScaleFile(ReadFileBytes(path), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(int(rows.size()), int(table->nRows));
    for (int r = 0; r < table->nRows; ++r) {
        EXPECT_EQ(rows[size_t(r)][0], r);
        EXPECT_EQ(rows[size_t(r)][1], table->items[r].nScale);
    }
    EXPECT_EQ(rows[0][2], 16);
    // The neighbouring row keeps base 10, and torque keeps its negative scale, so the change
    // touched one row and one field.
    EXPECT_EQ(rows[1][2], 10);
    EXPECT_EQ(rows[7][1], -10);
    EXPECT_EQ(Cell(0, 14), QStringLiteral("16"));
    // Hexadecimal value columns: an empty value stays empty, the peaks read "0x0".
    EXPECT_TRUE(Cell(0, 5).isEmpty());
    EXPECT_TRUE(Cell(0, 6).isEmpty());
    EXPECT_EQ(Cell(0, 10), QStringLiteral("0x0"));
    EXPECT_EQ(Cell(0, 11), QStringLiteral("0x0"));

    bar->OnScaleRadixChanged(0, 13, k); // "Y": signed
    // The sign is stored in the scale: 100 becomes -100, and the base chosen before is kept beside
    // it.
    EXPECT_EQ(g_OsciChannel[k].nScale, -100);
    rows = DecodeScaleFile(ReadFileBytes(path), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(rows[0][1], -100);
    EXPECT_EQ(rows[0][2], 16);
    EXPECT_EQ(Cell(0, 13), QStringLiteral("Y"));
    // Choosing "Y" twice must not negate twice, which would give 100 again.
    bar->OnScaleRadixChanged(0, 13, k); // already signed: kept
    EXPECT_EQ(g_OsciChannel[k].nScale, -100);
    // Both settings go back to their first values, 100 and 10, and the file has to follow both
    // changes.
    bar->OnScaleRadixChanged(1, 13, k);
    bar->OnScaleRadixChanged(0, 14, k);
    rows = DecodeScaleFile(ReadFileBytes(path), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(rows[0][1], 100);
    EXPECT_EQ(rows[0][2], 10);
}

// The command writes the model's own fault register (value 1) and then
// stays locked out for six ticks of the chart's timer 2.
void ListBar::ExpectFaultRequest(const char *model, uint32_t reg)
{
    // Opens the drive itself, so callers must not call Open beforehand.
    Open(1, model);
    CMessageBoxCatcher boxes;
    sims[0]->Drive().ClearLog();
    Press(32811);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
    EXPECT_EQ(g_bOsciFaultMode, 1);
    // Counted here before any event runs the chart's own timer.
    EXPECT_FALSE(Enabled(32811));
    // Five ticks leave the command locked and the sixth frees it. These checks have to stay ahead
    // of the first wait, which could let the chart's timer add ticks of its own.
    for (int tick = 0; tick < 5; ++tick)
        bar->OnLockTimerTick();
    EXPECT_FALSE(Enabled(32811));
    bar->OnLockTimerTick();
    EXPECT_TRUE(Enabled(32811));
    // Awaited last because the write goes out in the background. The first such request must carry
    // the single value 1.
    ASSERT_TRUE(mtest::WaitUntil([&] { return !sims[0]->Requests(6, int(reg)).empty(); }));
    EXPECT_EQ(sims[0]->Requests(6, int(reg)).front().data, std::vector<uint16_t>{1});
}

TEST_F(ListBar, TheFaultWaveformCommandWritesTheFaultRegisterOfKQ900)
{
    // The two models take the request at different registers; a shared constant would pass one of
    // these tests and fail the other.
    ExpectFaultRequest("KQ900", 0x3214);
}

TEST_F(ListBar, TheFaultWaveformCommandWritesTheFaultRegisterOfKQ6600)
{
    ExpectFaultRequest("KQ6600", 0x2004);
}

TEST_F(ListBar, AFaultUploadIsListedFromTheRecordsItFilled)
{
    // Channels 1 and 5 of the drive: records need not be packed.
    CMessageBoxCatcher boxes;
    Open(1);
    // Without the delay the upload begins as soon as it is asked for.
    sims[0]->osc->SetStartDelay(std::chrono::milliseconds(0));
    // The pairs give the drive's channel number and the signal's code: 0x3001 is output frequency,
    // 0x3003 output voltage. Two channels of 10 packets make the 20 awaited below.
    sims[0]->osc->SetFaultUpload({{1, 0x3001}, {5, 0x3003}}, 10);
    Press(32811);
    ASSERT_TRUE(sims[0]->osc->WaitFaultUpload(std::chrono::seconds(30)));
    ASSERT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return List().GetItemCount() == 2 && view->m_Capture.m_nPacketsReceived >= 20;
    }));
    EXPECT_EQ(g_bOsciFaultMode, 1);
    std::vector<int> records = {Record(0), Record(1)};
    std::vector<int> inUse;
    // Rows must follow the records in rising order. Comparing with the records actually in use
    // covers the gap between channels 1 and 5.
    for (int k = 0; k < OSCI_CHANNEL_COUNT; ++k)
        if (g_OsciChannel[k].bInUse)
            inUse.push_back(k);
    EXPECT_EQ(records, inUse);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("A\\Output frequency"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("A\\Output voltage"));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
    // Run refuses a fault waveform; adding asks first.
    Press(32797);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CFormviewOsciView_str21"));
}

// No run's redraw timer draws an upload: the chart is redrawn as it comes.
TEST_F(ListBar, AFaultUploadIsDrawn)
{
    CMessageBoxCatcher boxes;
    Open(1);
    // 40 packets over two seconds: the chart first shows the announcement.
    sims[0]->osc->SetStartDelay(std::chrono::milliseconds(0));
    sims[0]->osc->SetRate(20);
    sims[0]->osc->SetFaultUpload({{1, 0x3003}}, 40); // output voltage
    QCoreApplication::processEvents();
    // Channel 1 fills record 0, whose colour is already set before the upload arrives.
    const QRgb colour = CTrendPainterSurface::Colour(g_OsciChannel[0].clrColor).rgb();
    // The newest sample sits at the right edge; 40 packets reach back
    // 2,560 samples of the 20,000 the plot spans.
    const auto curveFrom = [&](int fromRight) {
        // What the screen shows of the chart: the frame's backing store.
        QWidget *top = view->window();
        const QPoint at = view->mapTo(top, QPoint(0, 0));
        // The screen is grabbed instead of rendering the widget, because rendering would paint the
        // chart afresh and hide a redraw that never happened.
        const QImage img = top->screen()->grabWindow(top->winId(), at.x(), at.y(), view->width(), view->height())
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
        const RECT &p = view->Trend().m_rcPlot;
        // Samples are turned into pixels from the right edge. On a plot 1,000 pixels wide, 2,400
        // samples are 120 pixels, and the full 2,560 would be 128.
        const int x = p.right - fromRight * (p.right - p.left) / 20000;
        for (int y = p.top; y < p.bottom; ++y)
            if (img.pixel(x, y) == colour)
                return true;
        return false;
    };
    Press(32811);
    ASSERT_TRUE(sims[0]->osc->WaitFaultUpload(std::chrono::seconds(30)));
    ASSERT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return List().GetItemCount() == 1 && view->m_Capture.m_nPacketsReceived >= 40;
    }));
    // With 64 samples in a packet, a curve 2,400 samples back needs 38 of the 40 packets on the
    // screen. A chart drawn just once at the start could not show it.
    EXPECT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return curveFrom(2400);
    }, std::chrono::seconds(5))) << "the whole upload is drawn";
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
}

// Output current converts by the drive's rated current P01.02: the upload
// reads it, and the channel's values show while its trace is drawn.
TEST_F(ListBar, AFaultUploadReadsTheParametersItsChannelsConvertBy)
{
    CMessageBoxCatcher boxes;
    Open(1);
    const int rated = SetRatedCurrent();
    ASSERT_GE(rated, 0);
    sims[0]->osc->SetStartDelay(std::chrono::milliseconds(0));
    sims[0]->osc->SetFaultUpload({{1, 0x3004}}, 20); // output current, kind 2 with P01.02
    // Cleared after the register was set and the drive connected, so the read of P01.02 must come
    // from the upload.
    sims[0]->Drive().ClearLog();
    Press(32811);
    ASSERT_TRUE(sims[0]->osc->WaitFaultUpload(std::chrono::seconds(30)));
    ASSERT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return List().GetItemCount() == 1 && view->m_Capture.m_nPacketsReceived >= 20;
    }));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("A\\Output current"));
    ExpectRatedCurrentReadAndShown(rated);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
}

// P01.02 lies outside the parameter blocks a run keeps fresh: a live run of
// output current reads it too.
TEST_F(ListBar, ALiveRunReadsTheParametersItsChannelsConvertBy)
{
    CMessageBoxCatcher boxes;
    Open(1);
    const int rated = SetRatedCurrent();
    ASSERT_GE(rated, 0);
    Choose(0, {3}); // output current, kind 2 with P01.02
    ASSERT_EQ(List().GetItemCount(), 1);
    sims[0]->Drive().ClearLog();
    Press(32797);
    ASSERT_TRUE(mtest::WaitUntil([&] { return view->IsRunning(); }));
    // Checked while the run goes on, since the parameter has to be fetched during the run for the
    // values to convert.
    ExpectRatedCurrentReadAndShown(rated);
    Press(32799);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !view->IsRunning(); }));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
}

TEST_F(ListBar, ADriveWhoseNameHoldsAFileSeparatorGetsNoChannel)
{
    // Open is not used because it waits for all links, and no simulator answers on port 7132.
    // Channels are built here without waiting for either drive.
    sims.push_back(std::make_unique<CSim>("127.0.0.183", 7130, "KQ900"));
    OpenTestProject(project.Path(), {UdpDrive("A", "KQ900", "127.0.0.183", 7130),
                                     UdpDrive("B,2", "KQ900", "127.0.0.183", 7132)});
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 2);
    osci = std::make_unique<CFormViewFrameOsci>();
    bar = g_pFormviewOsciListBar;
    view = g_pFormviewOsciView;
    CMessageBoxCatcher boxes;
    // The comma in "B,2" is the separator. The refused drive comes first, so the second call also
    // shows that the entry it left is free and a good channel can still be added.
    Choose(1, {0});
    Choose(0, {1});
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CFormviewOsciListBar_str14"), QStringLiteral("Output frequency"),
                                           QStringLiteral("B,2")));
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(g_OsciChannelCount, 1);
    // Choose had raised this count to 1; the refusal takes it back.
    EXPECT_EQ(g_ProjectManage.GetMachineAt(1)->m_nOsciChannels, 0);
    EXPECT_EQ(g_OsciChannel[Record(0)].nDriveNo, 1);
    int keys = 0;
    for (const tagOsciSelect &s : g_OsciSelect)
        keys += s.nKey != 0;
    EXPECT_EQ(keys, 1) << "the refused selection is forgotten";
}

TEST_F(ListBar, FullScreenTogglesTheFrameAndSplitsFourToThree)
{
    // The hooks are plain function pointers, so their lambdas cannot capture and the counter has
    // to be static. It is set to 0 again because it outlives the test.
    static int toggles = 0;
    toggles = 0;
    g_pfnOsciToggleFullScreen = [] { ++toggles; };
    // An odd number of toggles means full screen, so the button must be pressed after round 1 and
    // released after round 2.
    g_pfnOsciIsFullScreen = [] { return toggles % 2 == 1; };
    Open(1);
    osci->resize(1000, 700);
    for (int round = 1; round <= 2; ++round) {
        Press(32846);
        EXPECT_EQ(toggles, round);
        QCoreApplication::processEvents();
        const QList<int> sizes = osci->Splitter()->sizes();
        ASSERT_EQ(sizes.size(), 2);
        // The height of 700 splits four to three into 400 and 300; the tolerance leaves room for
        // the splitter's handle.
        EXPECT_NEAR(sizes[0], 400, 4) << round;
        EXPECT_NEAR(sizes[1], 300, 4) << round;
        EXPECT_EQ(bar->ToolAction(32846)->isChecked(), round == 1);
    }
    // The hooks are global and would otherwise stay in place for the next test.
    g_pfnOsciToggleFullScreen = nullptr;
    g_pfnOsciIsFullScreen = nullptr;
}

// A serial drive on a pseudo-terminal: its polled status words reach the
// chart through the list bar.
TEST_F(ListBar, PolledStatusWordsFeedASerialCaptureAndADeletedChannelLeavesThePoll)
{
    // The server is local to the test and not among the fixture's simulators, so the test has to
    // put it up and take it down in the right order itself.
    drivesim::ModbusServer line;
    ASSERT_TRUE(line.Start());
    // Port number 1 is led to the pseudo-terminal before the project opens, because the drive uses
    // that port to connect.
    ASSERT_TRUE(SetComPortPath(1, line.SlavePath()));
    drivesim::SimDrive &sim = line.AddDrive(1);
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", sim.Registers()));
    drivesim::StatusWaves waves(sim.Registers());
    // 0x3001 feeds output frequency and 0x3008 output torque, the two signals chosen below.
    waves.Ramp(0x3001, 1000, 2000);
    waves.Ramp(0x3008, 500, -400);
    OpenTestProject(project.Path(), {SerialDrive("S", "KQ900", 1, 1)});
    CMachine *drive = g_ProjectManage.GetMachineAt(0);
    ASSERT_TRUE(mtest::WaitUntil([&] { return drive->m_nLinkState == 0; }));
    osci = std::make_unique<CFormViewFrameOsci>();
    osci->resize(1100, 700);
    osci->show();
    bar = g_pFormviewOsciListBar;
    view = g_pFormviewOsciView;
    CMessageBoxCatcher boxes;
    Choose(0, {0, 7});
    ASSERT_EQ(List().GetItemCount(), 2);
    Press(32797);
    EXPECT_TRUE(view->IsRunning()) << "a serial drive is in the run at once";
    ASSERT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        // A serial capture builds its packets from polled words, so it fills more slowly than a
        // UDP stream and gets a longer wait.
        return view->m_Capture.m_nSerialPacket[0] > 30 && !Cell(0, 5).isEmpty() && !Cell(1, 5).isEmpty();
    }, std::chrono::seconds(30)));
    // At 64 samples a packet, 20 packets are 1,280 samples; the wait asked for more than 30
    // packets, so the limit leaves a margin.
    EXPECT_GT(FillCount(view->Trend()), 20 * 64);
    EXPECT_NE(std::find(drive->m_SampleRows.begin(), drive->m_SampleRows.end(), 8), drive->m_SampleRows.end());

    Select(1); // output torque, slot 7: status word 8
    Press(32808);
    EXPECT_EQ(std::find(drive->m_SampleRows.begin(), drive->m_SampleRows.end(), 8), drive->m_SampleRows.end())
        << "the deleted channel's status word is no longer polled";
    // Clearing the slot keeps later polls from feeding the deleted channel, while output frequency
    // carries the run on.
    EXPECT_EQ(view->m_Capture.m_SerialSlots[0][7], 0);
    EXPECT_TRUE(view->IsRunning());
    Press(32799);
    // No wait is needed here, unlike with a UDP drive: the run ends within the command.
    EXPECT_FALSE(view->IsRunning());
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
    // The project closes before the server stops, since TearDown would come too late: the local
    // server is gone by then. The port mapping is cleared last, as nothing uses it any more.
    g_ProjectManage.CloseProject();
    line.Stop();
    SetComPortPath(1, "");
}

TEST_F(ListBar, ARefusedFaultRequestSaysSoAndLeavesFaultMode)
{
    Open(1);
    CMessageBoxCatcher boxes;
    bar->m_pMachine = nullptr; // no drive to ask
    // The handler is called directly because Press insists on an enabled button, and the subject
    // here is what the handler does without a drive.
    bar->OnCommand(32811);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CFormviewOsciListBar_str9"));
    // The mode must not stay on after a refusal: no upload will come, and a channel list in fault
    // mode cannot be run.
    EXPECT_EQ(g_bOsciFaultMode, 0);
    EXPECT_EQ(bar->m_bFaultRequestLock, 1) << "the lock-out starts all the same";
}

} // namespace

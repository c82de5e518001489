// The open project as the program's windows see it, offscreen: the project
// tree built through the shell's adapter, drives added and deleted in the
// tree, the main frame handing the project over and deleting its drives,
// the progress dialog and a drive search that runs it.
#include "MachineTestSupport.h"

#include "CDlgProgress.h"
#include "CFindMachine.h"
#include "CMainFrame.h"
#include "CProjectManage.h"
#include "CProjectView.h"
#include "CShellProjectAdapter.h"
#include "CViewTree.h"
#include "DialogControls.h"
#include "ProjectTree.h"
#include "ShellAppSupport.h"

#include "CCommuSerial.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <thread>

using namespace mtest;

namespace {

// A null item gives an empty list, because the loop condition tests item before it asks for
// childCount. A missing tree node then shows up as a failed comparison and not as a crash.
QStringList ChildTexts(QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Counts the filled slots below TREE_NODE_GROUP_FIRST. Slots from there on are left out, so the
// result does not change with the group nodes a drive has.
int FixedNodes(const tagMachineTreeitem &r)
{
    int n = 0;
    for (int slot = 0; slot < TREE_NODE_GROUP_FIRST; ++slot)
        n += r.hItem[slot] != nullptr;
    return n;
}

class ProjectViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpModelEnvironment(); }
    void SetUp() override
    {
        app.ChooseLanguage();
        UseSettings(300, 2, false, 1500);
        // Port 8 leads to a path that does not exist, so the drives that MakePlant puts on it find
        // no device behind it.
        ASSERT_TRUE(SetComPortPath(8, "/nonexistent/drivedesk-views-tty"));
        InstallShellProject();
    }
    void TearDown() override
    {
        // Taken down from the view inwards: the tree's nodes go first, then the widget, then the
        // project whose drives they show, and the adapter last.
        ClearProjectTree();
        view.reset();
        g_ProjectManage.CloseProject();
        RemoveShellProject();
        SetComPortPath(8, "");
        // Only the search test sets port 7, but it is reset for every test so that no simulated
        // line's path reaches the next one.
        SetComPortPath(7, "");
        UseSettings(300, 2, true, 1500);
    }
    // Creates a project with Mill, adds Fan and Pump, closes it and returns its path, so that each
    // test opens it from disk. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    QString MakePlant()
    {
        const tagConverterInfo mill = SerialRecord("Mill", "KQ6600", 8, 1);
        EXPECT_TRUE(g_ProjectManage.CreateProject(QString::fromStdString(temp.Path()), QStringLiteral("Plant"), &mill));
        for (const tagConverterInfo &r : {SerialRecord("Fan", "KQ900", 8, 2), SerialRecord("Pump", "LZR195", 8, 3)})
            EXPECT_TRUE(g_ProjectManage.AddMachine(&r));
        // Read while the project is still open, since the close comes before the return.
        const QString path = g_ProjectManage.GetProjectPath();
        g_ProjectManage.CloseProject();
        return path;
    }
    void ShowTree()
    {
        view = std::make_unique<CProjectView>(QStringLiteral("Project"));
        view->resize(300, 2000);
        view->show();
    }
    // The index is not checked, so a test asserts the number of records before it asks for one.
    const tagMachineTreeitem &Record(int i) { return view->GetRecords()[i]; }

    CShellApp app;
    CTempProject temp;
    std::unique_ptr<CProjectView> view;
};

TEST_F(ProjectViews, TreeOfAnOpenedProjectThroughTheAdapter)
{
    const QString path = MakePlant();
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    ShowTree();
    CShellProjectAdapter &project = ShellProjectAdapter();
    EXPECT_TRUE(project.IsOpen());
    EXPECT_EQ(project.GetProjectName(), QStringLiteral("Plant"));
    ASSERT_EQ(project.GetDriveCount(), 3);
    // Three drives have the indexes 0 to 2, so 3 is the first one past the end and must give null.
    EXPECT_EQ(project.GetDrive(3), nullptr);
    CShellDrive *fan = project.GetDrive(1);
    ASSERT_NE(fan, nullptr);
    // Asking twice must give the same object, so that callers can compare drives by pointer.
    EXPECT_EQ(fan, project.GetDrive(1));
    EXPECT_EQ(fan->GetName(), QStringLiteral("Fan"));
    EXPECT_EQ(fan->GetModelName(), QStringLiteral("KQ900"));
    EXPECT_EQ(CShellProjectAdapter::MachineOf(fan), g_ProjectManage.GetMachineAt(1));
    EXPECT_EQ(fan->GetConfigTables(), g_ProjectManage.GetMachineAt(1)->m_pConfigTables);
    EXPECT_EQ(fan->GetFirstStatusRegister(), g_ProjectManage.GetMachineAt(1)->GetStatusAddress(0));

    RebuildProjectTree(&project);
    ASSERT_EQ(view->GetRecords().size(), 3);
    // The number of fixed nodes depends on the model: 13 for the KQ6600, 12 for the KQ900 and 11
    // for the LZR195. Press, added below as another KQ900, must therefore get 12 again.
    EXPECT_EQ(FixedNodes(Record(0)), 13);
    EXPECT_EQ(FixedNodes(Record(1)), 12);
    EXPECT_EQ(FixedNodes(Record(2)), 11);
    QTreeWidgetItem *root = view->GetProjectNode();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Plant"));
    EXPECT_EQ(ChildTexts(root), (QStringList{"Mill", "Fan", "Pump"}));
    QTreeWidgetItem *params = Record(2).hItem[TREE_NODE_PARAMS];
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->child(0)->text(0), QStringLiteral("Parameter Edit"));

    // Drives added and deleted reach the tree through the project.
    const tagConverterInfo press = SerialRecord("Press", "KQ900", 8, 4);
    ASSERT_TRUE(g_ProjectManage.AddMachine(&press));
    // No rebuild is called after the add, and the root fetched before it is still used: an add
    // must extend the existing tree.
    EXPECT_EQ(ChildTexts(root), (QStringList{"Mill", "Fan", "Pump", "Press"}));
    ASSERT_EQ(view->GetRecords().size(), 4);
    EXPECT_EQ(FixedNodes(Record(3)), 12);
    ASSERT_TRUE(g_ProjectManage.DeleteMachine(g_ProjectManage.GetMachineAt(1)));
    // The root is fetched anew here, so the check also holds if a delete replaces the node.
    EXPECT_EQ(ChildTexts(view->GetProjectNode()), (QStringList{"Mill", "Pump", "Press"}));
    EXPECT_EQ(project.GetDriveCount(), 3);
    // Fan stood at index 1; with it gone, Pump moves up from 2 to 1.
    EXPECT_EQ(project.GetDrive(1)->GetName(), QStringLiteral("Pump"));

    // Closed and reopened: the same tree again.
    ClearProjectTree();
    g_ProjectManage.CloseProject();
    EXPECT_FALSE(project.IsOpen());
    EXPECT_EQ(project.GetDriveCount(), 0);
    // The test never saves by itself, so the added Press and the deleted Fan must have reached the
    // file by the time the project was closed.
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    RebuildProjectTree(&project);
    EXPECT_EQ(ChildTexts(view->GetProjectNode()), (QStringList{"Mill", "Pump", "Press"}));
}

TEST_F(ProjectViews, TheFrameShowsTheProjectAndDeletesItsDrivesWhenItGoes)
{
    const QString path = MakePlant();
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    // The frame has the adapter as its project as soon as it is loaded, before any project is
    // open.
    EXPECT_EQ(frame->GetProject(), &ShellProjectAdapter());
    EXPECT_EQ(g_pProjectFile, &g_ProjectManage.m_ProjectFile);
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 3);
    frame.reset();
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 0);
    // The project's file stays until the program ends.
    EXPECT_TRUE(g_ProjectManage.m_ProjectFile.IsOpen());
    // Installs the adapter again after the frame has gone, so that TearDown removes it from the
    // state that SetUp left.
    InstallShellProject();
}

// Runs fn while the dialog's modal loop runs.
void During(int ms, std::function<void()> fn)
{
    // The timer fires only while an event loop runs, here the one inside DoModal, so During must
    // be called before DoModal blocks. With qApp as context, fn runs on the application's thread.
    QTimer::singleShot(ms, qApp, std::move(fn));
}

TEST(ProgressDialog, BarPositionAndCompletionByTheSteps)
{
    CDlgProgress dlg;
    dlg.m_nTotal = 7;
    int seen = -1;
    During(20, [&] {
        dlg.AddStep(3);
        seen = dlg.GetBarPos();
        // Not allowed to cancel: Escape and the close box do nothing.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
        dlg.close();
        // The second timer is set after Escape and close, so its steps can complete the dialog
        // only if both left it running.
        During(20, [&] {
            dlg.AddStep(4);
            dlg.AddStep(1); // beyond the total: the dialog ends once
        });
    });
    // DoModal returns IDCANCEL after completion as well as after a time-out; only m_bCompleted
    // tells the two apart.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // 3 of 7 steps are 42.86 percent, cut to 42. At the end 8 of 7 are counted, and the bar must
    // still read 100.
    EXPECT_EQ(seen, 42);
    EXPECT_TRUE(dlg.m_bCompleted);
    EXPECT_EQ(dlg.GetBarPos(), 100);
}

TEST(ProgressDialog, TotalZeroEndsOnlyByTheTimeOutAndNotAsCompleted)
{
    CDlgProgress dlg;
    dlg.m_bCancelAllowed = true;
    dlg.SetTimeOut(150);
    During(20, [&] { dlg.AddStep(5); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.m_bCompleted);
    // With a total of 0 there is nothing to measure against: the bar stays at 0 while m_nDone
    // still counts the 5 steps.
    EXPECT_EQ(dlg.GetBarPos(), 0);
    EXPECT_EQ(dlg.m_nDone.load(), 5);
}

TEST(ProgressDialog, SetPosWithTheSameCountKeepsTheTimeStamp)
{
    CDlgProgress dlg;
    dlg.m_nTotal = 10;
    dlg.SetPos(4);
    const int stamp = dlg.m_nLastTime;
    // Without the pause, a stamp wrongly taken by the second SetPos(4) could equal the first and
    // go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dlg.SetPos(4);
    EXPECT_EQ(dlg.m_nLastTime.load(), stamp);
    dlg.SetPos(5);
    EXPECT_NE(dlg.m_nLastTime.load(), stamp);
}

TEST(ProgressDialog, StepsFromAnotherThreadCloseIt)
{
    CDlgProgress dlg;
    dlg.m_nTotal = 400;
    std::thread worker;
    During(10, [&] {
        worker = std::thread([&] {
            for (int i = 0; i < 400; ++i) {
                dlg.AddStep(1);
                dlg.SetCaption(QStringLiteral("step %1").arg(i));
            }
        });
    });
    // Steps that all came before the window opened end it too.
    dlg.DoModal();
    // DoModal can return at step 400 while the worker has its last SetCaption still to do. The
    // join comes before the checks, and before dlg, which the worker uses by reference, goes out
    // of scope.
    worker.join();
    EXPECT_TRUE(dlg.m_bCompleted);
    EXPECT_EQ(dlg.m_nDone.load(), 400);
    // Lets captions still queued from the worker reach the window; i ends at 399, hence the last
    // title.
    QApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("step 399"));

    CDlgProgress early;
    early.m_nTotal = 2;
    early.AddStep(2);
    // No timer is set here, so a DoModal that waited for a further step would never return.
    early.DoModal();
    EXPECT_TRUE(early.m_bCompleted);
}

TEST_F(ProjectViews, ASearchRunsTheProgressDialogUntilEveryAddressIsSettled)
{
    // Declared before the finder, so the simulated line outlives the search object that talks to
    // it.
    drivesim::ModbusServer line;
    drivesim::SimDrive &sim = line.AddDrive(2);
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ6600", sim.Registers()));
    ASSERT_TRUE(line.Start());
    ASSERT_TRUE(SetComPortPath(7, line.SlavePath()));
    CFindMachine finder;
    const tagConverterInfo range = SerialRecord("New", "KQ900", 7, 1);
    ASSERT_EQ(finder.Search(&range, 3), 1);
    // The record passed in names a KQ900 at station 1, while the line holds a KQ6600 at station 2.
    // The result must carry what answered, not what the record says.
    EXPECT_EQ(finder.GetFound(0).nStation, 2);
    EXPECT_EQ(finder.GetFound(0).strModel, "KQ6600");
    EXPECT_EQ(finder.GetAnswerCount(), 12);
}

} // namespace

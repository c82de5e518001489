// The chart view's shell offscreen: it publishes itself and its capture,
// and what the capture must tell the user reaches a message box and the
// main frame's status bar; a refused fault upload end to end against a
// simulated drive (127.0.0.165, ports 7098-7099).
#include "ScopeTestSupport.h"
#include "ScopeViewTestSupport.h"

#include "CFormviewOsciView.h"

#include "CMessageBoxCatcher.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "TextFormat.h"

#include "drivesim.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace stest;

namespace {

class ScopeView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override { ResetScope(); }
    void TearDown() override
    {
        g_ProjectManage.CloseProject();
        ResetScope();
    }
    mtest::CTempProject project;
    // Made before the drives, so their threads find g_hMainWnd set.
    CViewFrame frame;
};

TEST_F(ScopeView, TheViewPublishesItselfAndItsCapture)
{
    {
        CFormviewOsciView view;
        EXPECT_EQ(g_pFormviewOsciView, &view);
        EXPECT_EQ(g_pOsciViewReady.load(), &view.m_Capture);
        EXPECT_FALSE(view.IsRunning());
    }
    EXPECT_EQ(g_pFormviewOsciView, nullptr);
    EXPECT_EQ(g_pOsciViewReady.load(), nullptr);
    // The static entry points take a missing view.
    CFormviewOsciView::StopOscilloscope(nullptr);
    CFormviewOsciView::StopMachine(0, nullptr);
    CFormviewOsciView::DetachMachine(nullptr, 0);
}

TEST_F(ScopeView, MessagesGoToABoxAndStatusTextsToTheFrame)
{
    CMessageBoxCatcher boxes;
    CFormviewOsciView view;
    view.ShowMessage(QStringLiteral("shown"));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), QStringLiteral("shown"));
    EXPECT_EQ(boxes.Boxes()[0].type & 0x0F, MB_OK);
    view.ShowStatusText(QStringLiteral("in the status bar"));
    ASSERT_EQ(frame.texts.size(), 1u);
    EXPECT_EQ(frame.texts[0], QStringLiteral("in the status bar"));
}

TEST_F(ScopeView, ARefusedFaultUploadShowsItsSignal)
{
    drivesim::UdpServer server("127.0.0.165", 7098, 7099);
    drivesim::OscilloDrive osc(server, "KQ900");
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", server.Drive().Registers()));
    ASSERT_TRUE(server.Start());
    osc.SetFaultUpload({{1, 0x3002}, {2, 0x9999}}, 2);
    const tagConverterInfo record = UdpDrive("V", "KQ900", "127.0.0.165", 7098);
    ASSERT_TRUE(g_ProjectManage.CreateProject(QString::fromStdString(project.Path()), QStringLiteral("View"), &record));
    CMachine *drive = g_ProjectManage.GetMachineAt(0);
    ASSERT_TRUE(mtest::WaitUntil([&] { return drive->m_nLinkState == 0; }));
    UseSignalTable(drive);

    CMessageBoxCatcher boxes;
    CFormviewOsciView view;
    view.show();
    ASSERT_TRUE(view.m_Capture.RequestFaultWaveform(drive));
    ASSERT_TRUE(mtest::WaitUntil([&] { return boxes.Count() > 0; }));
    EXPECT_EQ(boxes.LastText(), FormatText(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str2")), 0x9999));
    EXPECT_EQ(g_OsciChannelCount, 1);
    const QString folder = QFileInfo(g_ProjectManage.GetProjectPath()).path();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*-WrongOsc.ows")}).size(), 1);
}

} // namespace

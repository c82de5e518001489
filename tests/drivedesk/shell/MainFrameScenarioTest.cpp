// The whole path once: a project of a serial and an Ethernet demo drive,
// opened through the frame, on line against simulated drives (a
// pseudo-terminal and 127.0.0.44 ports 6270/6271), their link and run state
// in the tree and the status bar, off line and on line again, closed and
// reopened.
#include "CMessageBoxCatcher.h"
#include "CProjectManage.h"
#include "CProjectView.h"
#include "DemoModels.h"
#include "DialogControls.h"
#include "HubTestSupport.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "PrivateProfile.h"
#include "Settings.h"
#include "ShellCommands.h"
#include "TextFormat.h"
#include "drivesim.h"

#include "CCommuSerial.h"

#include <QTreeWidgetItem>

#include <chrono>

namespace {

constexpr uint32_t kIp43 = (127u << 24) | 43u;
constexpr uint32_t kIp44 = (127u << 24) | 44u;

class MainFrameScenarioTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LoadFrameDemoTables(true);
    }
    static void TearDownTestSuite() { FreeAllMachineConfigs(); }

    void SetUp() override
    {
        frame = ShowLoggedInFrame(app);
        ASSERT_TRUE(line.Start());
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ6600", line.AddDrive(1).Registers()));
        ASSERT_TRUE(SetComPortPath(3, line.SlavePath()));
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", udp.Drive().Registers()));
        ASSERT_TRUE(udp.Start());
    }
    void TearDown() override
    {
        frame.reset();
        g_ProjectManage.CloseProject();
        SetComPortPath(3, "");
    }

    QString NodeText(int i) { return frame->GetProjectPane()->GetRecords()[i].hItem[0]->text(0); }
    // Runs the event loop until the drive is in the state; notes each status-bar text on the way.
    bool WaitLinkState(int i, int state)
    {
        return WaitUntil([&] {
            const QString text = frame->GetLinkPaneText();
            if (!text.isEmpty() && (m_Seen.isEmpty() || m_Seen.last() != text))
                m_Seen << text;
            CMachine *m = g_ProjectManage.GetMachineAt(i);
            return m && m->m_nLinkState == state;
        });
    }
    // Waits until the status bar has shown one of the texts.
    bool WaitSeen(const QString &a, const QString &b)
    {
        return WaitUntil([&] {
            const QString text = frame->GetLinkPaneText();
            if (!text.isEmpty() && (m_Seen.isEmpty() || m_Seen.last() != text))
                m_Seen << text;
            return m_Seen.contains(a) || m_Seen.contains(b);
        });
    }

    CShellApp app;
    CMessageBoxCatcher boxes{IDYES};
    QTemporaryDir folder;
    drivesim::ModbusServer line;
    drivesim::UdpServer udp{"127.0.0.44", 6270, 6271};
    std::unique_ptr<CMainFrame> frame;
    QStringList m_Seen;
};

TEST_F(MainFrameScenarioTest, SerialAndEthernetDrivesComeOnLineShowTheirStateAndReopen)
{
    tagConverterInfo serial = SerialRecord(3, 1);
    serial.strName = "Press";
    serial.strModel = "KQ6600";
    tagConverterInfo eth = EthernetRecord(kIp44, 6270, 6271);
    eth.strName = "Mill";
    eth.strModel = "KQ900";
    ASSERT_TRUE(g_ProjectManage.CreateProject(folder.path(), QStringLiteral("Plant"), &serial));
    ASSERT_TRUE(g_ProjectManage.AddMachine(&eth));
    const QString path = g_ProjectManage.GetProjectPath();
    g_ProjectManage.CloseProject();

    for (int round = 0; round < 2; ++round) {
        m_Seen.clear();
        frame->m_ChooseProjectFile = [path](bool) { return path; };
        ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
        ASSERT_TRUE(g_ProjectManage.IsProjectOpen()) << boxes.LastText().toStdString();
        ASSERT_EQ(g_ProjectManage.GetMachineCount(), 2);
        CMachine *press = g_ProjectManage.GetMachineAt(0);
        CMachine *mill = g_ProjectManage.GetMachineAt(1);
        EXPECT_EQ(frame->m_pActiveMachine, press);

        ASSERT_TRUE(WaitLinkState(0, 0)) << round;
        ASSERT_TRUE(WaitLinkState(1, 0)) << round;
        // Both drives report their run state to their tree nodes.
        ASSERT_TRUE(WaitUntil([&] {
            return NodeText(0) == QStringLiteral("Press(") + press->GetRunStateText() + QLatin1Char(')') &&
                   NodeText(1) == QStringLiteral("Mill(") + mill->GetRunStateText() + QLatin1Char(')');
        })) << NodeText(0).toStdString() << " / " << NodeText(1).toStdString();
        const QString headPress = FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str20")), QStringLiteral("KQ6600"));
        const QString headMill = FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str20")), QStringLiteral("KQ900"));
        EXPECT_TRUE(WaitSeen(headPress + QStringLiteral("  ") + FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str28")), 1),
                             headMill + QStringLiteral("  ") +
                                 FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str21")), 127, 0, 0, 44)))
            << m_Seen.join(QStringLiteral(" | ")).toStdString();

        // Off line and on line again through the frame's commands.
        ASSERT_TRUE(frame->RunCommand(ID_OPERATE_OFFLINE));
        ASSERT_TRUE(WaitLinkState(0, 1));
        ASSERT_TRUE(WaitLinkState(1, 1));
        ASSERT_TRUE(WaitUntil([&] { return NodeText(1).startsWith(QStringLiteral("Mill(")) &&
                                           NodeText(1).contains(GetLangText(QStringLiteral("IDS_CFormviewStatus_str2"))); }))
            << NodeText(1).toStdString();
        EXPECT_TRUE(WaitSeen(headMill + QStringLiteral("  ") +
                                 FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str36")), 127, 0, 0, 44),
                             headPress + QStringLiteral("  ") +
                                 FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str35")), 1)))
            << m_Seen.join(QStringLiteral(" | ")).toStdString();
        ASSERT_TRUE(frame->RunCommand(ID_OPERATE_ONLINE));
        ASSERT_TRUE(WaitLinkState(0, 0));
        ASSERT_TRUE(WaitLinkState(1, 0));

        ASSERT_TRUE(frame->RunCommand(ID_PRO_CLOSE));
        EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
        EXPECT_EQ(frame->GetProjectPane()->GetRecords().size(), 0u);
        // Messages the closed drives posted on their way out are dropped.
        QApplication::processEvents();
    }
}

// Even parity, the drive dialog's default, on a pseudo-terminal: the line
// keeps no parity, and every later connect must still take it.
TEST_F(MainFrameScenarioTest, SerialDriveWithEvenParityGoesOffAndOnLineAgain)
{
    tagConverterInfo serial = SerialRecord(3, 1);
    serial.strName = "Press";
    serial.strModel = "KQ6600";
    serial.cParity = 'e';
    ASSERT_TRUE(g_ProjectManage.CreateProject(folder.path(), QStringLiteral("Even"), &serial));
    const QString path = g_ProjectManage.GetProjectPath();
    g_ProjectManage.CloseProject();
    frame->m_ChooseProjectFile = [path](bool) { return path; };
    ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
    ASSERT_TRUE(WaitLinkState(0, 0));
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(frame->RunCommand(ID_OPERATE_OFFLINE));
        ASSERT_TRUE(WaitLinkState(0, 1)) << round;
        const size_t asked = line.FindDrive(1)->Log().size();
        ASSERT_TRUE(frame->RunCommand(ID_OPERATE_ONLINE));
        ASSERT_TRUE(WaitLinkState(0, 0)) << round << ": " << m_Seen.join(QStringLiteral(" | ")).toStdString();
        EXPECT_GT(line.FindDrive(1)->Log().size(), asked) << round;
    }
}

// An "LZR195" on Ethernet made the active drive re-reads its codes every
// "FUNCODE-TIME" seconds; with the setting at 0 it reads none of them.
TEST_F(MainFrameScenarioTest, ActiveEthernetLZR195RereadsItsCodesByTheSetting)
{
    drivesim::UdpServer fanSim{"127.0.0.43", 6276, 6277};
    ASSERT_TRUE(drivesim::LoadDriveModel("LZR195", fanSim.Drive().Registers()));
    ASSERT_TRUE(fanSim.Start());
    const int savedTime = g_FunCodeTime;
    g_FunCodeTime = 0;

    ASSERT_NO_FATAL_FAILURE(OpenTwoDriveProject(*frame, folder.path(), QStringLiteral("Air"),
                                                NamedRecord(EthernetRecord(kIp44, 6270, 6271), "Mill", "KQ900"),
                                                NamedRecord(EthernetRecord(kIp43, 6276, 6277), "Fan", "LZR195")));
    CMachine *kq900 = g_ProjectManage.GetMachineAt(0);
    CMachine *lzr195 = g_ProjectManage.GetMachineAt(1);
    ASSERT_TRUE(WaitLinkState(0, 0));
    ASSERT_TRUE(WaitLinkState(1, 0));

    // Reads of the drive's code blocks, skipping the hidden group as the drive does.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (int32_t block : lzr195->GetPollBlocks()) {
        const int start = (block >> 16) & 0xFFFF, count = block & 0xFFFF;
        const int code = lzr195->FindCodeByAddress(start);
        if (count > 0 && !(code >= 0 && (code >> 16) == lzr195->GetHiddenGroup()))
            blocks.emplace_back(uint32_t(start), uint32_t(count));
    }
    ASSERT_FALSE(blocks.empty());
    auto blockReads = [&](uint32_t reg, uint32_t count) {
        size_t n = 0;
        for (const auto &r : fanSim.Drive().Log())
            if (r.function == 3 && r.reg == reg && r.count == count)
                ++n;
        return n;
    };
    auto anyBlockReads = [&] {
        size_t n = 0;
        for (const auto &b : blocks)
            n += blockReads(b.first, b.second);
        return n;
    };

    frame->SetActiveMachine(lzr195);
    ASSERT_EQ(frame->m_pActiveMachine, lzr195);
    fanSim.Drive().ClearLog();
    // The status polling goes on meanwhile; it reads no code block.
    ASSERT_TRUE(WaitUntil([&] { return fanSim.Drive().RequestCount() >= 12; }));
    EXPECT_EQ(anyBlockReads(), 0u);

    g_FunCodeTime = 1;
    frame->SetActiveMachine(kq900);
    frame->SetActiveMachine(lzr195);
    fanSim.Drive().ClearLog();
    const auto first = blocks.front();
    EXPECT_TRUE(WaitUntil([&] { return blockReads(first.first, first.second) >= 3; }))
        << blockReads(first.first, first.second);

    ASSERT_TRUE(frame->RunCommand(ID_PRO_CLOSE));
    QApplication::processEvents();
    g_FunCodeTime = savedTime;
}

} // namespace

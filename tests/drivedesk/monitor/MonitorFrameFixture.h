// The real main frame with a project of two simulated drives, as the
// monitoring tests meet it: a KQ6600 station on a pseudo-terminal ("Press",
// first and active, COM4) and a KQ900 on UDP ("Mill", on an address each
// test program owns). Both play faults and take the fault reset.
#pragma once

#include "CChildFrame.h"
#include "CFormViewRunParam.h"
#include "CFormviewAlarm.h"
#include "CFormviewStatus.h"
#include "CFormviewUnit.h"
#include "CMessageBoxCatcher.h"
#include "CProjectManage.h"
#include "CViewControl.h"
#include "DemoModels.h"
#include "DemoPlay.h"
#include "DialogControls.h"
#include "HelpFiles.h"
#include "HubTestSupport.h"
#include "LanguageText.h"
#include "MonitorTreeCells.h"
#include "RunPanelLayout.h"
#include "Settings.h"
#include "SharedMessages.h"
#include "ShellCommands.h"
#include "drivesim.h"

#include "CCommuSerial.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>

using namespace std::chrono_literals;

// Press's serial record names this port, and SetUp ties it to the simulator's pseudo-terminal;
// both must use the same number, or the drive never comes on line.
inline constexpr int kComPort = 4;

// A test calls OpenProject first: until it has run, press, mill and the view pointers are null.
// Its assertions end only OpenProject itself, so the tests wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop there too.
class MonitorFrameTest : public ::testing::Test {
protected:
    // Mill answers on 127.0.0.<millHost>, its data port and the next one.
    MonitorFrameTest(uint8_t millHost, uint16_t millPort)
        : m_nMillIp((127u << 24) | millHost), m_nMillPort(millPort),
          udp{("127.0.0." + std::to_string(millHost)).c_str(), millPort, uint16_t(millPort + 1)}
    {
    }

    static void SetUpTestSuite() { LoadFrameDemoTables(true); }
    // The tables are shared by the whole suite, so they go only after the last test, when each
    // TearDown has closed its project and no drive uses them.
    static void TearDownTestSuite() { FreeAllMachineConfigs(); }

    void SetUp() override
    {
        frame = ShowLoggedInFrame(app);
        frame->resize(1400, 900);
        UseShortLinkSettings();
        kq6600 = drivesim::FindDemoModel("KQ6600");
        kq900 = drivesim::FindDemoModel("KQ900");
        ASSERT_TRUE(kq6600 && kq900);

        // Both simulators have their registers loaded and their fault reset in place before a
        // project is opened, so the first reads of the frame already find the model's values.
        ASSERT_TRUE(line.Start());
        drivesim::SimDrive &pressSim = line.AddDrive(1);
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ6600", pressSim.Registers()));
        drivesim::PlayDemoFaultReset(pressSim.Registers(), *kq6600);
        ASSERT_TRUE(SetComPortPath(kComPort, line.SlavePath()));
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", udp.Drive().Registers()));
        drivesim::PlayDemoFaultReset(udp.Drive().Registers(), *kq900);
        ASSERT_TRUE(udp.Start());
    }
    void TearDown() override
    {
        // The frame goes while the project is still open, then the drives close their links while
        // the simulators, which are members, still run.
        frame.reset();
        g_ProjectManage.CloseProject();
        SetComPortPath(kComPort, "");
        // A test that stops at a failed assertion leaves its help viewer installed, and that
        // function may refer to the test's locals; it is dropped here.
        SetHelpViewer({});
    }

    // Creates the project, lets the test change the drives' folders while it
    // is closed, then opens it as the user would and waits for both drives.
    void OpenProject(const std::function<void(const QString &press, const QString &mill)> &beforeOpen = {})
    {
        // Station 1 and the two UDP ports repeat what SetUp and the constructor gave the
        // simulators. CreateProject takes Press, so it gets index 0 and Mill index 1.
        const tagConverterInfo first = NamedRecord(SerialRecord(kComPort, 1), "Press", "KQ6600");
        const tagConverterInfo second = NamedRecord(EthernetRecord(m_nMillIp, m_nMillPort, uint16_t(m_nMillPort + 1)), "Mill", "KQ900");
        ASSERT_TRUE(g_ProjectManage.CreateProject(folder.path(), QStringLiteral("Plant"), &first));
        ASSERT_TRUE(g_ProjectManage.AddMachine(&second));
        // The folder names are copied as strings before the project closes; the drives are looked
        // up again after it is reopened.
        const QString pressFolder = QString::fromStdString(g_ProjectManage.GetMachineAt(0)->m_pConverterFile.load()->GetFolder());
        const QString millFolder = QString::fromStdString(g_ProjectManage.GetMachineAt(1)->m_pConverterFile.load()->GetFolder());
        const QString path = g_ProjectManage.GetProjectPath();
        m_strProjectPath = path;
        g_ProjectManage.CloseProject();
        // A failed assertion inside the callback returns only from the callback: the project is
        // still opened, and the caller's ASSERT_NO_FATAL_FAILURE reports it.
        if (beforeOpen)
            beforeOpen(pressFolder, millFolder);
        // Stands in for the file dialog. The path is captured by value because the frame keeps
        // this function after OpenProject returns.
        frame->m_ChooseProjectFile = [path](bool) { return path; };
        ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
        ASSERT_EQ(g_ProjectManage.GetMachineCount(), 2);
        press = g_ProjectManage.GetMachineAt(0);
        mill = g_ProjectManage.GetMachineAt(1);
        ASSERT_TRUE(WaitUntil([&] { return press->m_nLinkState == 0 && mill->m_nLinkState == 0; }));
        alarm = g_pFormviewAlarm;
        status = g_pFormviewStatus;
        units = g_pFormviewUnit;
        runtime = g_pFormViewRunParam;
        panel = g_pViewControl;
        ASSERT_TRUE(alarm && status && units && runtime && panel);
        frame->GetMdiArea()->setActiveSubWindow(frame->m_pControlFrame);
    }

    drivesim::RegisterMap &PressRegs() { return line.FindDrive(1)->Registers(); }
    drivesim::RegisterMap &MillRegs() { return udp.Drive().Registers(); }
    QString PanelLine(int id) { return GetWindowText(GetDlgItem(panel, id)); }
    // A missing, hidden or disabled button fails here, before the click. That ends only this
    // helper, so the test itself goes on to its wait for the register write.
    void ClickFaultReset()
    {
        auto *button = qobject_cast<QPushButton *>(GetDlgItem(panel, 1050));
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The status view's row of a drive's slot 0.
    int StatusRow(const CMachine *m)
    {
        const tagHtreeAlarmInfo *record = status->FindRecord(m);
        return record ? status->m_Tree.GetItemRow(record->hItem[0]) : -1;
    }

    QString m_strProjectPath;
    // The same address as the text given to udp, as a number with 127 in the top byte: host 141
    // gives 0x7F00008D.
    const uint32_t m_nMillIp;
    const uint16_t m_nMillPort;
    CShellApp app;
    CMessageBoxCatcher boxes{IDYES};
    QTemporaryDir folder;
    drivesim::ModbusServer line;
    drivesim::UdpServer udp;
    const drivesim::DemoModel *kq6600 = nullptr;
    const drivesim::DemoModel *kq900 = nullptr;
    std::unique_ptr<CMainFrame> frame;
    CMachine *press = nullptr;
    CMachine *mill = nullptr;
    CFormviewAlarm *alarm = nullptr;
    CFormviewStatus *status = nullptr;
    CFormviewUnit *units = nullptr;
    CFormViewRunParam *runtime = nullptr;
    CViewControl *panel = nullptr;
};

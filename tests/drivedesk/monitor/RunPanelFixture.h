// The run-control panel in the real main frame over a project of two
// drives, both answered by simulated drives: "Press", a KQ6600 station on a
// pseudo-terminal (COM3, station 1), and "Mill", a KQ900 on UDP at the
// address the test program owns. Drives are ticked with the mouse; what
// reached each drive is read from the simulated drive's logs.
#pragma once

#include "BaseTestSupport.h"
#include "CChildFrame.h"
#include "CDlgSetCommu.h"
#include "CDlgSetHex.h"
#include "CMessageBoxCatcher.h"
#include "CProgressView.h"
#include "CProjectManage.h"
#include "CTreeListWnd.h"
#include "CViewControl.h"
#include "DemoModels.h"
#include "DialogControls.h"
#include "HubTestSupport.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "Settings.h"
#include "SharedMessages.h"
#include "ShellCommands.h"
#include "TextFormat.h"
#include "drivesim.h"

#include "CCommuSerial.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <chrono>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace runpanel {

// A register no command uses: a write to it, once logged, shows that every
// write queued before it on that drive's link has arrived.
constexpr int kFenceRegister = 0x3FF0;

inline std::vector<uint16_t> Values(const std::vector<drivesim::Write> &writes)
{
    std::vector<uint16_t> v;
    for (const auto &w : writes)
        v.push_back(w.value);
    return v;
}

class RunPanelFixture : public ::testing::Test {
protected:
    // The UDP drive answers on millIp, its data port and the next one.
    RunPanelFixture(const char *millIp, uint16_t millPort)
        : udp{millIp, millPort, uint16_t(millPort + 1)}, m_nMillIp(mtest::Ip(millIp)), m_nMillPort(millPort)
    {
    }

    static void SetUpTestSuite()
    {
        LoadFrameDemoTables(true);
    }
    static void TearDownTestSuite() { FreeAllMachineConfigs(); }

    void SetUp() override
    {
        frame = ShowLoggedInFrame(app);
        frame->resize(1400, 900);
        UseShortLinkSettings();

        ASSERT_TRUE(line.Start());
        drivesim::SimDrive &pressSim = line.AddDrive(1);
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ6600", pressSim.Registers()));
        pressSim.Registers().Set(710, 3); // three bypass cabinets
        ASSERT_TRUE(SetComPortPath(3, line.SlavePath()));
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", udp.Drive().Registers()));
        ASSERT_TRUE(udp.Start());

        ASSERT_NO_FATAL_FAILURE(OpenTwoDriveProject(*frame, folder.path(), QStringLiteral("Plant"),
                                                    NamedRecord(SerialRecord(3, 1), "Press", "KQ6600"),
                                                    NamedRecord(EthernetRecord(m_nMillIp, m_nMillPort, m_nMillPort + 1), "Mill", "KQ900")));
        press = g_ProjectManage.GetMachineAt(0);
        mill = g_ProjectManage.GetMachineAt(1);
        ASSERT_TRUE(WaitUntil([&] { return press->m_nLinkState == 0 && mill->m_nLinkState == 0; })) << press->m_nLinkState << " " << mill->m_nLinkState;
        panel = g_pViewControl;
        ASSERT_NE(panel, nullptr);
        frame->GetMdiArea()->setActiveSubWindow(frame->m_pControlFrame);
        frame->activateWindow();
        QApplication::setActiveWindow(frame.get());
        (void)QTest::qWaitForWindowActive(frame.get(), 2000);
        ASSERT_TRUE(panel->isVisible());
        ClearWrites();
    }
    void TearDown() override
    {
        frame.reset();
        g_ProjectManage.CloseProject();
        SetComPortPath(3, "");
    }

    // Drives other than the Mill sit on the serial line at their station.
    drivesim::SimDrive &Sim(const CMachine *m) { return m == mill ? udp.Drive() : *line.FindDrive(uint8_t(m->m_nAddress.load())); }
    void ClearWrites()
    {
        Sim(press).Writes().Clear();
        Sim(mill).Writes().Clear();
    }
    std::vector<uint16_t> WritesTo(const CMachine *m, uint32_t reg) { return Values(Sim(m).Writes().To(reg)); }
    // Every write queued for the drive before this call has reached it.
    void Fence(CMachine *m)
    {
        ++m_nFence;
        ASSERT_TRUE(m->WriteValue(kFenceRegister, m_nFence));
        ASSERT_TRUE(Sim(m).Writes().WaitForWrite(kFenceRegister, uint16_t(m_nFence), 10s));
    }
    bool WaitWrite(CMachine *m, uint32_t reg, uint16_t value)
    {
        return WaitUntil([&] {
            const auto v = WritesTo(m, reg);
            return std::find(v.begin(), v.end(), value) != v.end();
        });
    }

    QPushButton *Button(int id) { return qobject_cast<QPushButton *>(GetDlgItem(panel, id)); }
    QComboBox *Combo(int id) { return qobject_cast<QComboBox *>(GetDlgItem(panel, id)); }
    QString Text(int id) { return GetWindowText(GetDlgItem(panel, id)); }
    void Click(int id)
    {
        QPushButton *b = Button(id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QWidget *ListView() { return static_cast<CTreeListWnd *>(panel->m_Tree.GetWidget())->viewport(); }
    // A point on the check box of drive i's row.
    QPoint CheckBoxPoint(int i)
    {
        ListView()->repaint();
        const HTREEITEM item = panel->m_hItems[size_t(i)];
        RECT r{};
        panel->m_Tree.GetItemRect(item, &r, TRUE);
        for (int x = r.left; x >= 0; --x) {
            TVHITTESTINFO hit{{x, (r.top + r.bottom) / 2}, 0, 0};
            if (panel->m_Tree.HitTest(&hit) == item && (hit.flags & TVHT_ONITEMSTATEICON))
                return QPoint(x, (r.top + r.bottom) / 2);
        }
        ADD_FAILURE() << "no check box for row " << i;
        return {};
    }
    // Ticks exactly these drives with the mouse.
    void Tick(std::initializer_list<CMachine *> drives)
    {
        for (int i = 0; i < g_ProjectManage.GetMachineCount(); ++i) {
            CMachine *m = g_ProjectManage.GetMachineAt(i);
            const bool wanted = std::find(drives.begin(), drives.end(), m) != drives.end();
            if (bool(panel->m_Tree.GetCheck(panel->m_hItems[size_t(i)])) != wanted)
                QTest::mouseClick(ListView(), Qt::LeftButton, Qt::NoModifier, CheckBoxPoint(i));
        }
        ASSERT_EQ(panel->CheckedDrives(), std::vector<CMachine *>(drives));
    }

    CShellApp app;
    CMessageBoxCatcher boxes{IDYES};
    QTemporaryDir folder;
    drivesim::ModbusServer line;
    drivesim::UdpServer udp;
    std::unique_ptr<CMainFrame> frame;
    CMachine *press = nullptr;
    CMachine *mill = nullptr;
    CViewControl *panel = nullptr;
    int m_nFence = 0;
    uint32_t m_nMillIp;
    int m_nMillPort;
};

} // namespace runpanel

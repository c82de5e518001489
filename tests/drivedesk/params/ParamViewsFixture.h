// The parameter views as a user meets them: the real main frame, offscreen,
// over a project of demo drives opened through its own command, a "KQ900"
// on loopback UDP (127.0.0.121, ports 6710/6711) and an "LZR195" on a
// pseudo-terminal (COM3, station 1), both played by drivesim (another
// program of these tests takes another address and ports). Cells are
// clicked, double-clicked and typed into with QTest events on the lists.
#pragma once

#include "CAllParaTabPane.h"
#include "CDlgHex.h"
#include "CDlgSetPassWord.h"
#include "CFormViewSelectPara.h"
#include "ListMouse.h"
#include "CFormViewMould.h"
#include "CFormviewModifyPara.h"
#include "CFormviewParaEdit.h"
#include "ParamTestSupport.h"
#include "ParamTexts.h"

#include "CChildFrame.h"
#include "CFormViewPane.h"
#include "CFormViewPaneBack.h"
#include "CMachine.h"
#include "CMainFrame.h"
#include "CMessageBoxCatcher.h"
#include "DialogControls.h"
#include "CProjectManage.h"
#include "CReadExcelConfigure.h"
#include "CStartupLoadUi.h"
#include "DemoModels.h"
#include "LoginPassword.h"
#include "MachineTestSupport.h"
#include "SharedMessages.h"
#include "HubTestSupport.h"
#include "ShellCommands.h"
#include "drivesim.h"

#include "CCommuSerial.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace pview {

// Each test program of these views plays its drives on addresses and
// ports of its own, so that programs run side by side.
#ifndef PVIEW_UDP_IP
#define PVIEW_UDP_IP "127.0.0.121"
#define PVIEW_UDP_PORT 6710
#endif
constexpr const char *kUdpIp = PVIEW_UDP_IP;
constexpr uint16_t kUdpPort = PVIEW_UDP_PORT;
constexpr int kComPort = 3;

inline tagConverterInfo UdpRecord(const char *name, const char *model)
{
    return mtest::UdpRecord(name, model, kUdpIp, kUdpPort, kUdpPort + 1);
}

inline tagConverterInfo SerialRecord(const char *name, const char *model)
{
    return mtest::SerialRecord(name, model, kComPort, 1);
}

class ParamViewsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadFrameDemoTables(true); }
    static void TearDownTestSuite() { FreeAllMachineConfigs(); }

    void SetUp() override
    {
        SetTreeListClock(listmouse::ListClock);
        frame = ShowLoggedInFrame(app);
        ASSERT_TRUE(frame);
        LoadSharedTexts();
        frame->resize(1500, 1000);
        mtest::UseSettings(400, 2, false, 1500);
        g_FunCodeTime = 0;
        ASSERT_TRUE(line.Start());
        ASSERT_TRUE(drivesim::LoadDriveModel("LZR195", line.AddDrive(1).Registers()));
        ASSERT_TRUE(SetComPortPath(kComPort, line.SlavePath()));
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", udp.Drive().Registers()));
        ASSERT_TRUE(udp.Start());
    }
    void TearDown() override
    {
        frame.reset();
        g_ProjectManage.CloseProject();
        SetComPortPath(kComPort, "");
        g_bHiddenParamMode = false;
        SetTreeListClock({});
    }

    // Creates the project of the records, then opens it through the frame
    // and waits until every drive is on line.
    void OpenProject(const std::vector<tagConverterInfo> &drives, bool waitOnLine = true)
    {
        tagConverterInfo first = drives.front();
        ASSERT_TRUE(g_ProjectManage.CreateProject(folder.path(), QStringLiteral("Plant"), &first));
        for (size_t i = 1; i < drives.size(); ++i) {
            tagConverterInfo d = drives[i];
            ASSERT_TRUE(g_ProjectManage.AddMachine(&d));
        }
        const QString path = g_ProjectManage.GetProjectPath();
        m_strProjectPath = path;
        g_ProjectManage.CloseProject();
        if (m_BeforeOpen)
            m_BeforeOpen();
        frame->m_ChooseProjectFile = [path](bool) { return path; };
        ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
        ASSERT_EQ(g_ProjectManage.GetMachineCount(), int(drives.size())) << boxes.LastText().toStdString();
        ASSERT_NE(g_pAllParaTabPane, nullptr);
        for (int i = 0; waitOnLine && i < int(drives.size()); ++i)
            ASSERT_TRUE(mtest::WaitUntil([&] { return Drive(i)->m_nLinkState == 0; }, std::chrono::seconds(20)))
                << i;
    }
    // The folder of the project, and of a drive's data by its name.
    std::string ProjectFolder() const { return QFileInfo(m_strProjectPath).absolutePath().toStdString(); }
    std::string DriveFolder(const char *name) const { return ProjectFolder() + "/" + name; }

    static CMachine *Drive(int i) { return g_ProjectManage.GetMachineAt(i); }
    // The group's page made the current tab, shown.
    // The parameters window made the active drive window.
    void ShowParamFrame()
    {
        if (frame->m_pParaFrame && frame->GetMdiArea())
            frame->GetMdiArea()->setActiveSubWindow(frame->m_pParaFrame);
    }
    CFormViewMould *ShowPage(int group)
    {
        ShowParamFrame();
        g_pAllParaTabPane->setCurrentIndex(g_pAllParaTabPane->GetViewTab(group + 2));
        QApplication::processEvents();
        return g_pAllParaTabPane->m_pPages[group];
    }
    // The bottom pane with the watched-parameter tab current.
    CFormViewSelectPara *ShowWatched()
    {
        if (CFormViewPaneBack *pane = frame->GetBottomPane())
            pane->show();
        g_pFormViewPane->ShowTab(1, true);
        g_pFormViewPane->setCurrentIndex(1);
        QApplication::processEvents();
        return g_pFormViewSelectPara;
    }
    CFormviewParaEdit *ShowTree()
    {
        ShowParamFrame();
        g_pAllParaTabPane->setCurrentIndex(g_pAllParaTabPane->GetViewTab(0));
        QApplication::processEvents();
        return g_pFormviewParaEdit;
    }

    // Mouse and keys on a list, as a user would.
    static QWidget *Viewport(CTreeListCtrl &list) { return listmouse::Viewport(list); }
    static QPoint CellPoint(CTreeListCtrl &list, HTREEITEM item, int column)
    {
        return listmouse::CellPoint(list, item, column);
    }
    static void Click(CTreeListCtrl &list, HTREEITEM item, int column) { listmouse::Click(list, item, column); }
    // A click on the row's check box (the state image of column 0).
    static void ClickCheckBox(CTreeListCtrl &list, HTREEITEM item)
    {
        QPoint p = CellPoint(list, item, 0);
        RECT r {};
        list.GetCellRect(item, 0, &r, FALSE);
        for (int x = r.left; x < r.right; ++x) {
            UINT flags = 0;
            if (list.HitTest(QPoint(x, p.y()), &flags) == item && (flags & TVHT_ONITEMSTATEICON)) {
                p.setX(x + 3);
                break;
            }
        }
        listmouse::ClockValue() += 1000;
        QTest::mouseClick(Viewport(list), Qt::LeftButton, Qt::NoModifier, p);
    }
    static void DoubleClick(CTreeListCtrl &list, HTREEITEM item, int column)
    {
        listmouse::DoubleClick(list, item, column);
    }
    static void RightClick(CTreeListCtrl &list, HTREEITEM item, int column)
    {
        listmouse::RightClick(list, item, column);
    }
    // A click on the value cell arms its editor, a double click opens it;
    // the text is typed and ended with Return. False when no editor opened.
    static bool TypeValue(CTreeListCtrl &list, HTREEITEM item, const QString &text)
    {
        Click(list, item, CODE_COL_VALUE);
        DoubleClick(list, item, CODE_COL_VALUE);
        auto *edit = qobject_cast<QLineEdit *>(list.GetEditControl());
        if (qEnvironmentVariableIsSet("DD_PARAM_SHOT"))
            Viewport(list)->window()->grab().save(qEnvironmentVariable("DD_PARAM_SHOT"));
        if (!edit || !edit->isVisible())
            return false;
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    }
    static void Key(CTreeListCtrl &list, int key)
    {
        list.GetWidget()->setFocus();
        QTest::keyClick(list.GetWidget(), Qt::Key(key));
    }
    static QString Cell(CTreeListCtrl &list, HTREEITEM item, int column) { return list.GetItemString(item, column); }
    static uint32_t CellBackground(CTreeListCtrl &list, HTREEITEM item, int column)
    {
        return uint32_t(list.SendMessage(WM_TREELIST_GETBKCOLOR, WPARAM(item), LPARAM(column)));
    }

    // What reached a simulated drive.
    static std::vector<drivesim::Request> Requests(drivesim::SimDrive &sim, uint8_t function, int reg = -1)
    {
        std::vector<drivesim::Request> out;
        for (const auto &r : sim.Log())
            if (r.function == function && (reg < 0 || r.reg == uint32_t(reg)) && !(function == 6 && r.reg == 0x3200))
                out.push_back(r);
        return out;
    }

    CShellApp app;
    CMessageBoxCatcher boxes {IDOK};
    QTemporaryDir folder;
    drivesim::ModbusServer line;
    drivesim::UdpServer udp {kUdpIp, kUdpPort, kUdpPort + 1};
    std::unique_ptr<CMainFrame> frame;
    std::function<void()> m_BeforeOpen;
    QString m_strProjectPath;
};

} // namespace pview

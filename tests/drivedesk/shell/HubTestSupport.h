// A frame test bed for the message hub and the commands: the real main frame
// over a project of real (unconnected) drive objects, with each drive's
// project-tree face, and a driver for the modal dialogs a command opens.
#pragma once

#include "CMachine.h"
#include "CMainFrame.h"
#include "CProjectManage.h"
#include "CReadExcelConfigure.h"
#include "CStartupLoadUi.h"
#include "DemoModels.h"
#include "DriveRecords.h"
#include "HubProject.h"
#include "LoginPassword.h"
#include "ModalAnswer.h"
#include "ProjectTree.h"
#include "Settings.h"
#include "ShellCommands.h"
#include "ShellAppSupport.h"
#include "ShellFakes.h"

#include "projstore/CConverterFile.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CFakeHubProject : public CHubProject {
public:
    ~CFakeHubProject() override { CloseProject(); }

    bool HasMachine(const CMachine *pMachine) const override
    {
        for (const auto &d : m_Drives)
            if (d.machine.get() == pMachine)
                return true;
        return false;
    }
    int GetMachineCount() const override { return int(m_Drives.size()); }
    CMachine *GetMachineAt(int i) const override
    {
        return i >= 0 && i < GetMachineCount() ? m_Drives[i].machine.get() : nullptr;
    }
    CShellDrive *GetShellDrive(const CMachine *pMachine) const override
    {
        for (size_t i = 0; i < m_Drives.size(); ++i)
            if (m_Drives[i].machine.get() == pMachine)
                return m_Shell.GetDrive(int(i));
        return nullptr;
    }
    void SetActiveMachine(CMachine *pMachine) override
    {
        m_pActive = pMachine;
        m_ActiveCalls.push_back(pMachine);
    }
    QString GetRunStateText(const CMachine *pMachine) const override
    {
        CShellDrive *drive = GetShellDrive(pMachine);
        return drive ? drive->GetRunStateText() : QString();
    }
    QString GetCommErrorText(const CMachine *, int result) const override
    {
        return QStringLiteral("error %1").arg(result);
    }
    void CloseProject() override
    {
        ++m_nCloses;
        m_Shell.m_bOpen = false;
        for (auto &d : m_Drives) {
            d.machine.reset();
            if (d.file)
                d.file->Close();
        }
        m_Drives.clear();
        m_Shell.m_Drives.clear();
    }

    // A drive of the model; with a record (link kind 0 or 1) it gets a data
    // folder holding it.
    CMachine *Add(const QString &name, const QString &model, const tagConverterInfo *record = nullptr)
    {
        tagDrive d;
        d.machine = std::make_unique<CMachine>(model, QString());
        if (record) {
            d.file = std::make_unique<CConverterFile>();
            tagConverterInfo info = *record;
            info.strName = name.toStdString();
            info.strModel = model.toStdString();
            EXPECT_EQ(d.file->Open(m_Folder.path().toStdString(), &info), EM_SUCCESS);
            d.machine->m_pConverterFile = d.file.get();
        }
        CMachine *m = d.machine.get();
        m_Drives.push_back(std::move(d));
        m_Shell.Add(name, model);
        m_Shell.m_bOpen = true;
        return m;
    }
    // Takes the drive out as deleting it from the project would.
    void Remove(CMachine *pMachine)
    {
        for (size_t i = 0; i < m_Drives.size(); ++i) {
            if (m_Drives[i].machine.get() == pMachine) {
                RemoveProjectTreeDrive(m_Shell.GetDrive(int(i)));
                m_Drives[i].machine.reset();
                m_Drives.erase(m_Drives.begin() + long(i));
                m_Shell.m_Drives.erase(m_Shell.m_Drives.begin() + long(i));
                return;
            }
        }
    }
    CFakeDrive *Shell(int i) const { return static_cast<CFakeDrive *>(m_Shell.GetDrive(i)); }

    CFakeProject m_Shell;
    CMachine *m_pActive = nullptr;
    std::vector<CMachine *> m_ActiveCalls;
    int m_nCloses = 0;

private:
    struct tagDrive {
        std::unique_ptr<CConverterFile> file;
        std::unique_ptr<CMachine> machine;
        ~tagDrive()
        {
            machine.reset();
            if (file)
                file->Close();
        }
        tagDrive() = default;
        tagDrive(tagDrive &&) = default;
        tagDrive &operator=(tagDrive &&) = default;
    };
    QTemporaryDir m_Folder;
    std::vector<tagDrive> m_Drives;
};

// The demo tables of dist/ through the start-up's own loader, once per test
// program (a test suite's set-up); with simulatedDrives also the demo models
// of the simulated drives.
inline void LoadFrameDemoTables(bool simulatedDrives = false)
{
    CProgramFolder folder;
    g_pReadExcelConfigure = new CReadExcelConfigure();
    CStartupLoadUi ui(QStringLiteral(DD_DIST_DIR "/"));
    ASSERT_EQ(LoadConfigTables(QStringLiteral(DD_DIST_DIR "/"), "EN", ui), 0);
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    if (simulatedDrives)
        drivesim::RegisterDemoModels(DD_DIST_DIR "/Database", "EN");
}

// The real main frame of a logged-in user, loaded and shown.
inline std::unique_ptr<CMainFrame> ShowLoggedInFrame(CShellApp &app)
{
    AfxSetAppName("DriveDesk");
    app.ChooseLanguage();
    g_bLoggedIn = true;
    auto frame = std::make_unique<CMainFrame>();
    EXPECT_TRUE(frame->LoadFrame(128));
    frame->show();
    return frame;
}

// The link settings of the tests with simulated drives: short time-outs and
// two tries, so that a silent drive goes off line at once, and reconnection.
inline void UseShortLinkSettings()
{
    g_ComTimeOut = 300;
    g_EthTimeOut = 300;
    g_ComRetry = 2;
    g_EthRetry = 2;
    g_RetryConnect = true;
    g_RetryTime = 500;
}

// Runs the event loop until pred holds; false when the time is up.
inline bool WaitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The record with its drive's name and model.
inline tagConverterInfo NamedRecord(tagConverterInfo record, const char *name, const char *model)
{
    record.strName = name;
    record.strModel = model;
    return record;
}

// Writes a project of two drives into the folder and opens it through the
// frame's open command, as the user would.
inline void OpenTwoDriveProject(CMainFrame &frame, const QString &folder, const QString &name,
                                const tagConverterInfo &first, const tagConverterInfo &second)
{
    ASSERT_TRUE(g_ProjectManage.CreateProject(folder, name, &first));
    ASSERT_TRUE(g_ProjectManage.AddMachine(&second));
    const QString path = g_ProjectManage.GetProjectPath();
    g_ProjectManage.CloseProject();
    frame.m_ChooseProjectFile = [path](bool) { return path; };
    ASSERT_TRUE(frame.RunCommand(ID_PRO_OPEN));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 2);
}

// Records without name and model (NamedRecord gives them).
inline tagConverterInfo EthernetRecord(uint32_t ip, int port, int osciPort)
{
    return mtest::UdpRecord("", "", ip, port, osciPort);
}

inline tagConverterInfo SerialRecord(int com, int station)
{
    return mtest::SerialRecord("", "", com, station);
}

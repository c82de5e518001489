// The frame's commands that make a project or change its drives: new
// project, add drives and delete drives with the oscilloscope's renumbering.
#include "CMainFrame.h"

#include "CMachine.h"
#include "CNewMachineDlg.h"
#include "CNewProjectDlg.h"
#include "CProjectManage.h"
#include "CSelectDelDlg.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "ProjectTree.h"
#include "TextFormat.h"
#include "scope.h"

#include "projstore/CConverterFile.h"

#include <QDir>

namespace {

int NextDriveNumber()
{
    return DecimalToInt(QString::fromStdString(g_ProjectManage.m_ProjectFile.GetInfo().strMaxNameNum));
}

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// A failure of the project's files, with the system's reason when there is one.
void ReportFailure(QWidget *parent, const char *key)
{
    AfxMessageBox(g_ProjectManage.WithFileError(Text(key)), MB_OK, parent);
}

void StoreNextDriveNumber(QWidget *parent, int number)
{
    if (!g_ProjectManage.SetNextDriveNumber(number))
        ReportFailure(parent, "IDS_CMainFrame_str38");
}

// Channels of the drive at position i lose their drive (drive number 0);
// those of later drives move down with them.
void RenumberOsciChannels(int i)
{
    for (int c = 0; c < OSCI_CHANNEL_COUNT; ++c) {
        tagOsciChannel &channel = g_OsciChannel[c];
        const int driveNo = channel.nDriveNo;
        if (!channel.bInUse || driveNo == 0)
            continue;
        if (driveNo == i + 1) {
            channel.nDriveNo = 0;
            g_OsciSelect[c] = tagOsciSelect();
        } else if (driveNo - 1 > i) {
            channel.nDriveNo = driveNo - 1;
            g_OsciSelect[c].nKey = OsciSelectKeyWithDrive(g_OsciSelect[c].nKey, uint32_t(driveNo - 1));
        }
    }
}

} // namespace

void CMainFrame::OnNewProject()
{
    if (!PassLoginGate())
        return;
    if (IsProjectOpen()) {
        if (AfxMessageBox(GetLangText(QStringLiteral("IDS_CMainFrame_str14")), MB_YESNO, this) != IDYES)
            return;
        CloseOpenProject();
    }
    CNewProjectDlg projectDlg(this);
    if (projectDlg.DoModal() != IDOK)
        return;
    CNewMachineDlg drivesDlg(this);
    drivesDlg.m_nNextNumber = NextDriveNumber();
    if (drivesDlg.DoModal() != IDOK || drivesDlg.m_nResultCount < 1)
        return;

    const auto fail = [this, &projectDlg] {
        const QString message = g_ProjectManage.WithFileError(
            FormatText(Text("IDS_CMainFrame_str43"), QDir::toNativeSeparators(projectDlg.GetProjectFilePath()),
                       g_ProjectManage.GetFailureReason()));
        CloseOpenProject();
        AfxMessageBox(message, MB_OK, this);
    };
    // All drives at once: the project is made whole or not at all.
    const std::vector<tagConverterInfo> drives(drivesDlg.m_Drives.begin(),
                                               drivesDlg.m_Drives.begin() + drivesDlg.m_nResultCount);
    if (!g_ProjectManage.CreateProject(projectDlg.GetProjectFolder(), projectDlg.GetProjectName(), drives)) {
        fail();
        return;
    }
    if (projectDlg.ReplacesExistingProject())
        projectDlg.RemoveOldScopeSnapshot();
    ClearProjectTree();
    RebuildProjectTree(m_pProject);
    ShowLoadedProject();
    StoreNextDriveNumber(this, drivesDlg.m_nNextNumber);
}

void CMainFrame::OnAddDrive()
{
    CNewMachineDlg dlg(this);
    dlg.m_nNextNumber = NextDriveNumber();
    if (dlg.DoModal() != IDOK)
        return;
    // A drive refused for its model goes unreported; files that could not
    // be written are, and so is a folder of the user's in the way.
    g_ProjectManage.AddMachines({dlg.m_Drives.begin(), dlg.m_Drives.begin() + dlg.m_nResultCount});
    // A folder with the data of a drive the project file lost goes only
    // when the user says so.
    for (const tagConverterInfo &kept : std::vector<tagConverterInfo>(g_ProjectManage.GetKeptFolderDrives())) {
        const QString name = QString::fromStdString(kept.strName);
        if (AfxMessageBox(FormatText(Text("IDS_CMainFrame_DroppedFolder"), g_ProjectManage.GetDriveFolder(name), name),
                          MB_YESNO, this) != IDYES)
            continue;
        g_ProjectManage.ReleaseDroppedFolder(name);
        g_ProjectManage.AddMachine(&kept);
    }
    if (g_ProjectManage.HasRefusedFolder()) {
        AfxMessageBox(g_ProjectManage.WithFileError(FormatText(Text("IDS_CMainFrame_DriveNotAddedBecause"),
                                                               g_ProjectManage.GetFailureReason())),
                      MB_OK, this);
        UpdateCommandUI();
        return;
    }
    if (g_ProjectManage.HasFileError()) {
        ReportFailure(this, "IDS_CMainFrame_DriveNotAdded");
        UpdateCommandUI();
        return;
    }
    StoreNextDriveNumber(this, dlg.m_nNextNumber);
    UpdateCommandUI();
}

void CMainFrame::OnDeleteDrive()
{
    CSelectDelDlg dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    g_bMachineListChanging = 1;
    for (CMachine *pMachine : dlg.m_DeleteList) {
        if (pMachine == m_pActiveMachine && dlg.m_pKeepMachine)
            SetActiveMachine(dlg.m_pKeepMachine);
        if (!g_ProjectManage.DeleteMachine(pMachine)) {
            // The drive is back in the project, at its place in the tree too.
            ClearProjectTree();
            RebuildProjectTree(m_pProject);
            ReportFailure(this, "IDS_CMainFrame_DriveNotDeleted");
            break;
        }

        int i = 0;
        while (i < DELETE_DRIVE_MARKS && !g_DeleteDriveMarks[i])
            ++i;
        if (i == DELETE_DRIVE_MARKS)
            continue;
        g_DeleteDriveMarks[i] = 0;
        RenumberOsciChannels(i);
        if (g_pFormviewOsciView)
            g_pFormviewOsciView->RemoveMachineSlot(i);
        for (int k = i; k + 1 < DELETE_DRIVE_MARKS; ++k)
            g_DeleteDriveMarks[k] = g_DeleteDriveMarks[k + 1];
    }
    for (CMachine *pMachine : g_ProjectManage.m_MachineList)
        SelectOsciSignalTable(pMachine);
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->ResyncChannelsWithProject();
    g_bMachineListChanging = 0;
    UpdateCommandUI();
}

/*
 * Connects the project and its drive objects to the shell's views. The tree works with CShellDrive
 * faces, which DriveOf makes on demand and keeps in m_Drives, one per drive. Adding a drive
 * updates the views after it is in the project. Removing one takes two calls: OnMachineRemoving
 * while the drive still exists, and OnMachineRemoved once it has left the list.
 * InstallShellProject registers the adapter and the dialog callbacks, and RemoveShellProject takes
 * them back.
 */
#include "CShellProjectAdapter.h"

#include "CAllParaTabPane.h"
#include "CDlgCompareCode.h"
#include "CDlgProgress.h"
#include "CDlgSetCommu.h"
#include "CFormViewMould.h"
#include "CFormViewHistoryAlarm.h"
#include "CFormViewHistoryStatus.h"
#include "CFormViewRunParam.h"
#include "CFormviewAlarm.h"
#include "CFormviewAlarmHandle.h"
#include "CFormviewStatus.h"
#include "CFormviewUnit.h"
#include "CMachine.h"
#include "CProjectManage.h"
#include "CProjectView.h"
#include "CShellParamFileViews.h"
#include "CViewControl.h"
#include "MessageBox.h"
#include "ProjectTree.h"
#include "RecordParamChange.h"
#include "StatusViewRows.h"

// A face holds a bare pointer and reads the drive afresh on each call, so it must not be used once
// the drive is deleted.
QString CShellMachineDrive::GetName() const
{
    return CProjectManage::GetMachineName(m_pMachine);
}

QString CShellMachineDrive::GetModelName() const
{
    return m_pMachine->GetModelName();
}

int CShellMachineDrive::GetHiddenGroup() const
{
    return m_pMachine->GetHiddenGroup();
}

const tagMachineTables *CShellMachineDrive::GetConfigTables() const
{
    return m_pMachine->m_pConfigTables;
}

QString CShellMachineDrive::GetRunStateText() const
{
    return m_pMachine->GetRunStateText();
}

std::optional<uint64_t> CShellMachineDrive::GetRunStateWords() const
{
    return RunStateWords(m_pMachine);
}

int CShellMachineDrive::GetFirstStatusRegister() const
{
    return m_pMachine->GetStatusAddress(0);
}

bool CShellProjectAdapter::IsOpen() const
{
    return g_ProjectManage.IsProjectOpen();
}

QString CShellProjectAdapter::GetProjectName() const
{
    return g_ProjectManage.GetProjectName();
}

int CShellProjectAdapter::GetDriveCount() const
{
    return g_ProjectManage.GetMachineCount();
}

CShellDrive *CShellProjectAdapter::GetDrive(int i) const
{
    return DriveOf(g_ProjectManage.GetMachineAt(i));
}

int CShellProjectAdapter::IndexOfDrive(const CShellDrive *pDrive) const
{
    CMachine *machine = pDrive ? MachineOf(pDrive) : nullptr;
    const int i = g_ProjectManage.IndexOfMachine(machine);
    // The position counts only if pDrive is the very face kept for that drive; another object
    // wrapping the same drive gives -1.
    return i >= 0 && DriveOf(machine) == pDrive ? i : -1;
}

CShellDrive *CShellProjectAdapter::DriveOf(CMachine *pMachine) const
{
    // The test comes before the map access, because operator[] would add an entry for a drive that
    // is not in the project.
    if (!g_ProjectManage.HasMachine(pMachine))
        return nullptr;
    auto &face = m_Drives[pMachine];
    // The face is made at the first request and returned again later, so callers can compare faces
    // by address. The map owns it until Prune drops it.
    if (!face)
        face = std::make_unique<CShellMachineDrive>(pMachine);
    return face.get();
}

CMachine *CShellProjectAdapter::MachineOf(const CShellDrive *pDrive)
{
    // A CShellDrive of another class gives null instead of a wrong cast.
    const auto *face = dynamic_cast<const CShellMachineDrive *>(pDrive);
    return face ? face->GetMachine() : nullptr;
}

void CShellProjectAdapter::OnMachineAdded(CMachine *pMachine)
{
    Prune();
    if (g_pFormviewStatus)
        g_pFormviewStatus->AddMachine(pMachine);
    // DriveOf gives null for a drive outside the project, so the drive must be in the list before
    // this call.
    AddProjectTreeDrive(g_pProjectView, DriveOf(pMachine));
    if (g_pViewControl)
        CViewControl::RebuildDriveList();
}

void CShellProjectAdapter::OnMachineRemoving(CMachine *pMachine)
{
    // The tree finds its nodes through the face, so this has to happen while the drive is still in
    // the project.
    if (CShellDrive *drive = DriveOf(pMachine))
        RemoveProjectTreeDrive(drive);
    // A view may show a drive that is no longer the active one; it must not
    // keep the drive past its deletion.
    if (g_pFormviewUnit && g_pFormviewUnit->m_pMachine == pMachine)
        g_pFormviewUnit->RebuildForDrive(nullptr);
    if (g_pFormviewAlarm && g_pFormviewAlarm->m_pMachine == pMachine)
        g_pFormviewAlarm->RebuildForDrive(nullptr);
    if (g_pFormViewRunParam && g_pFormViewRunParam->m_pMachine == pMachine)
        g_pFormViewRunParam->RebuildForDrive(nullptr);
    if (g_pFormViewHistoryAlarm && g_pFormViewHistoryAlarm->m_pMachine == pMachine)
        g_pFormViewHistoryAlarm->RebuildForDrive(nullptr);
    if (g_pFormViewHistoryStatus && g_pFormViewHistoryStatus->m_pMachine == pMachine)
        g_pFormViewHistoryStatus->RebuildForDrive(nullptr);
    if (g_pFormviewAlarmHandle && g_pFormviewAlarmHandle->m_pMachine == pMachine)
        g_pFormviewAlarmHandle->RebuildForDrive(nullptr);
}

void CShellProjectAdapter::OnMachineRemoved()
{
    // The face can go now, as OnMachineRemoving has already taken the drive out of the tree.
    // Pruning earlier would keep it, since HasMachine would still be true.
    Prune();
    // The status view is rebuilt from the drives that remain, whereas an added drive is simply
    // appended to it.
    if (g_pFormviewStatus)
        g_pFormviewStatus->Rebuild(&g_ProjectManage.m_MachineList);
    if (g_pViewControl)
        CViewControl::RebuildDriveList();
}

void CShellProjectAdapter::StoreEditedValue(CMachine *pMachine, const QString &value, const QString &oldValue,
                                            int group, int index)
{
    // The value belongs to the drive that asked; one that left the project
    // meanwhile gets nothing.
    if (!g_ProjectManage.HasMachine(pMachine))
        return;
    CFormViewMould *page = nullptr;
    // The page stays null without a pane or with a group out of range; the value then goes through
    // StoreCheckedValueEdit.
    if (g_pAllParaTabPane && group >= 0 && group < FUNCODE_GROUP_COUNT)
        page = g_pAllParaTabPane->m_pPages[group];
    if (page)
        page->StoreEditedValue(pMachine, oldValue, value, index, group);
    else
        StoreCheckedValueEdit(pMachine, group, index, value, oldValue);
}

void CShellProjectAdapter::ShowMessage(CMachine * /*pMachine*/, const QString &text)
{
    AfxMessageBox(text, MB_OK);
}

void CShellProjectAdapter::Prune() const
{
    for (auto it = m_Drives.begin(); it != m_Drives.end();) {
        if (g_ProjectManage.HasMachine(it->first))
            ++it;
        else
            it = m_Drives.erase(it);
    }
}

namespace {

// The object is static because CViewControl is given its address, which must outlive the call that
// installs it.
CShellParamFileViews &ParamFileViews()
{
    static CShellParamFileViews views;
    return views;
}

} // namespace

CShellProjectAdapter &ShellProjectAdapter()
{
    static CShellProjectAdapter adapter;
    return adapter;
}

void InstallShellProject()
{
    // The adapter and the callbacks must be in place before drives are added, or the views are not
    // told of them.
    g_pProjectFile = &g_ProjectManage.m_ProjectFile;
    SetProjectViews(&ShellProjectAdapter());
    SetMachineViews(&ShellProjectAdapter());
    SetProgressViewFactory([] { return std::unique_ptr<CProgressView>(new CDlgProgress(nullptr)); });
    CViewControl::SetLinkSettingsRunner([](QWidget *parent, CMachine *pMachine) {
        CDlgSetCommu dlg(parent);
        dlg.m_pMachine = pMachine;
        return dlg.DoModal() == IDOK;
    });
    // The compare dialog reads the drive back through the run-control
    // panel, whose progress dialog the frame feeds.
    CDlgCompareCode::SetUploadRunner(
        [](CMachine *pMachine) { return g_pViewControl && g_pViewControl->UploadAllParameters(pMachine); });
    CViewControl::SetParamFileViews(&ParamFileViews());
}

void RemoveShellProject()
{
    // The callbacks go first and the project views last, roughly the reverse of the installation.
    CDlgCompareCode::SetUploadRunner(nullptr);
    CViewControl::SetParamFileViews(nullptr);
    CViewControl::SetLinkSettingsRunner(nullptr);
    SetProgressViewFactory(nullptr);
    SetMachineViews(nullptr);
    SetProjectViews(nullptr);
    // The pointer is cleared only if it still names this project's file, so one set elsewhere is
    // kept.
    if (g_pProjectFile == &g_ProjectManage.m_ProjectFile)
        g_pProjectFile = nullptr;
}

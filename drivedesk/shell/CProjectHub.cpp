/*
 * Forwards the frame's requests to g_ProjectManage, to the machine itself or to the shell adapter,
 * and keeps no state of its own.
 */
#include "CProjectHub.h"

#include "CMachine.h"
#include "CProjectManage.h"
#include "CShellProjectAdapter.h"

bool CProjectHub::HasMachine(const CMachine *pMachine) const
{
    return g_ProjectManage.HasMachine(pMachine);
}

int CProjectHub::GetMachineCount() const
{
    return g_ProjectManage.GetMachineCount();
}

CMachine *CProjectHub::GetMachineAt(int i) const
{
    // An index out of range gives null instead of reaching the project.
    return i >= 0 && i < g_ProjectManage.GetMachineCount() ? g_ProjectManage.GetMachineAt(i) : nullptr;
}

CShellDrive *CProjectHub::GetShellDrive(const CMachine *pMachine) const
{
    // Membership is tested first, so a machine no longer in the project yields null and the
    // adapter is not asked.
    return HasMachine(pMachine) ? ShellProjectAdapter().DriveOf(const_cast<CMachine *>(pMachine)) : nullptr;
}

void CProjectHub::SetActiveMachine(CMachine *pMachine)
{
    g_ProjectManage.m_pActiveMachine = pMachine;
}

QString CProjectHub::GetRunStateText(const CMachine *pMachine) const
{
    // Unlike the lookups above, this uses the pointer unchecked; it must point to a live machine.
    return pMachine->GetRunStateText();
}

QString CProjectHub::GetCommErrorText(const CMachine *pMachine, int result) const
{
    return pMachine->GetCommErrorText(result);
}

void CProjectHub::CloseProject()
{
    g_ProjectManage.CloseProject();
}

CProjectHub &ProjectHub()
{
    static CProjectHub hub;
    return hub;
}

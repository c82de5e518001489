// The program's open project (g_ProjectManage) as the frame's hub sees it.
#pragma once

#include "HubProject.h"

class CProjectHub : public CHubProject {
public:
    bool HasMachine(const CMachine *pMachine) const override;
    int GetMachineCount() const override;
    CMachine *GetMachineAt(int i) const override;
    CShellDrive *GetShellDrive(const CMachine *pMachine) const override;
    void SetActiveMachine(CMachine *pMachine) override;
    QString GetRunStateText(const CMachine *pMachine) const override;
    QString GetCommErrorText(const CMachine *pMachine, int result) const override;
    void CloseProject() override;
};

// The one hub of the program.
CProjectHub &ProjectHub();

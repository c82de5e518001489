// What the drive objects ask of the views, answered by the program's own:
// a value whose limits named other codes goes to the group page of its
// group for the drive that asked, and a drive's message is a message box.
#pragma once

#include "CMachineViews.h"

class CShellMachineViews : public CMachineViews {
public:
    void StoreEditedValue(CMachine *pMachine, const QString &value, const QString &oldValue, int group,
                          int index) override;
    void ShowMessage(CMachine *pMachine, const QString &text) override;
};

// The one instance the main frame installs while it lives.
CShellMachineViews &ShellMachineViews();

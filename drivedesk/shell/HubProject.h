// What the frame's message hub and commands need of the open project's
// drives. The in-memory project stands behind it; tests put small fakes in
// its place. A message may name a drive that was deleted after it was
// posted, so the hub asks HasMachine before it uses one.
#pragma once

#include <QString>

class CMachine;
class CShellDrive;

class CHubProject {
public:
    virtual ~CHubProject() = default;
    // True while the drive object is in the project's drive list.
    virtual bool HasMachine(const CMachine *pMachine) const = 0;
    virtual int GetMachineCount() const = 0;
    // The drive at position i of the list, or null.
    virtual CMachine *GetMachineAt(int i) const = 0;
    // The project-tree face of the drive, or null.
    virtual CShellDrive *GetShellDrive(const CMachine *pMachine) const = 0;
    // The project's own record of the shown drive.
    virtual void SetActiveMachine(CMachine *pMachine) = 0;
    virtual QString GetRunStateText(const CMachine *pMachine) const = 0;
    virtual QString GetCommErrorText(const CMachine *pMachine, int result) const = 0;
    // Deletes every drive and closes the project's files; the path becomes empty.
    virtual void CloseProject() = 0;
};

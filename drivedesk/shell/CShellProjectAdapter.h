// The open project (g_ProjectManage) and its drive objects as the frame and
// the project tree see them, the views the project tells when drives come
// and go, and what the drive objects ask of the views.
#pragma once

#include "CMachineViews.h"
#include "CProjectViews.h"
#include "ShellProject.h"

#include <map>
#include <memory>

class CMachine;

class CShellMachineDrive : public CShellDrive {
public:
    explicit CShellMachineDrive(CMachine *pMachine) : m_pMachine(pMachine) {}
    QString GetName() const override;
    QString GetModelName() const override;
    int GetHiddenGroup() const override;
    const tagMachineTables *GetConfigTables() const override;
    QString GetRunStateText() const override;
    std::optional<uint64_t> GetRunStateWords() const override;
    int GetFirstStatusRegister() const override;
    CMachine *GetMachine() const { return m_pMachine; }

private:
    CMachine *m_pMachine;
};

class CShellProjectAdapter : public CShellProject, public CProjectViews, public CMachineViews {
public:
    bool IsOpen() const override;
    QString GetProjectName() const override;
    int GetDriveCount() const override;
    CShellDrive *GetDrive(int i) const override;
    // Found at once: every status reply of every drive asks.
    int IndexOfDrive(const CShellDrive *pDrive) const override;

    // The tree's face of a drive of the project, or null.
    CShellDrive *DriveOf(CMachine *pMachine) const;
    static CMachine *MachineOf(const CShellDrive *pDrive);

    void OnMachineAdded(CMachine *pMachine) override;
    void OnMachineRemoving(CMachine *pMachine) override;
    void OnMachineRemoved() override;

    // The group page of the code's group stores the value (none while the
    // parameter pane is not built).
    void StoreEditedValue(CMachine *pMachine, const QString &value, const QString &oldValue, int group,
                          int index) override;
    // A message box with the text and an OK button.
    void ShowMessage(CMachine *pMachine, const QString &text) override;

private:
    // Faces of drives no longer in the project.
    void Prune() const;

    mutable std::map<CMachine *, std::unique_ptr<CShellMachineDrive>> m_Drives;
};

// The one adapter of the program.
CShellProjectAdapter &ShellProjectAdapter();
// Hands the project to the frame's views: the project's and the drive
// objects' view calls, the progress dialog for the drive search and the
// project file of the program.
void InstallShellProject();
// Undoes InstallShellProject after the drives are gone.
void RemoveShellProject();

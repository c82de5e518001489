// What the in-memory project tells the views when drives come and go. The
// model includes no widget header: the shell installs an implementation
// that forwards to the project tree, the status view and the run-control
// panel. Calls come on the user-interface thread.
#pragma once

class CMachine;

class CProjectViews {
public:
    virtual ~CProjectViews() = default;
    // The drive is last in the project's drive list.
    virtual void OnMachineAdded(CMachine *pMachine) = 0;
    // The drive is about to leave the list (it is still in it).
    virtual void OnMachineRemoving(CMachine *pMachine) = 0;
    // A drive has left the list and has been destroyed.
    virtual void OnMachineRemoved() = 0;
};

// The installed views, or null (then nothing is told).
void SetProjectViews(CProjectViews *pViews);
CProjectViews *GetProjectViews();

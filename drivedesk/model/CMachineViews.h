// What the drive objects need of the views. The model includes no widget
// header: the shell installs an implementation that forwards to the views,
// tests install a recorder. Every call arrives on the user-interface thread
// (the drive objects hand calls from other threads over to it).
#pragma once

#include <QString>

#include <functional>

class CMachine;

class CMachineViews {
public:
    virtual ~CMachineViews() = default;
    // The group page of the code's group stores the edited value, records the
    // change and queues its write (CFormViewMould::StoreEditedValue).
    virtual void StoreEditedValue(CMachine *pMachine, const QString &value, const QString &oldValue, int group,
                                  int index) = 0;
    // A message box with the text and an OK button.
    virtual void ShowMessage(CMachine *pMachine, const QString &text) = 0;
};

// The installed views, or null (then StoreEditedValue and messages are
// dropped; the shell installs its views before any drive exists).
void SetMachineViews(CMachineViews *pViews);
CMachineViews *GetMachineViews();

// Runs fn on the user-interface thread (the application object's thread),
// later, in posting order; fn never runs when no application object exists.
void RunOnUiThread(std::function<void()> fn);

// The status view of all drives, tab 2 of the bottom pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormviewStatus : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewStatus(QWidget *parent = nullptr);
    ~CFormviewStatus() override;
    void *m_pMachineList = nullptr;

    void AddMachine(CMachine *pMachine);
    void Rebuild(void *pMachineList);
    void UpdateRunState(CMachine *pMachine);
    void UpdateFaults(CMachine *pMachine);
    static void UpdateMachineRow(CFormviewStatus *pView, CMachine *pMachine, int nState);
};

extern CFormviewStatus *g_pFormviewStatus;

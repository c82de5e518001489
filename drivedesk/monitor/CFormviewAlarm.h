// The live-alarm view, tab 0 of the bottom pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormviewAlarm : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewAlarm(QWidget *parent = nullptr);
    ~CFormviewAlarm() override;

    void RebuildForDrive(CMachine *pMachine);
    void RefreshFaultValues();
    void ShowLinkState(int nState);
    void OnHelp();
};

extern CFormviewAlarm *g_pFormviewAlarm;

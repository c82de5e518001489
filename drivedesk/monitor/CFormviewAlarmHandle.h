// The alarm-handling history view, tab 5 of the bottom pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormviewAlarmHandle : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewAlarmHandle(QWidget *parent = nullptr);
    ~CFormviewAlarmHandle() override;

    CMachine *m_pMachine = nullptr;

    void RebuildForDrive(CMachine *pMachine);
    void RefreshAlarmState();
};

extern CFormviewAlarmHandle *g_pFormviewAlarmHandle;

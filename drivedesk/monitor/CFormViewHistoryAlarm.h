// The fault-history view, tab 4 of the bottom pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormViewHistoryAlarm : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewHistoryAlarm(QWidget *parent = nullptr);
    ~CFormViewHistoryAlarm() override;

    CMachine *m_pMachine = nullptr;

    void RebuildForDrive(CMachine *pMachine);
    void AppendNewFaults();
};

extern CFormViewHistoryAlarm *g_pFormViewHistoryAlarm;

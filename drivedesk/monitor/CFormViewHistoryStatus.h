// The state-history view, tab 3 of the bottom pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormViewHistoryStatus : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewHistoryStatus(QWidget *parent = nullptr);
    ~CFormViewHistoryStatus() override;

    CMachine *m_pMachine = nullptr;

    static void BuildColumns(CFormViewHistoryStatus *pView);
    static void OnToday(CFormViewHistoryStatus *pView);
    void RebuildForDrive(CMachine *pMachine);
    void AppendNewStates();
};

extern CFormViewHistoryStatus *g_pFormViewHistoryStatus;

// The run-time values view of the right-hand pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormViewRunParam : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewRunParam(QWidget *parent = nullptr);
    ~CFormViewRunParam() override;

    void RebuildForDrive(CMachine *pMachine);
    void RefreshValues(int nCountRegister);
    static void ShowLinkState(CFormViewRunParam *pView, int nState);
    void OnHelp();
};

extern CFormViewRunParam *g_pFormViewRunParam;

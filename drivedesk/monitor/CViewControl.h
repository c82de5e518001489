// The run-control window.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CViewControl : public QWidget {
    Q_OBJECT
public:
    explicit CViewControl(QWidget *parent = nullptr);
    ~CViewControl() override;

    CMachine *m_pMachine = nullptr;
    // The transfer's progress dialog while one runs.
    class CDlgProgress *m_pProgress = nullptr;

    void SetCurrentDrive(CMachine *pMachine, CViewControl *pView);
    void FillCabinetCombo();
    static void RebuildDriveList();
    void ExportParameters();
    void ImportParameters();
    void UploadAllParameters();
};

extern CViewControl *g_pViewControl;

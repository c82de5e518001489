// The parameter change log, a tab of the all-parameters pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormviewModifyPara : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewModifyPara(QWidget *parent = nullptr);
    ~CFormviewModifyPara() override;

    void RebuildForDrive(CMachine *pMachine);
    void OnHelp();
};

extern CFormviewModifyPara *g_pFormviewModifyPara;

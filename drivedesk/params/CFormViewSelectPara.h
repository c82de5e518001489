// The watched-parameters view, tab 1 of the bottom pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormViewSelectPara : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewSelectPara(QWidget *parent = nullptr);
    ~CFormViewSelectPara() override;

    void RefreshValues(int nCodeCount);
    void RebuildForDrive(CMachine *pMachine);
    static void UpdateRows(CFormViewSelectPara *pView);
    void OnHelp();
    // The watched codes: the group pages and the parameter tree add and
    // remove them, and mark a code whose value they changed.
    void AddWatchedCode(int nGroup, int nIndex);
    void RemoveWatchedCode(int nGroup, int nIndex);
    void MarkEditedCode(int nGroup, int nIndex);
};

extern CFormViewSelectPara *g_pFormViewSelectPara;

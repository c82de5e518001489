// The tab pane of the active drive's parameter window: the parameter tree,
// the change log and one page per group 0 to 49. It makes a drive current
// for all of them and shows the tab of a group only when the drive's model
// has codes there (the hidden group only in the hidden parameter mode).
#pragma once

#include <QTabWidget>

class CMachine;
class CFormViewMould;

class CAllParaTabPane : public QTabWidget {
    Q_OBJECT
public:
    static constexpr int GROUP_TAB_FIRST = 2;

    explicit CAllParaTabPane(QWidget *parent = nullptr);
    ~CAllParaTabPane() override;

    void RebuildForDrive(CMachine *pMachine);
    // Tab index of view n (0 parameter tree, 1 change log, n >= 2 the
    // (n - 2)-th group page), -1 when absent.
    int GetViewTab(int n) const;
    void UpdateGroupTabs();

    CFormViewMould *m_pPages[50] = {};
    CFormViewMould *m_pActivePage = nullptr;
    CMachine *m_pMachine = nullptr;
};

extern CAllParaTabPane *g_pAllParaTabPane;

// The run-time value pane on the right of the main frame: for the drive
// active in the main frame one line per STATUS row it lists (in the order of
// its run-time records) with the row's texts and its live value. The main
// frame rebuilds it when the active drive changes and hands it that drive's
// status-word blocks and link changes; which rows and texts lies in
// RunParamRows.
#pragma once

#include "CMonitorFormView.h"

#include <map>

class CMachine;

class CFormViewRunParam : public CMonitorFormView {
    Q_OBJECT
public:
    explicit CFormViewRunParam(QWidget *parent = nullptr);
    ~CFormViewRunParam() override;

    // User-interface thread.
    void RebuildForDrive(CMachine *pMachine);
    // block: the lParam of WM_MACHINE_STATUS_WORDS, count << 16 | register.
    void RefreshValues(int nBlock);
    // 0 on line, 1 off line, 2 connecting.
    void ShowLinkState(int nState);
    void OnHelp();
    // 10000 + the group the focused line's code text names; 60000 for none.
    int GetHelpContext() const;

    CMachine *m_pMachine = nullptr;
    // Lines by slot, in listing order.
    CRowSlots m_hRows{256};
    // The line of each listed STATUS row, whatever the order of the records.
    std::map<int, HTREEITEM> m_RowLines;

protected:
    void OnRClickTree() override;

private:
    void OnInitialUpdate();
    void AddStatusRow(int row);
    bool OffersHelp() const;
};

extern CFormViewRunParam *g_pFormViewRunParam;

// The live alarm view, tab 0 of the bottom pane: for the drive active in the
// main frame its link state, its current fault (KQ6600: the alarms of its
// three fault words), the values of its fault record and the alarm table's
// descriptions of the fault. The main frame rebuilds it when the active
// drive changes and refreshes it on that drive's status-word, fault and
// link messages; which rows and texts lies in LiveAlarmRows.
#pragma once

#include "CMonitorFormView.h"
#include "LiveAlarmRows.h"

#include <cstdint>

class CMachine;

class CFormviewAlarm : public CMonitorFormView {
    Q_OBJECT
public:
    explicit CFormviewAlarm(QWidget *parent = nullptr);
    ~CFormviewAlarm() override;

    // User-interface thread, from the main frame's handlers.
    void RebuildForDrive(CMachine *pMachine);
    void RefreshFaultValues();
    void ShowLinkState(int nState);
    void OnHelp();
    // The help command is offered while a drive is shown.
    bool OnUpdateHelp() const { return m_pMachine != nullptr; }

    CMachine *m_pMachine = nullptr;
    int32_t m_LastFaultWords[3] = {-1, -1, -1};
    // Rows by slot; the KQ6600 detail rows take as many as the drive's alarms need.
    CRowSlots m_hRows{100};

protected:
    void OnRClickTree() override;

private:
    void OnInitialUpdate();
    // The shown drive while it exists (a deleted drive is forgotten).
    CMachine *ShownDrive();
    void AppendRow(int slot, const QString &label, const QString &unit = QString());
    void SetValue(int slot, const QString &text);
    void ClearRecordValues();
    void RefreshKq6600Rows(CMachine *pMachine, const int32_t words[3], bool changed);
    void RefreshRecordValues(CMachine *pMachine);

    tagAlarmLayout m_Layout;
};

extern CFormviewAlarm *g_pFormviewAlarm;

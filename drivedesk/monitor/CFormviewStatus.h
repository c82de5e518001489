// The status view of all drives, tab 2 of the bottom pane: one row per drive
// of the project (a KQ6600 drive in the fault state: one per active alarm)
// with its name, its link or run state and its current fault with the alarm
// table's descriptions. The main frame keeps it current from every drive's
// messages, the project's add and delete operations keep its records in
// step with the drive list; which texts and colours lies in StatusViewRows.
#pragma once

#include "CMonitorFormView.h"
#include "StatusViewRows.h"

#include <QString>

#include <list>
#include <unordered_map>
#include <vector>

class CMachine;

// The rows of one drive, by slot.
struct tagHtreeAlarmInfo {
    HTREEITEM hItem[STATUS_SLOTS] = {};
    QString strAlarmName[STATUS_SLOTS];
    QString strDesc1[STATUS_SLOTS];
    QString strDesc2[STATUS_SLOTS];
};

class CFormviewStatus : public CMonitorFormView {
    Q_OBJECT
public:
    explicit CFormviewStatus(QWidget *parent = nullptr);
    ~CFormviewStatus() override;

    // User-interface thread.
    void Rebuild(std::list<CMachine *> *pMachineList);
    void AddMachine(CMachine *pMachine);
    // State 1 off line, 2 connecting, anything else on line.
    void UpdateMachineRow(CMachine *pMachine, int nState);
    void UpdateRunState(CMachine *pMachine);
    void UpdateFaults(CMachine *pMachine);

    // The drive's record, or null for a drive the view does not list.
    const tagHtreeAlarmInfo *FindRecord(const CMachine *pMachine) const;

    std::list<CMachine *> *m_pMachineList = nullptr;
    // Record k belongs to drive k of the list.
    std::vector<tagHtreeAlarmInfo> m_RowInfos;

private:
    void OnInitialUpdate();
    tagHtreeAlarmInfo *RecordOf(const CMachine *pMachine);
    tagHtreeAlarmInfo &AppendRecord(CMachine *pMachine);
    void AppendRow(tagHtreeAlarmInfo &record, int slot, const QString &name, const tagAlarmTexts *alarm);
    // Slot 0 for the other models, every slot holding a row for KQ6600.
    std::vector<HTREEITEM> RowsOf(const tagHtreeAlarmInfo &record, bool kq6600) const;
    void SetCells(HTREEITEM item, const tagAlarmTexts &texts);
    void ShowOffLine(const std::vector<HTREEITEM> &rows, int nState);
    void ShowOnLine(CMachine *pMachine, tagHtreeAlarmInfo &record);
    // A KQ6600 drive lost: the power-unit view and the run-control panel's
    // lines forget it when they show it.
    static void ForgetKq6600Drive(CMachine *pMachine);

    // Drive to record index: a message of any of 256 drives finds its record at once.
    std::unordered_map<const CMachine *, size_t> m_RecordIndex;
    // What UpdateRunState last wrote into a drive's rows, so that the many
    // status replies repeating it change nothing; every other writer of the
    // rows forgets it.
    struct tagShownRunState {
        uint64_t nWords = 0;
        QString strLanguage;
    };
    std::unordered_map<const CMachine *, tagShownRunState> m_ShownRunState;
};

extern CFormviewStatus *g_pFormviewStatus;

// The state history, tab 3 of the bottom pane: the snapshots of the active
// drive's logged status words stored on one day, in pages of 1000 rows
// chosen in the page combo. While the last page of today is shown, new
// records keep the newest 1000 on screen.
#pragma once

#include "CHistoryDayView.h"
#include "HistoryRows.h"

#include <vector>

struct tagStatusItem;

class CFormViewHistoryStatus : public CHistoryDayView {
    Q_OBJECT
public:
    explicit CFormViewHistoryStatus(QWidget *parent = nullptr);
    ~CFormViewHistoryStatus() override;

    // No rows, "NULL" in the page combo, today in the date combos and the
    // columns of the view's drive.
    void BuildColumns();
    void RebuildForDrive(CMachine *pMachine);
    bool QueryDay() override;
    // The page chosen in the page combo.
    void ShowPage();
    // A new record was stored for the view's drive.
    void AppendNewStates();

    const int m_nPageSize = PAGE_SIZE;
    int m_nFirstRecord = 0;
    bool m_bLastPage = true;

private:
    // The logged rows of the drive's STATUS table, in table order.
    void FindLoggedRows(CMachine *pMachine);
    QStringList RowTexts(CMachine *pMachine, const tagHistoryRecord &record) const override;

    std::vector<const tagStatusItem *> m_Logged;
};

extern CFormViewHistoryStatus *g_pFormViewHistoryStatus;

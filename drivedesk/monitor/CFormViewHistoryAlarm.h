// The fault history, tab 4 of the bottom pane: the faults stored for the
// active drive on one day, each with its time, its fault text and the
// values of the drive's fault-record codes. The main frame rebuilds it for
// the active drive and calls AppendNewFaults when that drive stores a fault.
#pragma once

#include "CHistoryDayView.h"
#include "HistoryRows.h"

#include <vector>

class CFormViewHistoryAlarm : public CHistoryDayView {
    Q_OBJECT
public:
    explicit CFormViewHistoryAlarm(QWidget *parent = nullptr);
    ~CFormViewHistoryAlarm() override;

    void RebuildForDrive(CMachine *pMachine);
    // Today's records again, while today is shown: a fault that came and
    // went between two polls is shown too.
    void AppendNewFaults();
    bool QueryDay() override;

private:
    void InsertDriveColumns(CMachine *pMachine);
    QStringList RowTexts(CMachine *pMachine, const tagHistoryRecord &record) const override;

    std::vector<tagFaultCodeColumn> m_Codes;
};

extern CFormViewHistoryAlarm *g_pFormViewHistoryAlarm;

// The alarm-handling history, tab 5 of the bottom pane (KQ6600 drives):
// the records a drive stores while it handles an alarm, with the state's
// source and the alarms of its bit mask. It also keeps the run-control
// panel's alarm-state line (1218) and its red highlight up to date.
#pragma once

#include "CHistoryDayView.h"
#include "HistoryRows.h"

#include <vector>

class CFormviewAlarmHandle : public CHistoryDayView {
    Q_OBJECT
public:
    explicit CFormviewAlarmHandle(QWidget *parent = nullptr);
    ~CFormviewAlarmHandle() override;

    void RebuildForDrive(CMachine *pMachine);
    // An alarm-handling record was stored, or the handling state changed, on
    // some KQ6600 drive.
    void RefreshAlarmState();
    bool QueryDay() override;

private:
    QStringList RowTexts(CMachine *pMachine, const tagHistoryRecord &record) const override;
    // Line 1218 of the panel: an alarm is handled, or none.
    static void ShowAlarmLine(bool handling);
};

extern CFormviewAlarmHandle *g_pFormviewAlarmHandle;

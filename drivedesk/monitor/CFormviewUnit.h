// The power-unit view, tab 6 of the bottom pane, shown for the models KQ6600,
// KQ900 and KQ900RECTIFIER: for KQ6600 the power units of the three phases
// from the drive's unit data, laid out by its unit presence mask; for the
// KQ900 models six units whose values are codes of group 18, which the view
// has the drive read every second. Each refresh also keeps the run-control
// panel's unit-state line (1217) current for a KQ6600 panel drive. The
// texts lie in UnitViewRows.
#pragma once

#include "CMonitorFormView.h"
#include "UnitViewRows.h"

#include <cstdint>

class CMachine;

class CFormviewUnit : public CMonitorFormView {
    Q_OBJECT
public:
    explicit CFormviewUnit(QWidget *parent = nullptr);
    ~CFormviewUnit() override;

    // User-interface thread.
    void RebuildForDrive(CMachine *pMachine);
    // Works on the shown drive, whichever drive's message led here.
    void RefreshValues();
    // Deletes every row and forgets the row slots and the mask laid out, so
    // that the next refresh makes the rows anew (a KQ6600 drive the view
    // shows went off line).
    void ClearRows();

    CMachine *m_pMachine = nullptr;
    // The unit presence mask the KQ6600 table was last laid out for.
    uint16_t m_nLastUnitMask = 0;
    bool m_bKq900RowsMade = false;
    HTREEITEM m_hUnitRows[UNIT_PHASES][UNITS_PER_PHASE] = {};
    HTREEITEM m_hKq900Rows[KQ900_UNITS] = {};

private:
    void OnInitialUpdate();
    void InsertModelColumns(const QString &model);
    void ForgetRows();
    void RefreshKq6600(CMachine *pMachine);
    void RefreshKq900(CMachine *pMachine);
    static void UpdateUnitStateLine(CMachine *pMachine);
};

extern CFormviewUnit *g_pFormviewUnit;

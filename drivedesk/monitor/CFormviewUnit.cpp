/*
 * Shows the power-unit values of one drive in columns chosen by its model. KQ6600 rows follow a
 * mask of units and are remade when it changes, while the KQ900 family has a fixed set of rows
 * made once. RebuildForDrive sets the drive and columns, then RefreshValues creates and fills the
 * rows. The refresh also writes the unit-state line of the run-control panel, whose drive can
 * differ from the one shown here.
 */
#include "CFormviewUnit.h"

#include "CMachine.h"
#include "CViewControl.h"
#include "RunPanelLayout.h"

#include "DialogControls.h"
#include "LanguageText.h"

CFormviewUnit *g_pFormviewUnit = nullptr;

namespace {

// The KQ900 models' unit data.
constexpr int kUnitGroup = 18;
constexpr int kUnitReadPeriod = 1000;

bool IsKq6600(const CMachine *pMachine)
{
    return pMachine && pMachine->GetModelName() == QLatin1String("KQ6600");
}

// A drive the view may still use: one that has not been deleted.
CMachine *Alive(CMachine *pMachine)
{
    return pMachine && CMachine::IsAlive(pMachine) ? pMachine : nullptr;
}

} // namespace

CFormviewUnit::CFormviewUnit(QWidget *parent) : CMonitorFormView(parent)
{
    g_pFormviewUnit = this;
    OnInitialUpdate();
}

CFormviewUnit::~CFormviewUnit()
{
    if (g_pFormviewUnit == this)
        g_pFormviewUnit = nullptr;
}

void CFormviewUnit::OnInitialUpdate()
{
    CreateTree();
}

void CFormviewUnit::InsertModelColumns(const QString &model)
{
    DeleteAllColumns();
    int n = 0;
    for (const QString &key : UnitColumnKeys(model)) {
        m_Tree.InsertColumn(n, GetLangText(key), -1, n == 0 ? 2 : 0);
        ++n;
    }
}

void CFormviewUnit::ForgetRows()
{
    m_Tree.DeleteAllItems();
    // The handles die with the tree items. A zero tells RefreshKq6600 that a unit has no row; the
    // KQ900 rows depend on m_bKq900RowsMade instead, so callers must reset that flag before the
    // next KQ900 refresh.
    for (auto &phase : m_hUnitRows)
        for (HTREEITEM &item : phase)
            item = 0;
    for (HTREEITEM &item : m_hKq900Rows)
        item = 0;
}

void CFormviewUnit::ClearRows()
{
    ForgetRows();
    m_bKq900RowsMade = false;
    // With the mask at 0, the next refresh takes any unit present as a change and builds columns
    // and rows anew.
    m_nLastUnitMask = 0;
}

void CFormviewUnit::RebuildForDrive(CMachine *pMachine)
{
    if (pMachine == m_pMachine)
        return;
    m_pMachine = pMachine;
    ForgetRows();
    if (!pMachine)
        return;
    if (IsKq900Family(pMachine))
        pMachine->ReadGroup(kUnitGroup, kUnitReadPeriod);
    m_bKq900RowsMade = false;
    // A model without unit data stays the current drive but gets no rows.
    if (!IsUnitModel(pMachine))
        return;
    InsertModelColumns(pMachine->GetModelName());
    RefreshValues();
}

void CFormviewUnit::RefreshValues()
{
    if (m_pMachine && !CMachine::IsAlive(m_pMachine))
        RebuildForDrive(nullptr);
    CMachine *d = m_pMachine;
    if (!d)
        return;
    CMachine *p = Alive(g_pViewControl ? g_pViewControl->m_pMachine : nullptr);
    // The shown drive is not the panel's. The panel line then follows the panel's drive, and the
    // table is refreshed only for the KQ900 family; KQ6600 rows are refreshed only while both are
    // the same drive. With no live drive in the panel nothing is updated.
    if (d != p) {
        if (!p)
            return;
        if (IsKq6600(p))
            UpdateUnitStateLine(p);
        if (IsKq900Family(d))
            RefreshKq900(d);
        return;
    }
    if (IsKq6600(d)) {
        UpdateUnitStateLine(d);
        RefreshKq6600(d);
    } else if (IsKq900Family(d)) {
        RefreshKq900(d);
    }
}

void CFormviewUnit::UpdateUnitStateLine(CMachine *pMachine)
{
    QWidget *line = g_pViewControl ? GetDlgItem(g_pViewControl, IDC_VC_UNIT_STATE) : nullptr;
    const QString text = UnitStateLineText(pMachine->m_UnitData[0]);
    // Values arrive repeatedly, so an unchanged text is not set or repainted again.
    if (!line || GetWindowText(line) == text)
        return;
    SetWindowText(line, text);
    line->update();
}

void CFormviewUnit::RefreshKq6600(CMachine *pMachine)
{
    const uint16_t mask = Kq6600UnitMask(pMachine);
    bool create = false;
    if (mask != m_nLastUnitMask) {
        ForgetRows();
        InsertModelColumns(pMachine->GetModelName());
        m_nLastUnitMask = mask;
        create = true;
    }
    // Rows can be missing although the mask is unchanged: after an outage, or after a switch
    // between two drives that both have mask 0x0005. The comparison above sees no difference then,
    // but the empty table does.
    if (mask != 0 && m_Tree.GetRowCount() == 0)
        create = true;
    const int link = pMachine->m_nLinkState;
    if (link == 1 || link == 2) {
        ForgetRows();
        // Off line or connecting, the table stays empty: no row is created, and the zeroed handles
        // make the loop skip the values.
        create = false;
    }
    for (int phase = 0; phase < UNIT_PHASES; ++phase) {
        for (int u = 0; u < UNITS_PER_PHASE; ++u) {
            // Bit u stands for unit u in every phase: mask 0x0005 gives units 0 and 2 a row in
            // each.
            if (!(mask & (1u << u)))
                continue;
            if (create) {
                m_hUnitRows[phase][u] = m_Tree.InsertItem(QString());
                m_Tree.SetItemText(m_hUnitRows[phase][u], 0, Kq6600UnitLabel(phase, u));
            }
            const HTREEITEM item = m_hUnitRows[phase][u];
            if (!item)
                continue;
            // Column 0 holds the label, so the values start at 1.
            int column = 1;
            for (const QString &text : Kq6600UnitCells(pMachine, phase, u))
                m_Tree.SetItemText(item, column++, text);
        }
    }
}

void CFormviewUnit::RefreshKq900(CMachine *pMachine)
{
    // The loop below writes through these handles without testing them, so the flag may be true
    // only while the rows exist.
    if (!m_bKq900RowsMade) {
        for (int r = 0; r < KQ900_UNITS; ++r) {
            m_hKq900Rows[r] = m_Tree.InsertItem(QString());
            m_Tree.SetItemText(m_hKq900Rows[r], 0, Kq900UnitLabel(r));
        }
        m_bKq900RowsMade = true;
    }
    for (int r = 0; r < KQ900_UNITS; ++r) {
        int column = 1;
        for (const QString &text : Kq900UnitCells(pMachine, r))
            m_Tree.SetItemText(m_hKq900Rows[r], column++, text);
    }
}

/*
 * Keeps a record for each listed drive with its tree rows and alarm texts by slot, found through a
 * map from drive to record index. Rebuild lays out the whole table; after that UpdateMachineRow
 * writes link changes, UpdateRunState the frequent status replies, and UpdateFaults the faults
 * together with the number of KQ6600 rows. These three do nothing for a drive without a record or
 * before Rebuild has set the drive list. Whatever else writes a drive's cells drops its
 * m_ShownRunState entry, or the next status reply could be taken for a repeat and skipped.
 */
#include "CFormviewStatus.h"

#include "CFormviewUnit.h"
#include "CMachine.h"
#include "CProjectManage.h"
#include "CViewControl.h"

#include "LanguageText.h"

CFormviewStatus *g_pFormviewStatus = nullptr;

namespace {

enum { COL_NAME = 0, COL_STATE = 1, COL_FAULT = 2, COL_DESC1 = 3, COL_DESC2 = 4 };

} // namespace

CFormviewStatus::CFormviewStatus(QWidget *parent) : CMonitorFormView(parent)
{
    g_pFormviewStatus = this;
    OnInitialUpdate();
}

CFormviewStatus::~CFormviewStatus()
{
    if (g_pFormviewStatus == this)
        g_pFormviewStatus = nullptr;
}

void CFormviewStatus::OnInitialUpdate()
{
    CreateTree();
    InsertColumns({{"IDS_CDownloadDlg_str3", 140, 2},
                   {"IDS_CFormviewStatus_str1", 140, 2},
                   {"IDS_CFormviewAlarm_str2", 200, 2},
                   {"IDS_CFormviewAlarm_str3", -1, 0},
                   {"IDS_CFormviewAlarm_str4", -1, 0}});
}

// ---- records ------------------------------------------------------------------------

const tagHtreeAlarmInfo *CFormviewStatus::FindRecord(const CMachine *pMachine) const
{
    auto it = m_RecordIndex.find(pMachine);
    // The pointer leads into m_RowInfos, so it must not be kept across AppendRecord or Rebuild,
    // which can move or destroy the records.
    return it == m_RecordIndex.end() ? nullptr : &m_RowInfos[it->second];
}

tagHtreeAlarmInfo *CFormviewStatus::RecordOf(const CMachine *pMachine)
{
    if (!m_pMachineList || !pMachine)
        return nullptr;
    return const_cast<tagHtreeAlarmInfo *>(FindRecord(pMachine));
}

tagHtreeAlarmInfo &CFormviewStatus::AppendRecord(CMachine *pMachine)
{
    // The size before the append is the new record's index: with three records present, the drive
    // maps to 3. Duplicates are not checked here; AddMachine looks the drive up first and Rebuild
    // starts from an empty map.
    m_RecordIndex[pMachine] = m_RowInfos.size();
    return m_RowInfos.emplace_back();
}

void CFormviewStatus::AppendRow(tagHtreeAlarmInfo &record, int slot, const QString &name, const tagAlarmTexts *alarm)
{
    // Alarms beyond the last slot get no row, which keeps the index inside the record's arrays.
    if (slot < 0 || slot >= STATUS_SLOTS)
        return;
    const HTREEITEM item = m_Tree.InsertItem(QString());
    m_Tree.SetItemText(item, COL_NAME, name);
    record.hItem[slot] = item;
    if (!alarm)
        return;
    // The record keeps its own copy of the texts because an outage blanks the cells; ShowOnLine
    // restores a KQ6600 drive's rows from it.
    record.strAlarmName[slot] = alarm->strName;
    record.strDesc1[slot] = alarm->strDesc1;
    record.strDesc2[slot] = alarm->strDesc2;
    SetCells(item, *alarm);
}

std::vector<HTREEITEM> CFormviewStatus::RowsOf(const tagHtreeAlarmInfo &record, bool kq6600) const
{
    std::vector<HTREEITEM> rows;
    for (int slot = 0; slot < (kq6600 ? STATUS_SLOTS : 1); ++slot)
        if (record.hItem[slot])
            rows.push_back(record.hItem[slot]);
    return rows;
}

void CFormviewStatus::SetCells(HTREEITEM item, const tagAlarmTexts &texts)
{
    m_Tree.SetItemText(item, COL_FAULT, texts.strName);
    m_Tree.SetItemText(item, COL_DESC1, texts.strDesc1);
    m_Tree.SetItemText(item, COL_DESC2, texts.strDesc2);
}

// ---- the whole table ------------------------------------------------------------------

void CFormviewStatus::Rebuild(std::list<CMachine *> *pMachineList)
{
    // Set before the loop because UpdateMachineRow looks drives up through RecordOf, which finds
    // nothing without a list.
    m_pMachineList = pMachineList;
    m_RowInfos.clear();
    m_RecordIndex.clear();
    m_ShownRunState.clear();
    m_Tree.DeleteAllItems();
    if (!pMachineList)
        return;
    m_RowInfos.reserve(pMachineList->size());
    for (CMachine *d : *pMachineList) {
        tagHtreeAlarmInfo &record = AppendRecord(d);
        const QString name = CProjectManage::GetMachineName(d);
        const std::vector<tagAlarmTexts> alarms = IsKq6600Drive(d) ? Kq6600RowAlarms(d) : std::vector<tagAlarmTexts>();
        // Each drive needs at least one row, so one without alarms gets slot 0 with just its name.
        // A KQ6600 with three alarms gets slots 0 to 2, all with the same name.
        if (alarms.empty())
            AppendRow(record, 0, name, nullptr);
        for (size_t k = 0; k < alarms.size(); ++k)
            AppendRow(record, int(k), name, &alarms[k]);
        UpdateMachineRow(d, d->m_nLinkState);
    }
}

void CFormviewStatus::AddMachine(CMachine *pMachine)
{
    if (!pMachine || FindRecord(pMachine))
        return;
    // The entries are keyed by address. One left under this address could make UpdateRunState skip
    // the new, still empty row.
    m_ShownRunState.erase(pMachine);
    tagHtreeAlarmInfo &record = AppendRecord(pMachine);
    AppendRow(record, 0, CProjectManage::GetMachineName(pMachine), nullptr);
}

// ---- a drive's rows --------------------------------------------------------------------

void CFormviewStatus::UpdateMachineRow(CMachine *pMachine, int nState)
{
    // The cells are about to change, so the next status reply has to write them again even if its
    // words are the same.
    m_ShownRunState.erase(pMachine);
    tagHtreeAlarmInfo *record = RecordOf(pMachine);
    if (!record)
        return;
    const bool kq6600 = IsKq6600Drive(pMachine);
    if (nState == 1 || nState == 2) {
        ShowOffLine(RowsOf(*record, kq6600), nState);
        // The panel and the power-unit view hold values of their own for such a drive, which would
        // otherwise stay on screen after the link is gone.
        if (kq6600)
            ForgetKq6600Drive(pMachine);
        return;
    }
    ShowOnLine(pMachine, *record);
}

void CFormviewStatus::ShowOffLine(const std::vector<HTREEITEM> &rows, int nState)
{
    const QString text = LinkStateCellText(nState);
    for (HTREEITEM item : rows) {
        m_Tree.SetItemText(item, COL_STATE, text);
        m_Tree.SetItemText(item, COL_FAULT, QString());
        // Connecting keeps the descriptions of the fault last shown.
        if (nState == 1) {
            m_Tree.SetItemText(item, COL_DESC1, QString());
            m_Tree.SetItemText(item, COL_DESC2, QString());
        }
        m_Tree.SetCellBkColor(item, COL_STATE, STATUS_RED);
    }
}

void CFormviewStatus::ShowOnLine(CMachine *pMachine, tagHtreeAlarmInfo &record)
{
    const QString runState = pMachine->GetRunStateText();
    if (!IsKq6600Drive(pMachine)) {
        const HTREEITEM item = record.hItem[0];
        if (!item)
            return;
        m_Tree.SetItemText(item, COL_STATE, runState);
        const tagFaultCells cells = OnlineFaultCells(pMachine);
        // When nothing is to be written, the fault cells keep their present texts.
        if (cells.bWrite)
            SetCells(item, cells.texts);
        m_Tree.SetCellBkColor(item, COL_STATE, STATUS_WHITE);
        return;
    }
    if (!IsInFaultState(pMachine)) {
        if (const HTREEITEM item = record.hItem[0]) {
            m_Tree.SetItemText(item, COL_STATE, runState);
            SetCells(item, {});
        }
        return;
    }
    // Each alarm row gets the shared run state and its own stored texts, which brings back what
    // ShowOffLine had blanked.
    for (int slot = 0; slot < STATUS_SLOTS; ++slot) {
        const HTREEITEM item = record.hItem[slot];
        if (!item)
            continue;
        m_Tree.SetItemText(item, COL_STATE, runState);
        SetCells(item, {record.strAlarmName[slot], record.strDesc1[slot], record.strDesc2[slot]});
        m_Tree.SetCellBkColor(item, COL_STATE, STATUS_RED);
    }
}

void CFormviewStatus::ForgetKq6600Drive(CMachine *pMachine)
{
    if (g_pFormviewUnit && g_pFormviewUnit->m_pMachine == pMachine)
        g_pFormviewUnit->ClearRows();
    if (g_pViewControl && g_pViewControl->m_pMachine == pMachine)
        g_pViewControl->ResetKq6600StatusLines();
}

void CFormviewStatus::UpdateRunState(CMachine *pMachine)
{
    tagHtreeAlarmInfo *record = RecordOf(pMachine);
    if (!record)
        return;
    // Most status replies repeat what the rows show (the fault state is
    // the first status word too).
    const uint64_t words = RunStateWords(pMachine);
    auto shown = m_ShownRunState.find(pMachine);
    // The language file is compared as well as the words, since the texts depend on it: the same
    // words after a language change still rewrite the rows.
    if (shown != m_ShownRunState.end() && shown->second.nWords == words && shown->second.strLanguage == g_LanguageFilePath)
        return;
    const QString runState = pMachine->GetRunStateText();
    const bool fault = IsInFaultState(pMachine);
    for (HTREEITEM item : RowsOf(*record, IsKq6600Drive(pMachine))) {
        m_Tree.SetItemText(item, COL_STATE, runState);
        m_Tree.SetCellBkColor(item, COL_STATE, STATUS_WHITE);
        // While a fault stands, its cells belong to UpdateFaults and are left alone here.
        if (!fault)
            SetCells(item, {GetLangText(QStringLiteral("IDS_CMachine_str22")), QString(), QString()});
    }
    // Noted after the rows are written, so that an entry stands for what they really show.
    m_ShownRunState[pMachine] = {words, g_LanguageFilePath};
}

void CFormviewStatus::UpdateFaults(CMachine *pMachine)
{
    tagHtreeAlarmInfo *record = RecordOf(pMachine);
    if (!record || !IsInFaultState(pMachine))
        return;
    m_ShownRunState.erase(pMachine);
    if (!IsKq6600Drive(pMachine)) {
        const HTREEITEM item = record->hItem[0];
        const int code = pMachine->m_nFaultWord[0];
        // A negative code is not looked up; the row keeps its texts.
        if (!item || code < 0)
            return;
        SetCells(item, FaultCodeTexts(pMachine, code));
        return;
    }
    // The rows above slot 0 go in either case. Slot 0 is handled separately below, because a drive
    // whose alarms are gone must still keep one row.
    for (int slot = 1; slot < STATUS_SLOTS; ++slot) {
        if (record->hItem[slot])
            m_Tree.DeleteItem(record->hItem[slot]);
        record->hItem[slot] = 0;
    }
    const QString name = CProjectManage::GetMachineName(pMachine);
    const std::vector<tagAlarmTexts> alarms = Kq6600RowAlarms(pMachine);
    if (alarms.empty()) {
        // No alarm is current: the row must not bring back the last one.
        const HTREEITEM first = record->hItem[0];
        *record = tagHtreeAlarmInfo{};
        // The reset above also wiped the handle; without putting it back the row would stay in the
        // tree with nothing able to update or delete it.
        record->hItem[0] = first;
        SetCell(record->hItem[0], COL_NAME, name);
        if (record->hItem[0])
            SetCells(record->hItem[0], {});
    } else {
        // Deleted while the record still knows the handle, since the reset that follows loses it.
        if (record->hItem[0])
            m_Tree.DeleteItem(record->hItem[0]);
        *record = tagHtreeAlarmInfo{};
        for (size_t k = 0; k < alarms.size(); ++k)
            AppendRow(*record, int(k), name, &alarms[k]);
    }
    // New rows have no state text or colour yet. This call supplies both, and blanks the fault
    // cells again if the drive is off line.
    UpdateMachineRow(pMachine, pMachine->m_nLinkState);
}

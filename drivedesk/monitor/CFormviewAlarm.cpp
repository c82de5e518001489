/*
 * Lays out rows by slot for one drive and fills them from its fault words, fault record and alarm
 * table. RebuildForDrive creates the rows whose number the layout fixes; RefreshFaultValues fills
 * them and, on a KQ6600, also creates the detail rows, whose number depends on the current alarms.
 * ShowLinkState overwrites the values when the link is lost, and the next refresh brings them
 * back. Both get the drive through ShownDrive, so a deleted one empties the view.
 */
#include "CFormviewAlarm.h"

#include "CMachine.h"

#include "HelpFiles.h"
#include "LanguageText.h"
#include "Settings.h"
#include "SharedMessages.h"

#include <algorithm>

CFormviewAlarm *g_pFormviewAlarm = nullptr;

namespace {

constexpr int kHelpContext = 60002;

} // namespace

CFormviewAlarm::CFormviewAlarm(QWidget *parent) : CMonitorFormView(parent)
{
    g_pFormviewAlarm = this;
    OnInitialUpdate();
}

CFormviewAlarm::~CFormviewAlarm()
{
    if (g_pFormviewAlarm == this)
        g_pFormviewAlarm = nullptr;
}

void CFormviewAlarm::OnInitialUpdate()
{
    CreateTree();
    InsertColumns({{"IDS_CDownloadDlg_str3", 180, 2}, {"IDS_CDownloadDlg_str4", -1, 0}, {"IDS_CDownloadDlg_str6", -1, 0}});
}

CMachine *CFormviewAlarm::ShownDrive()
{
    // May empty the view and set m_pMachine to null, so callers have to work with the returned
    // pointer and test it.
    if (m_pMachine && !CMachine::IsAlive(m_pMachine))
        RebuildForDrive(nullptr);
    return m_pMachine;
}

void CFormviewAlarm::AppendRow(int slot, const QString &label, const QString &unit)
{
    const HTREEITEM item = m_Tree.InsertItem(QString());
    m_Tree.SetItemText(item, 0, label);
    if (!unit.isEmpty())
        m_Tree.SetItemText(item, 2, unit);
    m_hRows.Set(size_t(slot), item);
}

void CFormviewAlarm::SetValue(int slot, const QString &text)
{
    // A record value without a row has a negative slot in the layout. Dropping it here lets the
    // callers pass recordSlots entries unfiltered.
    if (slot >= 0)
        SetCell(m_hRows.At(size_t(slot)), 1, text);
}

void CFormviewAlarm::RebuildForDrive(CMachine *pMachine)
{
    // The main frame may name the same drive again; its rows and the remembered fault words then
    // stay as they are.
    if (pMachine == m_pMachine)
        return;
    m_pMachine = pMachine;
    m_Tree.DeleteAllItems();
    m_hRows.Clear();
    // The next refresh lays out the detail rows of the new drive's words.
    std::fill(std::begin(m_LastFaultWords), std::end(m_LastFaultWords), -1);
    m_Layout = AlarmLayoutOf(pMachine);
    if (!pMachine)
        return;
    AppendRow(0, GetLangText(QStringLiteral("IDS_CFormviewAlarm_str1")));
    if (!m_Layout.bFaultRows)
        return;
    // A KQ6600 gets slots 1 to 3, one for each fault word; the other models get slot 1 alone.
    for (int slot = 1; slot <= (m_Layout.bKq6600 ? 3 : 1); ++slot)
        AppendRow(slot, FaultRowLabel(m_Layout.bKq6600, slot));
    for (int i = 0; i < m_Layout.nRecordCount; ++i)
        if (m_Layout.recordSlots[size_t(i)] >= 0)
            AppendRow(m_Layout.recordSlots[size_t(i)], RecordCodeName(pMachine, i), RecordCodeUnit(pMachine, i));
    if (!m_Layout.bKq6600) {
        AppendRow(m_Layout.nClosingSlot, GetLangText(QStringLiteral("IDS_CFormviewAlarm_str3")));
        AppendRow(m_Layout.nClosingSlot + 1, GetLangText(QStringLiteral("IDS_CFormviewAlarm_str4")));
    }
}

void CFormviewAlarm::ClearRecordValues()
{
    for (int slot : m_Layout.recordSlots)
        SetValue(slot, QString());
}

void CFormviewAlarm::RefreshFaultValues()
{
    CMachine *d = ShownDrive();
    if (!d)
        return;
    int32_t raw[3];
    // One copy of the words serves both the comparison and the display, so the two cannot disagree
    // within a refresh.
    for (int k = 0; k < 3; ++k)
        raw[k] = d->m_nFaultWord[k];
    const bool changed = !std::equal(std::begin(raw), std::end(raw), std::begin(m_LastFaultWords));
    if (changed)
        std::copy(std::begin(raw), std::end(raw), std::begin(m_LastFaultWords));
    if (!m_Layout.bFaultRows)
        return;
    int32_t w[3];
    WorkingFaultWords(d, w);
    SetValue(0, d->GetLinkStateText());
    if (!m_Layout.bKq6600) {
        // The drive's own word: it holds the fault until the drive object clears it.
        SetValue(1, d->GetAlarmText(raw[0]));
    } else {
        // While the words are unknown the record values are emptied, and the alarm names and
        // detail rows keep what they last showed.
        if (!AreKq6600WordsKnown(w)) {
            ClearRecordValues();
            return;
        }
        RefreshKq6600Rows(d, w, changed);
    }
    // The record values are written before it is known whether a fault stands. The branches below
    // empty them again when there is none, so this call has to stay ahead of them: with w[0] at 0
    // the cells are filled and then cleared in the same refresh.
    RefreshRecordValues(d);
    if (!m_Layout.bKq6600) {
        if (w[0] > 0) {
            const tagAlarmTexts texts = FaultCodeDescriptions(d, w[0]);
            SetValue(m_Layout.nClosingSlot, texts.strDesc1);
            SetValue(m_Layout.nClosingSlot + 1, texts.strDesc2);
        } else {
            ClearRecordValues();
            SetValue(m_Layout.nClosingSlot, QString());
            SetValue(m_Layout.nClosingSlot + 1, QString());
        }
    } else if (!HasKq6600Alarm(w)) {
        ClearRecordValues();
    }
}

void CFormviewAlarm::RefreshKq6600Rows(CMachine *pMachine, const int32_t words[3], bool changed)
{
    const size_t first = size_t(m_Layout.nDetailSlot);
    // Other words can mean another number of alarms, so every row from the first detail slot on is
    // dropped and made anew. With that slot at 20 and a change from three detail rows to one,
    // slots 20 to 22 are emptied and 20 is filled again. The detail slots must therefore come last
    // in the layout, or other rows would be deleted with them.
    if (changed) {
        for (size_t slot = first; slot < m_hRows.Size(); ++slot) {
            if (HTREEITEM item = m_hRows.At(slot))
                m_Tree.DeleteItem(item);
            // The handle is dead once its item is deleted; SetValue would still use it if it
            // stayed in the slot.
            m_hRows.Set(slot, 0);
        }
    }
    const tagKq6600FaultTexts texts = Kq6600FaultTexts(AlarmTableOf(pMachine), words);
    size_t slot = first;
    for (const tagAlarmDetailRow &row : texts.details) {
        if (changed) {
            AppendRow(int(slot), row.strLabel);
        } else if (HTREEITEM item = m_hRows.At(slot)) {
            // With unchanged words the rows are kept and rewritten in place, the label included.
            m_Tree.SetItemText(item, 0, row.strLabel);
        }
        SetValue(int(slot), row.strText);
        ++slot;
    }
    for (int k = 0; k < 3; ++k)
        SetValue(1 + k, texts.strNames[k]);
}

void CFormviewAlarm::RefreshRecordValues(CMachine *pMachine)
{
    for (int i = 0; i < m_Layout.nRecordCount; ++i)
        SetValue(m_Layout.recordSlots[size_t(i)], RecordValueText(pMachine, i));
}

void CFormviewAlarm::ShowLinkState(int nState)
{
    CMachine *d = ShownDrive();
    if (!d)
        return;
    SetValue(0, d->GetLinkStateText());
    SetValue(1, LinkFaultRowText(nState));
    // Back on line, only the first two rows are written here; the other values wait for the next
    // RefreshFaultValues.
    if (nState == 0)
        return;
    for (int slot = 2; slot <= m_Layout.nLastValueSlot; ++slot)
        SetValue(slot, g_UnknownText);
}

void CFormviewAlarm::OnRClickTree()
{
    ShowHelpMenu(OnUpdateHelp(), [this] { OnHelp(); });
}

void CFormviewAlarm::OnHelp()
{
    if (m_pMachine)
        ShowHelpPage(this, GetProgramFolder(), CurrentLanguageIndex(), m_pMachine->GetModelName(), kHelpContext,
                     GetLangText(QStringLiteral("IDS_CMainFrame_str50")));
}

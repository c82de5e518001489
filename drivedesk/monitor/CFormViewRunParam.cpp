/*
 * Builds a tree with one line per listed STATUS row and rewrites its value cells whenever a block
 * of status words arrives. RebuildForDrive has to run first: it creates the lines and the map from
 * row to line through which RefreshValues finds its cells. Losing the link replaces the values
 * with the unknown text, which stays until a later block covers the row.
 */
#include "CFormViewRunParam.h"

#include "CMachine.h"
#include "ParamCode.h"
#include "RunParamRows.h"

#include "HelpFiles.h"
#include "LanguageText.h"
#include "Settings.h"
#include "SharedMessages.h"

CFormViewRunParam *g_pFormViewRunParam = nullptr;

namespace {

enum { COL_CODE = 0, COL_NAME = 1, COL_VALUE = 2 };

} // namespace

CFormViewRunParam::CFormViewRunParam(QWidget *parent) : CMonitorFormView(parent)
{
    g_pFormViewRunParam = this;
    OnInitialUpdate();
}

CFormViewRunParam::~CFormViewRunParam()
{
    // A view created later may have taken over the global pointer, and it must stay registered
    // when this one goes.
    if (g_pFormViewRunParam == this)
        g_pFormViewRunParam = nullptr;
}

void CFormViewRunParam::OnInitialUpdate()
{
    CreateTree();
    // A row's code text is the value's name and its name the unit, so the
    // wider column goes to the first.
    InsertColumns({{"IDS_CDownloadDlg_str3", 120, 0}, {"IDS_CFormViewMould_str2", 60, 0}, {"IDS_CFormViewMould_str1", 60, 2}});
}

void CFormViewRunParam::AddStatusRow(int row)
{
    if (!HasStatusRegister(m_pMachine, row))
        return;
    // The count before the insertion is the new line's slot, so a row without a register leaves no
    // gap: if rows 4, 7 and 9 are listed and 7 has none, 4 and 9 take slots 0 and 1. ShowLinkState
    // relies on this when it walks the slots up to the line count.
    const size_t n = m_Tree.GetCount();
    const HTREEITEM item = m_Tree.InsertItem(QString());
    m_hRows.Set(n, item);
    m_RowLines[row] = item;
    m_Tree.Expand(item, TVE_EXPAND);
    m_Tree.SetItemText(item, COL_CODE, StatusCodeText(m_pMachine, row));
    m_Tree.SetItemText(item, COL_NAME, StatusNameText(m_pMachine, row));
}

void CFormViewRunParam::RebuildForDrive(CMachine *pMachine)
{
    m_Tree.DeleteAllItems();
    m_hRows.Clear();
    m_RowLines.clear();
    m_pMachine = pMachine;
    if (!pMachine)
        return;
    for (int row : ListedStatusRows(RuntimeRowsOf(pMachine), StatusRowCount(pMachine)))
        AddStatusRow(row);
    ShowLinkState(pMachine->m_nLinkState);
}

void CFormViewRunParam::RefreshValues(int nBlock)
{
    // Asked before the pointer is used, because the drive may have been deleted since the rebuild.
    // The rebuild with null also resets m_pMachine, so the next test ends the refresh.
    if (m_pMachine && !CMachine::IsAlive(m_pMachine))
        RebuildForDrive(nullptr);
    if (!m_pMachine)
        return;
    for (int row : BlockRows(m_pMachine, nBlock)) {
        auto it = m_RowLines.find(row);
        // A block can cover rows that have no line here; those are passed over.
        if (it != m_RowLines.end())
            m_Tree.SetItemText(it->second, COL_VALUE, StatusValueText(m_pMachine, row));
    }
}

void CFormViewRunParam::ShowLinkState(int nState)
{
    if (!m_pMachine || nState == 0)
        return;
    for (size_t slot = 0; slot < m_Tree.GetCount(); ++slot)
        SetCell(m_hRows.At(slot), COL_VALUE, g_UnknownText);
}

bool CFormViewRunParam::OffersHelp() const
{
    return m_pMachine && m_pMachine->GetModelName().startsWith(QLatin1String("KQ"));
}

int CFormViewRunParam::GetHelpContext() const
{
    const HTREEITEM focus = m_Tree.GetFocusItem();
    return HelpContextOfCodeText(focus ? m_Tree.GetItemString(focus, COL_CODE) : QString());
}

void CFormViewRunParam::OnRClickTree()
{
    if (OffersHelp())
        ShowHelpMenu(true, [this] { OnHelp(); });
}

void CFormViewRunParam::OnHelp()
{
    if (OffersHelp())
        ShowHelpPage(this, GetProgramFolder(), CurrentLanguageIndex(), m_pMachine->GetModelName(), GetHelpContext(),
                     GetLangText(QStringLiteral("IDS_CMainFrame_str50")));
}

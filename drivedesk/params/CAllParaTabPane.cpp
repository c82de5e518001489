/*
 * Creates the parameter views once and afterwards switches them between drives instead of
 * rebuilding the tabs. RebuildForDrive hands the new drive to the tree and the group pages, then
 * UpdateGroupTabs decides which group tabs are visible. GetViewTab translates view numbers to
 * current tab positions for that step.
 */
#include "CAllParaTabPane.h"

#include "CFormViewMould.h"
#include "CFormviewModifyPara.h"
#include "CFormviewParaEdit.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "LanguageText.h"

CAllParaTabPane *g_pAllParaTabPane = nullptr;

CAllParaTabPane::CAllParaTabPane(QWidget *parent) : QTabWidget(parent)
{
    g_pAllParaTabPane = this;
    addTab(new CFormviewParaEdit(), GetLangText(QStringLiteral("IDS_CAllParaTabPane_str1")));
    addTab(new CFormviewModifyPara(), GetLangText(QStringLiteral("IDS_CAllParaTabPane_str2")));
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        auto *page = new CFormViewMould();
        page->m_nGroup = g;
        addTab(page, QString::asprintf("P%.2d", g));
        m_pPages[g] = page;
        // The two fixed tabs come first, so group g sits at index 2 + g here. It stays hidden
        // until UpdateGroupTabs finds codes for it.
        setTabVisible(GROUP_TAB_FIRST + g, false);
    }
}

CAllParaTabPane::~CAllParaTabPane()
{
    // Another pane may have taken over the global since; its pointer must then stay.
    if (g_pAllParaTabPane == this)
        g_pAllParaTabPane = nullptr;
}

void CAllParaTabPane::RebuildForDrive(CMachine *pMachine)
{
    // The same drive again does nothing, so a change in what is hidden needs a direct call to
    // UpdateGroupTabs.
    if (pMachine == m_pMachine)
        return;
    m_pMachine = pMachine;
    if (!pMachine)
        return;
    if (g_pFormviewParaEdit)
        g_pFormviewParaEdit->BuildTree(pMachine);
    // A page of a group the model lacks keeps no drive: the one it had may
    // be deleted later.
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        CFormViewMould *page = m_pPages[g];
        if (!page)
            continue;
        const bool has = CodeCount(pMachine, g) > 0;
        // A page that had no drive and gets none needs no rebuild; one that loses its group is
        // rebuilt once with a null drive.
        if (!has && !page->m_pMachine)
            continue;
        page->m_pMachine = has ? pMachine : nullptr;
        page->BuildPage();
    }
    UpdateGroupTabs();
}

int CAllParaTabPane::GetViewTab(int n) const
{
    if (n == 0)
        return g_pFormviewParaEdit ? indexOf(g_pFormviewParaEdit) : -1;
    if (n == 1)
        return g_pFormviewModifyPara ? indexOf(g_pFormviewModifyPara) : -1;
    if (n < GROUP_TAB_FIRST)
        return -1;
    int seen = 0;
    for (CFormViewMould *page : m_pPages) {
        if (!page)
            continue;
        // indexOf asks for the tab's present position, so the answer does not depend on the order
        // in which tabs were added.
        if (seen++ == n - GROUP_TAB_FIRST)
            return indexOf(page);
    }
    return -1;
}

void CAllParaTabPane::UpdateGroupTabs()
{
    if (g_pFormviewParaEdit)
        g_pFormviewParaEdit->RebuildAll();
    // Fetched once per update; its tab stays hidden even when the model has codes in that group.
    const int hidden = HiddenGroupOf(m_pMachine);
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        const int tab = GetViewTab(g + GROUP_TAB_FIRST);
        if (tab < 0)
            continue;
        const bool shown = m_pMachine && CodeCount(m_pMachine, g) > 0 && g != hidden;
        setTabVisible(tab, shown);
        if (shown)
            m_pPages[g]->RefreshTexts();
    }
}

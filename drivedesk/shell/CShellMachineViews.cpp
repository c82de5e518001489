/*
 * Passes requests of the drive objects on to the user interface. An edited value goes to a group
 * page or, without one, straight to StoreCheckedValueEdit; a message becomes a box over the main
 * frame.
 */
#include "CShellMachineViews.h"

#include "CMainFrame.h"
#include "HubProject.h"

#include "CAllParaTabPane.h"
#include "CFormViewMould.h"
#include "ConfigTables.h"
#include "RecordParamChange.h"

#include "MessageBox.h"

void CShellMachineViews::StoreEditedValue(CMachine *pMachine, const QString &value, const QString &oldValue,
                                          int group, int index)
{
    // A drive that left the project meanwhile gets nothing.
    CMainFrame *frame = CMainFrame::GetMainFrame();
    CHubProject *project = frame ? frame->GetHubProject() : nullptr;
    if (!project || !project->HasMachine(pMachine))
        return;
    // The group is range-checked before it indexes the pages. No pane, a group out of range or an
    // empty page slot leaves null, and the value is then stored without a page.
    CFormViewMould *page = g_pAllParaTabPane && group >= 0 && group < FUNCODE_GROUP_COUNT
                               ? g_pAllParaTabPane->m_pPages[group]
                               : nullptr;
    if (page)
        page->StoreEditedValue(pMachine, oldValue, value, index, group);
    else
        StoreCheckedValueEdit(pMachine, group, index, value, oldValue);
}

void CShellMachineViews::ShowMessage(CMachine *, const QString &text)
{
    AfxMessageBox(text, MB_OK, CMainFrame::GetMainFrame());
}

CShellMachineViews &ShellMachineViews()
{
    static CShellMachineViews views;
    return views;
}

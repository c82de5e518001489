/*
 * Runs the parameter file dialogs for the caller and brings the parameter views to the front for a
 * drive. The dialogs are local and modal, so their answers are read before they go away.
 * ShowParameterViews works from the outside in: window, tab, active drive, then the tree.
 */
#include "CShellParamFileViews.h"

#include "CAllParaTabPane.h"
#include "CChildFrame.h"
#include "CDlgFileType.h"
#include "CDlgUpDownResult.h"
#include "CDownloadDlg.h"
#include "CFormviewParaEdit.h"
#include "CMainFrame.h"
#include "ParamReport.h"
#include "ProjectTree.h"

#include "CMachine.h"

#include "DialogControls.h"

#include <QMdiArea>

int CShellParamFileViews::ChooseFileType()
{
    CDlgFileType dlg(nullptr);
    dlg.DoModal();
    return dlg.m_nChoice;
}

bool CShellParamFileViews::ChooseDownload(QWidget *parent, CMachine *pMachine, CValueInfoList *pRecords)
{
    CDownloadDlg dlg(parent);
    dlg.m_pMachine = pMachine;
    dlg.m_pRecords = pRecords;
    return dlg.DoModal() == IDOK;
}

void CShellParamFileViews::ShowTransferFailures(QWidget *parent, CMachine *pMachine,
                                                const std::vector<tagDownResult> &leftOut)
{
    CDlgUpDownResult::ShowFailures(parent, pMachine, leftOut);
}

QByteArray CShellParamFileViews::ReportBytes(const CMachine *pMachine)
{
    return ParamReportBytes(pMachine);
}

void CShellParamFileViews::ShowParameterViews(CMachine *pMachine)
{
    CMainFrame *frame = CMainFrame::GetMainFrame();
    if (!frame)
        return;
    // A negative tab number means there is no such tab to show, and a tab already in front is left
    // alone.
    const auto showTreeTab = [] {
        if (!g_pAllParaTabPane)
            return;
        const int tab = g_pAllParaTabPane->GetViewTab(0);
        if (tab >= 0 && g_pAllParaTabPane->currentIndex() != tab)
            g_pAllParaTabPane->setCurrentIndex(tab);
    };
    QMdiArea *area = frame->GetMdiArea();
    if (area && frame->m_pParaFrame && area->activeSubWindow() != frame->m_pParaFrame) {
        area->setActiveSubWindow(frame->m_pParaFrame);
        showTreeTab();
    }
    if (!g_pFormviewParaEdit)
        return;
    SelectProjectTreeParaNode();
    showTreeTab();
    frame->SetActiveMachine(pMachine);
    // The pointer is tested again because the calls above run other view code in between. The
    // nodes are expanded after BuildTree, since they must exist first.
    if (g_pFormviewParaEdit) {
        g_pFormviewParaEdit->BuildTree(pMachine, true);
        g_pFormviewParaEdit->OnExpandAll();
    }
}

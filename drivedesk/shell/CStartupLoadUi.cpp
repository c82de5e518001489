/*
 * Shows the load errors, splash and failure list as dialogs; loading continues after failures only
 * if the user closes the list with OK.
 */
#include "CStartupLoadUi.h"

#include "CDlgInitLoad.h"
#include "CDlgLoadResult.h"
#include "DialogControls.h"
#include "MessageBox.h"

void CStartupLoadUi::ShowModelListError(const QString &text)
{
    AfxMessageBox(text, MB_OK);
}

CLoadSplash *CStartupLoadUi::CreateSplash()
{
    return new CDlgInitLoad(m_strAppPath);
}

bool CStartupLoadUi::AskContinue(const std::vector<tagLoadResult> &failed)
{
    CDlgLoadResult dlg;
    dlg.m_Results = failed;
    return dlg.DoModal() == IDOK;
}

// The two guards of the frame: the hidden parameter mode behind the access
// code (F3 on, F4 off) and the login asked before the guarded commands.
#include "CMainFrame.h"

#include "CDlgLoading.h"
#include "CDlgPass.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "MessageBox.h"
#include "SharedMessages.h"

namespace {

// 1 while the access-code prompt is open, so F3 in the prompt opens no second one.
bool g_bAccessCodePrompt = false;

} // namespace

void CMainFrame::OnEnterAccessCode()
{
    if (g_bAccessCodePrompt)
        return;
    g_bAccessCodePrompt = true;
    CDlgPass dlg(this);
    if (dlg.DoModal() == IDOK) {
        if (CheckAccessCode(dlg.GetPassword()))
            SetHiddenParamMode(true);
        else
            AfxMessageBox(GetLangText(QStringLiteral("IDS_CMainFrame_str15")), MB_OK, this);
    }
    g_bAccessCodePrompt = false;
}

void CMainFrame::OnLeaveHiddenMode()
{
    SetHiddenParamMode(false);
}

bool CMainFrame::PassLoginGate()
{
    if (g_bLoggedIn)
        return true;
    if (AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgLoading_str3")), MB_OKCANCEL, this) != IDOK)
        return false;
    CDlgLoading dlg(this);
    return dlg.DoModal() == IDOK;
}

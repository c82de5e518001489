// The frame's commands on the project and its drives, settings, help, the
// layout, the language and the end of the program.
#include "CMainFrame.h"

#include "CChildFrame.h"
#include "CDlgLoadPass.h"
#include "CDlgSet.h"
#include "CMachine.h"
#include "CProjectManage.h"
#include "DialogControls.h"
#include "CVelkStudioApp.h"
#include "CommonDialogs.h"
#include "HelpFiles.h"
#include "HubProject.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "PrivateProfile.h"
#include "ProjectTree.h"
#include "Settings.h"
#include "SettingWriteFailure.h"
#include "ShellProject.h"
#include "TerminateSignals.h"
#include "TextFormat.h"
#include "monitor.h"
#include "params.h"
#include "scope.h"


#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

namespace {

// The key must be plain Latin-1. The text is fetched anew at each call, so nothing here holds on
// to a translated string.
QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// Opens a help file with the desktop's viewer; where there is none, the
// user learns which file to open instead.
void ShowHelpFile(QWidget *parent, const QString &appPath, const QString &path)
{
    // The fourth argument selects the other overload, so this is not a recursion; the text passed
    // is the message for a desktop without a viewer.
    ShowHelpFile(parent, appPath, path, Text("IDS_CMainFrame_str50"));
}

} // namespace

// A frame without a project counts as having none open, so callers need no null test of their own.
bool CMainFrame::IsProjectOpen() const
{
    return m_pProject && m_pProject->IsOpen();
}

// Asks nothing: callers that need the user's consent get it before calling. The order matters.
// Windows and views let go of their drives first and the project closes after that, so the views
// handled here hold no drive of a project that is already closed. Each view is tested for null
// because it may not have been made yet.
void CMainFrame::CloseOpenProject()
{
    // The drive windows, and with them their views.
    if (m_pMdiArea) {
        // subWindowList returns a copy, so taking windows out of the area does not disturb the
        // loop. removeSubWindow only detaches the window and leaves it without a parent, hence the
        // explicit delete. Deleting instead of closing also means that no close event can turn the
        // request down.
        for (QMdiSubWindow *child : m_pMdiArea->subWindowList()) {
            m_pMdiArea->removeSubWindow(child);
            delete child;
        }
    }
    // The power units may still show a drive that was active before the
    // last one: whatever the model, they forget the project's drives.
    if (g_pFormviewUnit)
        g_pFormviewUnit->RebuildForDrive(nullptr);
    // It may show a KQ6600 drive that was active before the last one.
    if (g_pFormviewAlarmHandle)
        g_pFormviewAlarmHandle->RebuildForDrive(nullptr);
    m_pActiveMachine = nullptr;
    m_pParaFrame = nullptr;
    m_pControlFrame = nullptr;
    m_pOsciFrame = nullptr;
    m_pParaDoc = nullptr;
    // These globals point at views that went with the drive windows above. Other code, such as
    // OnHelp and ShowLoadedProject, tests them for null before use, so a stale pointer here would
    // pass that test and be followed.
    g_pAllParaTabPane = nullptr;
    g_pViewControl = nullptr;
    g_pFormviewOsciListBar = nullptr;
    g_pFormViewFrameOsci = nullptr;

    ClearProjectTree();
    if (g_pFormViewHistoryStatus) {
        g_pFormViewHistoryStatus->m_pMachine = nullptr;
        g_pFormViewHistoryStatus->BuildColumns();
    }
    if (g_pFormViewRunParam)
        g_pFormViewRunParam->RebuildForDrive(nullptr);
    if (g_pFormViewSelectPara)
        g_pFormViewSelectPara->RebuildForDrive(nullptr);
    if (g_pFormviewAlarm)
        g_pFormviewAlarm->RebuildForDrive(nullptr);
    if (g_pFormViewHistoryAlarm)
        g_pFormViewHistoryAlarm->RebuildForDrive(nullptr);
    if (g_pFormviewStatus)
        g_pFormviewStatus->Rebuild(nullptr);
    RebuildProjectTree(nullptr);
    if (m_pHubProject) {
        // The hub gives up its active drive before the project that owns it closes.
        m_pHubProject->SetActiveMachine(nullptr);
        m_pHubProject->CloseProject();
    }
    // Comes last, because the commands' states are worked out from the project and panes as they
    // are now.
    UpdateCommandUI();
}

void CMainFrame::OnCloseProject()
{
    if (AfxMessageBox(Text("IDS_CChildFrame_str1"), MB_YESNO, this) != IDYES)
        return;
    CloseOpenProject();
    // While this is null, OnFindFunCode and OnCompareDefault return at once.
    g_pFormviewParaEdit = nullptr;
    if (g_pFormviewUnit) {
        g_pFormviewUnit->m_nLastUnitMask = 0;
        g_pFormviewUnit->m_bKq900RowsMade = false;
    }
}

void CMainFrame::OnConnectAll()
{
    if (!m_pHubProject)
        return;
    for (int i = 0; i < m_pHubProject->GetMachineCount(); ++i) {
        CMachine *pMachine = m_pHubProject->GetMachineAt(i);
        if (!pMachine)
            continue;
        // Nothing here looks at the outcome, so the loop goes on to the next drive whether or not
        // this one could be connected.
        CProjectManage::Connect(pMachine, CProjectManage::GetMachineRecord(pMachine));
    }
}

void CMainFrame::OnDisconnectAll()
{
    if (!m_pHubProject)
        return;
    for (int i = 0; i < m_pHubProject->GetMachineCount(); ++i)
        if (CMachine *pMachine = m_pHubProject->GetMachineAt(i))
            pMachine->Disconnect();
}

void CMainFrame::OnSetLoginPassword()
{
    if (!PassLoginGate())
        return;
    CDlgLoadPass dlg(this);
    dlg.DoModal();
}

// Picks the help by keyboard focus: the first view in the chain that holds the focus shows its own
// help, and with the focus elsewhere the active drive's model decides the page. All six views must
// exist, so after CloseOpenProject, which clears g_pAllParaTabPane, the command does nothing until
// that pane is made again.
void CMainFrame::OnHelp()
{
    if (!g_pAllParaTabPane || !g_pFormviewModifyPara || !g_pFormviewParaEdit || !g_pFormViewRunParam ||
        !g_pFormviewAlarm || !g_pFormViewSelectPara)
        return;
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, so a view that has the focus directly needs the
    // equality test. The focus is null when no widget of the program has it; then no view matches
    // and the active drive's page is used.
    const auto within = [focus](QWidget *view) { return focus && view && (focus == view || view->isAncestorOf(focus)); };
    if (g_pAllParaTabPane->m_pActivePage && within(g_pAllParaTabPane->m_pActivePage))
        g_pAllParaTabPane->m_pActivePage->OnHelp();
    else if (within(g_pFormviewModifyPara))
        g_pFormviewModifyPara->OnHelp();
    else if (within(g_pFormviewParaEdit))
        g_pFormviewParaEdit->OnHelp();
    else if (within(g_pFormViewRunParam))
        g_pFormViewRunParam->OnHelp();
    else if (within(g_pFormviewAlarm))
        g_pFormviewAlarm->OnHelp();
    else if (within(g_pFormViewSelectPara))
        g_pFormViewSelectPara->OnHelp();
    else if (m_pActiveMachine) {
        const QString appPath = theApp.GetAppPath();
        const QString language = CurrentLanguageIndex();
        const QString page = GetHelpPagePath(appPath, language, m_pActiveMachine->GetModelName(), 10000);
        // A model without a page is passed over silently, unlike a missing manual in OnUserManual.
        if (!page.isEmpty())
            ShowHelpFile(this, appPath, page);
    }
}

void CMainFrame::OnUserManual()
{
    const QString appPath = theApp.GetAppPath();
    const QString language = CurrentLanguageIndex();
    // The manual's name comes from the language texts, so it can differ from language to language.
    const QString name = GetLangText(QStringLiteral("IDS_CDlghelp"));
    const QString path = GetUserManualPath(appPath, language, name);
    if (path.isEmpty()) {
        AfxMessageBox(FormatText(Text("IDS_CMainFrame_str51"),
                                 QDir::toNativeSeparators(UserManualLocation(appPath, language, name))),
                      MB_OK, this);
        return;
    }
    ShowHelpFile(this, appPath, path);
}

void CMainFrame::OnResetLayout()
{
    // The running oscilloscope is checked before the question, so the user is not asked to confirm
    // something that is then refused.
    if (g_bOsciRunning) {
        AfxMessageBox(Text("IDS_CMainFrame_str37"), MB_OK, this);
        return;
    }
    if (AfxMessageBox(Text("IDS_CMainFrame_str34"), MB_YESNO, this) != IDYES)
        return;
    // Set before close(), so that it is in place for whatever runs while the window closes.
    theApp.m_bResetLayout = true;
    // Closing the project first keeps ConfirmClose from asking a second time, as it asks only
    // while a project is open.
    CloseOpenProject();
    close();
}

void CMainFrame::OnLanguage(int commandId)
{
    tagLanguage *chosen = nullptr;
    for (tagLanguage *language : theApp.m_LanguageList.GetLanguageList())
        if (language->nMenuID == commandId)
            chosen = language;
    // An unknown command and the language already in use both end here without a message. With no
    // current language, any listed one is accepted.
    if (!chosen || (g_pCurLanguage && chosen->INDEX == g_pCurLanguage->INDEX))
        return;
    if (g_bOsciRunning) {
        AfxMessageBox(Text("IDS_CMainFrame_str37"), MB_OK, this);
        return;
    }
    if (AfxMessageBox(Text("IDS_CMainFrame_str33"), MB_YESNO, this) != IDYES)
        return;
    // Stored as "Language" in section "Setting"; it takes effect at the next start.
    bool written = false;
    theApp.m_LanguageList.SelectLanguage(chosen->INDEX, &written);
    if (!written)
        ReportSettingWriteFailure(this);
    CloseOpenProject();
    close();
}

// The question comes before the oscilloscope is touched, so answering No leaves a running
// recording alone. A shutdown signal skips only the question; the oscilloscope is still stopped.
bool CMainFrame::ConfirmClose()
{
    // A shutdown signal closes without asking: nobody may be there to answer.
    if (IsProjectOpen() && !IsTerminateRequested() &&
        MessageBox(this, Text("IDS_CMainFrame_str18"), Text("IDS_CMainFrame_str19"), MB_YESNO) != IDYES)
        return false;
    if (g_pFormviewOsciView) {
        g_pFormviewOsciView->CloseOscilloscope();
        // Asked again after CloseOscilloscope, so the stop is sent only if it is still running.
        if (g_pFormviewOsciView->IsRunning())
            CFormviewOsciView::StopOscilloscope(g_pFormviewOsciView);
    }
    return true;
}

namespace {

const QString kProjectFilter = QStringLiteral("Velk File (*.vkx)");

// The project file the user picks; empty when cancelled.
QString ChooseProjectFile(QWidget *parent, bool save)
{
    QFileDialog dlg(parent);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Where the new-project dialog puts projects, never the program's folder.
    dlg.setDirectory(NearestExistingFolder(GetProjectsFolder()));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the user type a name that does not exist yet, while ExistingFile accepts only a
    // file that is there.
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilter(kProjectFilter);
    // Added when the typed name has no suffix: "Pump" becomes "Pump.vkx".
    dlg.setDefaultSuffix(QStringLiteral("vkx"));
    if (save)
        dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

bool SameFile(const QString &a, const QString &b)
{
    // An empty path names no file, so two empty paths are not the same file either.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    // Canonical paths resolve links and "..", but are empty for a file that does not exist. If
    // either is empty, the cleaned absolute paths are compared instead: "/p/x/../a.vkx" and
    // "/p/a.vkx" both give "/p/a.vkx".
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

} // namespace

void CMainFrame::ShowLoadedProject()
{
    // A project may have no drives. Then null is stored as the active drive, so none from an
    // earlier project stays, and SetActiveMachine is skipped.
    CMachine *first = g_ProjectManage.GetMachineCount() > 0 ? g_ProjectManage.GetMachineAt(0) : nullptr;
    g_ProjectManage.m_pActiveMachine = first;
    RebuildProjectTree(m_pProject);
    if (first)
        SetActiveMachine(first);
    if (g_pFormviewStatus)
        g_pFormviewStatus->Rebuild(&g_ProjectManage.m_MachineList);
    CViewControl::RebuildDriveList();
    if (g_pFormViewSelectPara)
        CFormViewSelectPara::UpdateRows(g_pFormViewSelectPara);
    RebuildProjectTreeGroups();
    if (g_pAllParaTabPane)
        g_pAllParaTabPane->UpdateGroupTabs();
    UpdateCommandUI();
}

// The open project stays untouched until a different file is chosen and the user agrees to close
// it; cancelling at any earlier step changes nothing. Once it is closed there is no way back: if
// the new file fails to open, no project is open afterwards.
void CMainFrame::OnOpenProject()
{
    if (!PassLoginGate())
        return;
    const QString path = m_ChooseProjectFile ? m_ChooseProjectFile(false) : ChooseProjectFile(this, false);
    if (path.isEmpty())
        return;
    if (SameFile(path, g_ProjectManage.GetProjectPath())) {
        AfxMessageBox(Text("IDS_CMainFrame_str13"), MB_OK, this);
        return;
    }
    if (IsProjectOpen()) {
        if (AfxMessageBox(Text("IDS_CMainFrame_str14"), MB_YESNO, this) != IDYES)
            return;
        CloseOpenProject();
    }
    if (!g_ProjectManage.OpenProject(path)) {
        // The file, what stopped it and the system's reason, if it gave one.
        const QString message = g_ProjectManage.WithFileError(
            FormatText(Text("IDS_CMainFrame_str42"), QDir::toNativeSeparators(path), g_ProjectManage.GetFailureReason()));
        // The drives made so far stop before the message waits for the user.
        g_ProjectManage.CloseProject();
        RebuildProjectTree(nullptr);
        UpdateCommandUI();
        AfxMessageBox(message, MB_OK, this);
        return;
    }
    ShowLoadedProject();
    if (const QString dropped = g_ProjectManage.GetDroppedReport(); !dropped.isEmpty())
        AfxMessageBox(dropped, MB_OK, this);
}

void CMainFrame::OnSaveProjectAs()
{
    const QString path = m_ChooseProjectFile ? m_ChooseProjectFile(true) : ChooseProjectFile(this, true);
    if (path.isEmpty())
        return;
    // The store refuses the open project's own folder and anything inside it.
    const QFileInfo file(path);
    // completeBaseName cuts only the last suffix, so "Line.2.vkx" is saved under the name
    // "Line.2", not "Line".
    if (g_ProjectManage.SaveProjectAs(path, file.completeBaseName()))
        AfxMessageBox(Text("IDS_CMainFrame_str16"), MB_OK, this);
    else
        AfxMessageBox(g_ProjectManage.WithFileError(Text("IDS_CMainFrame_str17")), MB_OK, this);
}

void CMainFrame::OnSoftwareSettings()
{
    if (!PassLoginGate())
        return;
    CDlgSet dlg(this);
    // The dialog gets the address of the project's own drive list, not a copy.
    dlg.m_pMachineList = &g_ProjectManage.m_MachineList;
    dlg.DoModal();
    // Depends on the flag alone, not on how the dialog was left. Only the active drive's reads are
    // restarted. The interval is multiplied by 1000, so 5 is passed on as 5000; at 0 or below,
    // StartCyclicReadAll is not called.
    if (dlg.m_bFunCodeTimeChanged && m_pActiveMachine) {
        m_pActiveMachine->StartCyclicReads();
        if (g_FunCodeTime > 0)
            m_pActiveMachine->StartCyclicReadAll(g_FunCodeTime * 1000);
    }
}

// Both dialogs work on the parameter edit view: without it they do nothing.
void CMainFrame::OnFindFunCode()
{
    if (!g_pFormviewParaEdit)
        return;
    // There is at most one find dialog: while it exists, the command only shows it again and
    // brings it to the front.
    if (!m_pFindDlg) {
        // Modeless and without a parent, so it stays usable beside the frame.
        auto *dlg = new CDlgFindCode(QString());
        m_pFindDlg = dlg;
        m_bFindDlgCreated = true;
        // Cancel destroys it; the next command makes a new one.
        connect(dlg, &QObject::destroyed, this, [this] {
            // Without this the next command would use a deleted dialog. With the frame as the
            // connection's context, the handler is not called once the frame itself is gone.
            m_pFindDlg = nullptr;
            m_bFindDlgCreated = false;
        });
        dlg->m_ActivateParamFrame = [this] {
            // True is returned only when the parameter window really had to be brought forward;
            // false means there is none or it was active already.
            if (!m_pParaFrame || !m_pMdiArea || m_pMdiArea->activeSubWindow() == m_pParaFrame)
                return false;
            m_pMdiArea->setActiveSubWindow(m_pParaFrame);
            return true;
        };
        dlg->m_SelectParamNode = [] { SelectProjectTreeParaNode(); };
        m_pFindDlg->show();
        if (QScreen *screen = m_pFindDlg->screen()) {
            // Done after show(), when the frame's size with its title bar can be known. On a free
            // area of 1920 by 1040 at the origin, a 400 by 300 dialog goes to (760, 370). Only a
            // new dialog is centred; one shown again stays where the user left it.
            QRect r = m_pFindDlg->frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            m_pFindDlg->move(r.topLeft());
        }
    } else {
        m_pFindDlg->show();
    }
    // Having no parent, the dialog can lie behind the frame, so showing it is not enough.
    m_pFindDlg->raise();
    m_pFindDlg->activateWindow();
}

void CMainFrame::OnCompareDefault()
{
    if (!g_pFormviewParaEdit)
        return;
    CDlgCompareCode dlg(this);
    dlg.DoModal();
}

// The frame's handlers of what the drives, the link callbacks and the views
// post, the status-bar texts of communication events, and the active drive
// with its three drive windows.
#include "CMainFrame.h"

#include "BottomTabs.h"
#include "CChildFrame.h"
#include "CDlgProgress.h"
#include "CDlgTypeError.h"
#include "CFormViewPaneBack.h"
#include "CMachine.h"
#include "CPaneRunParam.h"
#include "CProjectManage.h"
#include "CVelkStudioApp.h"
#include "CVelkStudioDoc.h"
#include "DialogControls.h"
#include "HubProject.h"
#include "LanguageText.h"
#include "ProjectTree.h"
#include "Settings.h"
#include "SharedMessages.h"
#include "TextFormat.h"
#include "monitor.h"
#include "params.h"
#include "scope.h"


#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstring>

namespace {

// The pointer comes out of the message unchecked. A drive may be gone by the time its message is
// handled, so a handler asks HasMachine() before it follows the result.
CMachine *Drive(WPARAM wParam)
{
    return reinterpret_cast<CMachine *>(wParam);
}

bool IsModel(const CMachine *pMachine, const char *model)
{
    return pMachine->GetModelName() == QLatin1String(model);
}

// Both names must match whole and in case, so another model that merely begins with KQ900 is not
// in the family.
bool IsKQ900Family(const CMachine *pMachine)
{
    return IsModel(pMachine, "KQ900") || IsModel(pMachine, "KQ900RECTIFIER");
}

// Group and index come from the bits of a status word, not from a table, so both are held against
// the drive's own tables. A drive without tables, or a code outside them, gives an empty name and
// the message is still built.
QString CodeName(const CMachine *pMachine, int group, int index)
{
    const tagMachineTables *tables = pMachine->m_pConfigTables;
    if (!tables || group < 0 || group >= FUNCODE_GROUP_COUNT || index < 0 ||
        index >= tables->groups[group].count)
        return QString();
    return QString::fromUtf16(tables->groups[group].codes[index].szName);
}

// "Press Parameters": the drive's name and the window's text stay two words.
QString ParamDocTitle(CMachine *pMachine)
{
    const QString name = QString::fromStdString(CProjectManage::GetMachineRecord(pMachine).strName);
    return name + QLatin1Char(' ') + GetLangText(QStringLiteral("IDS_CMainFrame_str10"));
}

} // namespace

// False for a null drive and while the frame has no hub project. A handler that has passed this
// test may therefore use m_pHubProject without testing it again, as several below do.
bool CMainFrame::HasMachine(const CMachine *pMachine) const
{
    return pMachine && m_pHubProject && m_pHubProject->HasMachine(pMachine);
}

// Moves the frame from one drive to another in a fixed order: the old drive's reads are set back,
// the new drive becomes the active one, and only then are the views and tabs turned to it.
// Choosing the drive that is already active does nothing, so its views are not rebuilt and its
// reads are not restarted.
void CMainFrame::SetActiveMachine(CMachine *pMachine)
{
    if (!pMachine || pMachine == m_pActiveMachine)
        return;
    // The drive being left goes back to StartCyclicReads() before the new one gets
    // StartCyclicReadAll(), so the frame asks for the full reading of one drive at a time.
    if (m_pActiveMachine) {
        m_pActiveMachine->StartCyclicReads();
        m_pActiveMachine->m_bActive = false;
    }
    if (m_pHubProject)
        m_pHubProject->SetActiveMachine(pMachine);
    // This must be set before OpenDriveFrames() runs below: that method returns at once without an
    // active drive, and it takes the parameter window's title from it.
    m_pActiveMachine = pMachine;
    pMachine->m_bActive = true;
    // The same period the settings dialog restarts it with; none when not positive.
    if (g_FunCodeTime > 0)
        pMachine->StartCyclicReadAll(g_FunCodeTime * 1000);

    if (g_pFormViewRunParam)
        g_pFormViewRunParam->RebuildForDrive(pMachine);
    if (g_pFormViewHistoryStatus) {
        // The view gets its drive first because BuildColumns() and OnToday() take no argument.
        // Without a converter file the columns are built but OnToday() is left out.
        g_pFormViewHistoryStatus->m_pMachine = pMachine;
        g_pFormViewHistoryStatus->BuildColumns();
        if (pMachine->m_pConverterFile.load())
            g_pFormViewHistoryStatus->OnToday();
    }
    // Makes the windows that do not exist yet. It stands ahead of the tests of g_pAllParaTabPane
    // and g_pViewControl below, which are the pointers it checks to see whether those windows are
    // needed.
    OpenDriveFrames();
    if (g_pAllParaTabPane)
        g_pAllParaTabPane->RebuildForDrive(pMachine);
    if (g_pFormViewSelectPara)
        g_pFormViewSelectPara->RebuildForDrive(pMachine);
    if (g_pFormviewModifyPara)
        g_pFormviewModifyPara->RebuildForDrive(pMachine);
    if (g_pFormviewAlarm)
        g_pFormviewAlarm->RebuildForDrive(pMachine);
    // For a model in neither branch the unit and alarm-handling views keep the drive they had, and
    // their tabs are hidden further down.
    if (IsModel(pMachine, "KQ6600")) {
        if (g_pFormviewUnit)
            g_pFormviewUnit->RebuildForDrive(pMachine);
        if (g_pFormviewAlarmHandle)
            g_pFormviewAlarmHandle->RebuildForDrive(pMachine);
    } else if (IsKQ900Family(pMachine)) {
        if (g_pFormviewUnit)
            g_pFormviewUnit->RebuildForDrive(pMachine);
    }
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->m_pMachine = pMachine;
    if (g_pFormViewHistoryAlarm)
        g_pFormViewHistoryAlarm->RebuildForDrive(pMachine);
    if (g_pViewControl)
        g_pViewControl->SetCurrentDrive(pMachine);

    if (m_pOsciFrame)
        m_pOsciFrame->setWindowTitle(GetLangText(QStringLiteral("IDS_CMainFrame_str9")));
    // This document's title holds the drive's name, so it has to be written again at each change
    // of drive. The oscilloscope's title is the same for all drives.
    if (m_pParaDoc)
        m_pParaDoc->SetTitle(ParamDocTitle(pMachine));

    // Tab 5 goes with m_bAlarmHandleTab and tab 6 with m_bUnitTab, and each flag must change
    // together with its tab. Going from a KQ6600 to a KQ900, for example, hides tab 5 and leaves
    // tab 6 in place.
    if (IsModel(pMachine, "KQ6600")) {
        ShowBottomTab(5);
        ShowBottomTab(6);
        m_bAlarmHandleTab = true;
        m_bUnitTab = true;
    } else if (IsKQ900Family(pMachine)) {
        HideBottomTab(5);
        ShowBottomTab(6);
        m_bAlarmHandleTab = false;
        m_bUnitTab = true;
    } else {
        HideBottomTab(5);
        HideBottomTab(6);
        m_bAlarmHandleTab = false;
        m_bUnitTab = false;
    }
    UpdateStatisticsPane();
}

namespace {

// A drive window in the frame's document tabs, with a document of its own.
CChildFrame *AddDriveWindow(QMdiArea *area, QWidget *view, const QString &docTitle, const QString &text,
                            CVelkStudioDoc **ppDoc = nullptr)
{
    // CChildFrame is itself a QMdiSubWindow, so the area takes it as it is instead of wrapping it
    // in another. setWidget() hands the view to the child and addSubWindow() hands the child to
    // the area, so neither is deleted by hand.
    auto *child = new CChildFrame();
    auto *doc = new CVelkStudioDoc(child);
    doc->SetTitle(docTitle);
    child->setWidget(view);
    child->SetDocument(doc);
    area->addSubWindow(child);
    child->setWindowTitle(text);
    child->ActivateFrame(true);
    // Only a caller that changes the document's title later asks for the document; here that is
    // the parameter window.
    if (ppDoc)
        *ppDoc = doc;
    return child;
}

} // namespace

// Runs at each change of drive, yet makes each window once, because each block is guarded by the
// pointer of its own window. Without an active drive or a document area it does nothing.
void CMainFrame::OpenDriveFrames()
{
    if (!m_pActiveMachine || !m_pMdiArea)
        return;
    if (!m_pOsciFrame) {
        const QString text = GetLangText(QStringLiteral("IDS_CMainFrame_str9"));
        // m_pOsciFrame is the view inside the window, while m_pParaFrame and m_pControlFrame below
        // are the windows themselves, which ShowDriveView() brings forward.
        m_pOsciFrame = new CFormViewFrameOsci();
        g_pFormViewFrameOsci = m_pOsciFrame;
        AddDriveWindow(m_pMdiArea, m_pOsciFrame, text, text);
    }
    if (!g_pAllParaTabPane) {
        TranslateMainMenu();
        const QString text = GetLangText(QStringLiteral("IDS_CMainFrame_str10"));
        m_pParaFrame = AddDriveWindow(m_pMdiArea, new CAllParaTabPane(), ParamDocTitle(m_pActiveMachine), text,
                                      &m_pParaDoc);
    }
    if (!g_pViewControl) {
        const QString text = GetLangText(QStringLiteral("IDS_CMainFrame_str11"));
        m_pControlFrame = AddDriveWindow(m_pMdiArea, new CViewControl(), text, text);
    }
}

// nDrive is a position in the hub project and nNode says which view of that drive is wanted. The
// drive is made active first, which also creates missing windows, so the pointers used afterwards
// are filled; a node that matches no case still changes the drive.
void CMainFrame::ShowDriveView(int nNode, int nDrive)
{
    if (!m_pHubProject)
        return;
    CMachine *pMachine = m_pHubProject->GetMachineAt(nDrive);
    if (!pMachine)
        return;
    SetActiveMachine(pMachine);
    const auto activate = [this](CChildFrame *child) {
        if (child && m_pMdiArea)
            m_pMdiArea->setActiveSubWindow(child);
    };
    // A bottom pane the user has closed is shown again first, since activating a tab in a hidden
    // pane would show nothing.
    const auto showTab = [this](int tab) {
        if (m_pBottomPane && m_pBottomPane->isHidden())
            m_pBottomPane->show();
        ShowAndActivateBottomTab(tab);
        UpdateStatisticsPane();
    };
    switch (nNode) {
    case 0:
    case 1:
        UpdateStatisticsPane();
        break;
    case 2:
    case 3:
        activate(m_pParaFrame);
        if (g_pAllParaTabPane) {
            // GetViewTab() turns a view number into a tab position, so nodes 2 and 3 ask for views
            // 0 and 1. On a negative answer the window still comes forward with the tab it had.
            const int tab = g_pAllParaTabPane->GetViewTab(nNode - 2);
            if (tab >= 0)
                g_pAllParaTabPane->setCurrentIndex(tab);
        }
        UpdateStatisticsPane();
        break;
    // The tab numbers do not follow the order of the nodes: node 4 opens tab 1, node 6 tab 2 and
    // node 7 tab 0. Node 5 has a pane of its own and uses no bottom tab.
    case 4: showTab(1); break;
    case 5:
        if (m_pRunParamPane) {
            m_pRunParamPane->show();
            m_pRunParamPane->raise();
        }
        break;
    case 6: showTab(2); break;
    case 7: showTab(0); break;
    case 8: showTab(3); break;
    case 9: showTab(4); break;
    case 10: activate(m_pControlFrame); break;
    case 11: showTab(5); break;
    case 12: showTab(6); break;
    default:
        // These fifty nodes continue the views of nodes 2 and 3: node 13 asks for view 2 and node
        // 62 for view 51. Here the position is also checked against the number of tabs.
        if (nNode >= 13 && nNode <= 62) {
            activate(m_pParaFrame);
            if (g_pAllParaTabPane) {
                const int tab = g_pAllParaTabPane->GetViewTab(nNode - 13 + 2);
                if (tab >= 0 && tab < g_pAllParaTabPane->count())
                    g_pAllParaTabPane->setCurrentIndex(tab);
            }
        }
        break;
    }
}

// A drive's status words reach two groups of views: those bound to the active drive are refreshed
// only when it is the sender, while the status list, the project tree and the oscilloscope bar
// follow every drive of the project.
LRESULT CMainFrame::OnMachineStatusWords(WPARAM wParam, LPARAM lParam)
{
    CMachine *pMachine = Drive(wParam);
    if (!m_pActiveMachine || !HasMachine(pMachine))
        return 0;
    if (pMachine == m_pActiveMachine) {
        if (g_pFormViewRunParam)
            g_pFormViewRunParam->RefreshValues(static_cast<int>(lParam));
        if (g_pFormviewAlarm)
            g_pFormviewAlarm->RefreshFaultValues();
    }
    // The control panel is compared by its own m_pMachine and not by the active drive, so the
    // run-state text always belongs to the drive the panel shows.
    if (IsModel(pMachine, "KQ6600") && g_pViewControl && g_pViewControl->m_pMachine == pMachine) {
        const QString text =
            GetLangText(QStringLiteral("IDS_CMainFrame_str32")) + m_pHubProject->GetRunStateText(pMachine);
        // The text is compared first, so a status that has not changed causes no repaint.
        if (QWidget *label = GetDlgItem(g_pViewControl, 1216); label && GetWindowText(label) != text) {
            SetWindowText(label, text);
            label->update();
        }
    }
    if (g_pFormviewStatus)
        g_pFormviewStatus->UpdateRunState(pMachine);
    if (CShellDrive *drive = m_pHubProject->GetShellDrive(pMachine))
        UpdateProjectTreeRunState(drive, static_cast<int>(lParam));
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->OnStatusWordsRead(pMachine, lParam);
    return 0;
}

// The history view holds one drive, given to it in SetActiveMachine(), so new states of other
// drives are not appended here.
LRESULT CMainFrame::OnMachineStateRecorded(WPARAM wParam, LPARAM)
{
    CMachine *pMachine = Drive(wParam);
    if (HasMachine(pMachine) && pMachine == m_pActiveMachine && g_pFormViewHistoryStatus)
        g_pFormViewHistoryStatus->AppendNewStates();
    return 0;
}

// One word carries group, index and value together. The edit and selection views get it whole,
// whereas the tabbed pane needs it taken apart to find the one page concerned.
LRESULT CMainFrame::OnMachineParamValue(WPARAM wParam, LPARAM lParam)
{
    CMachine *pMachine = Drive(wParam);
    if (!HasMachine(pMachine) || pMachine != m_pActiveMachine)
        return 0;
    const int value = static_cast<int>(lParam);
    if (g_pFormviewParaEdit)
        g_pFormviewParaEdit->RefreshValues(value);
    const uint32_t bits = static_cast<uint32_t>(lParam);
    const int group = CodeAndLowGroup(bits);
    // The group is checked before it indexes m_pPages, and a group without a page is passed over.
    if (g_pAllParaTabPane && group < FUNCODE_GROUP_COUNT && g_pAllParaTabPane->m_pPages[group])
        g_pAllParaTabPane->m_pPages[group]->RefreshValues(TableCode(group, CodeAndLowIndex(bits)),
                                                          CodeAndLowValue(bits));
    if (g_pFormViewSelectPara)
        g_pFormViewSelectPara->RefreshValues(value);
    return 0;
}

// The fault history and the alarm view belong to the active drive; the status list shows the
// faults of every drive, so it is updated whoever the sender is.
LRESULT CMainFrame::OnMachineFault(WPARAM wParam, LPARAM)
{
    CMachine *pMachine = Drive(wParam);
    if (!HasMachine(pMachine))
        return 0;
    if (pMachine == m_pActiveMachine) {
        if (g_pFormViewHistoryAlarm)
            g_pFormViewHistoryAlarm->AppendNewFaults();
        if (g_pFormviewAlarm)
            g_pFormviewAlarm->RefreshFaultValues();
    }
    if (g_pFormviewStatus)
        g_pFormviewStatus->UpdateFaults(pMachine);
    return 0;
}

LRESULT CMainFrame::OnMachineLinkState(WPARAM wParam, LPARAM lParam)
{
    CMachine *pMachine = Drive(wParam);
    if (!m_pActiveMachine || !HasMachine(pMachine))
        return 0;
    const int state = static_cast<int>(lParam);
    if (pMachine == m_pActiveMachine) {
        if (g_pFormviewAlarm)
            g_pFormviewAlarm->ShowLinkState(state);
        if (g_pFormViewRunParam)
            g_pFormViewRunParam->ShowLinkState(state);
    }
    if (g_pFormviewStatus)
        g_pFormviewStatus->UpdateMachineRow(pMachine, state);
    if (CShellDrive *drive = m_pHubProject->GetShellDrive(pMachine))
        UpdateProjectTreeLinkState(drive, state);
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->OnLinkStateChanged(pMachine, state);
    return 0;
}

// Only an lParam of 0 closes the link; any other value is ignored. The membership test comes
// before the call because Disconnect() runs on the drive itself.
LRESULT CMainFrame::OnMachineLinkLost(WPARAM wParam, LPARAM lParam)
{
    CMachine *pMachine = Drive(wParam);
    if (lParam == 0 && HasMachine(pMachine))
        pMachine->Disconnect();
    return 0;
}

// The parameter rows, the tree's groups and the group tabs are all brought up to date together, so
// they agree on the new mode.
LRESULT CMainFrame::OnHiddenModeChanged(WPARAM, LPARAM)
{
    if (g_pFormViewSelectPara)
        CFormViewSelectPara::UpdateRows(g_pFormViewSelectPara);
    RebuildProjectTreeGroups();
    if (g_pAllParaTabPane)
        g_pAllParaTabPane->UpdateGroupTabs();
    return 0;
}

// The view receives the raw wParam, so the drive in it is checked here first.
LRESULT CMainFrame::OnOsciCommandReply(WPARAM wParam, LPARAM lParam)
{
    if (HasMachine(Drive(wParam)) && g_pFormviewOsciView)
        g_pFormviewOsciView->OnOsciWriteDone(wParam, lParam);
    return 0;
}

LRESULT CMainFrame::OnMachineUnitData(WPARAM wParam, LPARAM)
{
    CMachine *pMachine = Drive(wParam);
    if (!g_pFormviewUnit || !HasMachine(pMachine) || !(IsModel(pMachine, "KQ6600") || IsKQ900Family(pMachine)))
        return 0;
    // The view shows the values of one drive and the panel's drive's unit
    // state; another drive's data changes neither.
    const bool shown =
        g_pFormviewUnit->m_pMachine == pMachine || (g_pViewControl && g_pViewControl->m_pMachine == pMachine);
    if (shown)
        g_pFormviewUnit->RefreshValues();
    return 0;
}

LRESULT CMainFrame::OnMachineAlarmHandle(WPARAM wParam, LPARAM)
{
    CMachine *pMachine = Drive(wParam);
    if (HasMachine(pMachine) && IsModel(pMachine, "KQ6600") && g_pFormviewAlarmHandle)
        g_pFormviewAlarmHandle->RefreshAlarmState();
    return 0;
}

LRESULT CMainFrame::OnMachineControlChannel(WPARAM wParam, LPARAM)
{
    CMachine *pMachine = Drive(wParam);
    if (!HasMachine(pMachine) || pMachine != m_pActiveMachine || !IsModel(pMachine, "KQ6600") || !g_pViewControl)
        return 0;
    // The channel is read from the drive the panel shows, which need not be the sender. That drive
    // is a second pointer and gets its own membership test.
    CMachine *shown = g_pViewControl->m_pMachine;
    auto *combo = qobject_cast<QComboBox *>(GetDlgItem(g_pViewControl, 1089));
    if (combo && HasMachine(shown))
        combo->setCurrentIndex(shown->m_nControlChannel);
    return 0;
}

LRESULT CMainFrame::OnMachineCabinetCount(WPARAM wParam, LPARAM)
{
    CMachine *pMachine = Drive(wParam);
    if (m_pActiveMachine && HasMachine(pMachine) && IsModel(pMachine, "KQ6600") && g_pViewControl)
        g_pViewControl->FillCabinetCombo();
    return 0;
}

// The run-control panel names the drives whose stop was not confirmed.
LRESULT CMainFrame::OnMachineStopUnconfirmed(WPARAM wParam, LPARAM)
{
    CMachine *pMachine = Drive(wParam);
    if (HasMachine(pMachine) && g_pViewControl)
        g_pViewControl->OnStopUnconfirmed(pMachine);
    return 0;
}

LRESULT CMainFrame::OnTreeListSelectionDrawn(WPARAM, LPARAM)
{
    if (!g_pAllParaTabPane)
        return 0;
    auto *page = qobject_cast<CFormViewMould *>(g_pAllParaTabPane->currentWidget());
    // Stored even when the cast gives null, so that a current tab of another kind does not leave
    // the previous page marked as active.
    g_pAllParaTabPane->m_pActivePage = page;
    if (page)
        page->ShowCodeHelp();
    return 0;
}

// Builds the model, an underscore and the variant if there is one, two blanks, and then the
// detail. The caller must have passed HasMachine(), as both the drive and m_pHubProject are used
// untested.
QString CMainFrame::CommuStatusText(CMachine *pMachine, LPARAM lParam) const
{
    QString head = FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str20")), pMachine->GetModelName());
    if (!pMachine->GetVariant().isEmpty())
        head += QLatin1Char('_') + pMachine->GetVariant();

    const tagConverterInfo record = CProjectManage::GetMachineRecord(pMachine);
    const uint32_t bits = static_cast<uint32_t>(lParam);
    // The online status is recognised by the whole lParam and becomes code 0; other statuses are
    // told apart by their low 16 bits.
    const uint32_t code = lParam == COMMU_STATUS_ONLINE ? 0 : LParamLow16(lParam);
    const int station = record.nStation;
    const uint32_t ip = record.nIPAddress;
    // Octet 0 is the one written first: 0xC0A80001 gives 192, 168, 0 and 1.
    const int o1 = Ipv4Octet(ip, 0), o2 = Ipv4Octet(ip, 1), o3 = Ipv4Octet(ip, 2), o4 = Ipv4Octet(ip, 3);
    const auto text = [](const char *key) { return GetLangText(QString::fromLatin1(key)); };

    // A text about the code the status word names.
    const auto codeDetail = [&](const char *key, bool eth) {
        // The key and the flag must belong together: an Ethernet text takes seven values,
        // beginning with the four octets, and a serial text takes four, beginning with the
        // station.
        const int group = CodeAndLowGroup(bits), index = CodeAndLowIndex(bits);
        const QString name = CodeName(pMachine, group, index);
        return eth ? FormatText(text(key), o1, o2, o3, o4, group, index, name)
                   : FormatText(text(key), station, group, index, name);
    };
    // For a link type other than 0 and 1 this stays empty unless a file failed, and the message is
    // then just the head and the two blanks.
    QString detail;
    // Tested ahead of the link type, since a failed file has nothing to do with the link. The high
    // 16 bits hold the system's error number, and strerror() answers in the local encoding.
    if (lParam != COMMU_STATUS_ONLINE && code == COMMU_STATUS_FILE_FAILED) {
        const int error = int(LParamHigh16(lParam));
        detail = FormatText(text("IDS_CMainFrame_FileWriteFailed"), QString::fromLocal8Bit(std::strerror(error)));
    } else if (record.nLinkType == 0 || record.nLinkType == 1) {
        const bool eth = record.nLinkType == 1;
        if (code == 0) {
            detail = eth ? FormatText(text("IDS_CMainFrame_str21"), o1, o2, o3, o4)
                         : FormatText(text("IDS_CMainFrame_str28"), station);
        } else if (code == COMMU_STATUS_OPEN_FAILED) {
            detail = eth ? FormatText(text("IDS_CMainFrame_str24"), o1, o2, o3, o4)
                         : FormatText(text("IDS_CMainFrame_str23"), station);
        } else if (code == COMMU_STATUS_DISCONNECTED) {
            detail = eth ? FormatText(text("IDS_CMainFrame_str36"), o1, o2, o3, o4)
                         : FormatText(text("IDS_CMainFrame_str35"), station);
        } else if (code == COMMU_STATUS_VALUE_REJECTED) {
            // An Ethernet drive has no station worth naming: its address is shown.
            detail = eth ? codeDetail("IDS_CMainFrame_str39", true) : codeDetail("IDS_CMainFrame_str27", false);
        } else if (code == COMMU_STATUS_VALUE_NOT_NUMBER) {
            detail = eth ? codeDetail("IDS_CMainFrame_NotNumberEth", true)
                         : codeDetail("IDS_CMainFrame_NotNumber", false);
        } else if (code == COMMU_STATUS_WRITE_NOT_SENT) {
            detail = eth ? codeDetail("IDS_CMainFrame_WriteNotSentEth", true)
                         : codeDetail("IDS_CMainFrame_WriteNotSent", false);
        } else if (code == COMMU_STATUS_SETTING_ZERO) {
            detail = eth ? FormatText(text("IDS_CMainFrame_str41"), o1, o2, o3, o4)
                         : FormatText(text("IDS_CMainFrame_str40"), station);
        } else {
            // A code not named above is taken as the result of a register access and put into
            // words for this drive.
            const QString error = m_pHubProject->GetCommErrorText(pMachine, int(RegisterResultCode(bits)));
            detail = eth ? FormatText(text("IDS_CMainFrame_str26"), o1, o2, o3, o4, error)
                         : FormatText(text("IDS_CMainFrame_str25"), station, error);
        }
    }
    return head + QStringLiteral("  ") + detail;
}

LRESULT CMainFrame::OnMachineCommuStatus(WPARAM wParam, LPARAM lParam)
{
    CMachine *pMachine = Drive(wParam);
    if (!HasMachine(pMachine))
        return 0;
    // A mismatch gets no line in the link pane. It is noted in the drive, and CheckTypeMismatch()
    // decides whether it is time for the dialog.
    if (lParam != COMMU_STATUS_ONLINE && LParamLow16(lParam) == COMMU_STATUS_IDENT_MISMATCH) {
        pMachine->m_nIdentState = 1;
        CheckTypeMismatch();
        return 0;
    }
    ShowLinkPaneMessage(CommuStatusText(pMachine, lParam));
    return 0;
}

void CMainFrame::CheckTypeMismatch()
{
    // Every drive that is not off line must have reported before the dialog shows.
    for (int i = 0; i < m_pHubProject->GetMachineCount(); ++i) {
        // Link state 1 counts as off line here, and identification state 0 means no report so far.
        // With three drives on line and two reported, the method leaves; the next mismatch message
        // tries again.
        CMachine *drive = m_pHubProject->GetMachineAt(i);
        if (drive && drive->m_nLinkState != 1 && drive->m_nIdentState == 0)
            return;
    }
    if (m_bTypeErrorOpen)
        return;
    // The modal dialog runs an event loop of its own, so another mismatch can arrive while it is
    // open. The flag is set before either kind of dialog and keeps a second one from opening on
    // top.
    m_bTypeErrorOpen = true;
    if (m_TypeErrorDialog) {
        m_TypeErrorDialog(this);
    } else {
        CDlgTypeError dlg(this);
        dlg.m_pMachineList = &g_ProjectManage.m_MachineList;
        dlg.DoModal();
    }
    m_bTypeErrorOpen = false;
}

LRESULT CMainFrame::OnDownloadProgress(WPARAM wParam, LPARAM lParam)
{
    CMachine *pMachine = Drive(wParam);
    // Progress that arrives when the panel has no progress window is dropped.
    if (!HasMachine(pMachine) || !g_pViewControl || !g_pViewControl->m_pProgress)
        return 0;
    g_pViewControl->OnTransferProgress(pMachine, lParam);
    return 0;
}

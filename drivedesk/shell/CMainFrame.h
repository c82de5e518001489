// The program's one top-level window: menus by language key, the tool bar,
// the status bar with its link pane, the three docking panes around the
// tabbed drive windows, full screen, and the hub that drives post to.
#pragma once

#include "WinMessage.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QString>

#include <functional>

class CChildFrame;
class CFormViewFrameOsci;
class CFormViewPaneBack;
class CHubProject;
class CMFCToolBarToolTip;
class CMachine;
class CPaneRunParam;
class CProjectView;
class CShellProject;
class CVelkStudioDoc;
class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMenu;

class CMainFrame : public QMainWindow, public CMessageWnd {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // The frame behind g_hMainWnd, or null.
    static CMainFrame *GetMainFrame();

    // Builds the window (menus, tool bar, status bar, panes) and translates
    // the menus; false when a part could not be made.
    bool LoadFrame(int resourceId = 128);
    void TranslateMainMenu();
    // Shows the bottom pane while one of its tabs is shown, hides it otherwise.
    void UpdateStatisticsPane();
    void ToggleFullScreen();
    void OnApplicationLook(int lookId);
    bool IsFullScreen() const { return m_bFullScreen != 0; }

    // Enabled states, check marks and texts of every command, from the
    // project, the panes and the tabs; run after every command and message.
    void UpdateCommandUI();
    QAction *GetCommand(int commandId) const { return m_Commands.value(commandId); }
    // Runs a command as its menu item or button would; false when it is
    // unknown or disabled.
    bool RunCommand(int commandId);

    // The project whose state decides the commands' availability (null: none).
    void SetProject(CShellProject *pProject);
    CShellProject *GetProject() const { return m_pProject; }

    // A communication message in the status bar's link pane; it goes after
    // eleven ticks of timer 1 (one a second).
    void ShowLinkPaneMessage(const QString &text);
    QString GetLinkPaneText() const { return m_strStatusText; }
    void OnStatusTimer();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    QMdiArea *GetMdiArea() const { return m_pMdiArea; }
    CMFCToolBarToolTip *GetToolBar() const { return m_pToolBar; }
    CProjectView *GetProjectPane() const { return m_pProjectPane; }
    CFormViewPaneBack *GetBottomPane() const { return m_pBottomPane; }
    CPaneRunParam *GetRunParamPane() const { return m_pRunParamPane; }
    QMenu *GetLanguageMenu() const { return m_pLanguageMenu; }

    // The drives the hub and the commands act on (null: none).
    void SetHubProject(CHubProject *pProject) { m_pHubProject = pProject; }
    CHubProject *GetHubProject() const { return m_pHubProject; }

    // The active drive and the drive windows.
    void SetActiveMachine(CMachine *pMachine);
    void OpenDriveFrames();
    void ShowDriveView(int nNode, int nDrive);

    // Messages of the drives and views.
    LRESULT OnMachineStatusWords(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineStateRecorded(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineParamValue(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineFault(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineLinkState(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineLinkLost(WPARAM wParam, LPARAM lParam);
    LRESULT OnHiddenModeChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnDownloadProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnOsciCommandReply(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineCommuStatus(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineUnitData(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineAlarmHandle(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineControlChannel(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineCabinetCount(WPARAM wParam, LPARAM lParam);
    LRESULT OnMachineStopUnconfirmed(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeListSelectionDrawn(WPARAM wParam, LPARAM lParam);

    // Commands on projects, drives, settings, help, layout, language and exit.
    void OnOpenProject();
    void OnNewProject();
    void OnCloseProject();
    void OnSaveProjectAs();
    void OnAddDrive();
    void OnDeleteDrive();
    void OnConnectAll();
    void OnDisconnectAll();
    void OnSoftwareSettings();
    void OnSetLoginPassword();
    void OnFindFunCode();
    void OnCompareDefault();
    void OnHelp();
    void OnUserManual();
    void OnResetLayout();
    void OnAppExit();
    void OnLanguage(int commandId);
    void OnEnterAccessCode();
    void OnLeaveHiddenMode();

    // Drive windows and their state (filled by the active-drive handling).
    CChildFrame *m_pParaFrame = nullptr;
    CChildFrame *m_pControlFrame = nullptr;
    CFormViewFrameOsci *m_pOsciFrame = nullptr;
    CMachine *m_pActiveMachine = nullptr;
    CVelkStudioDoc *m_pParaDoc = nullptr;
    bool m_bAlarmHandleTab = true;
    bool m_bUnitTab = true;
    bool m_bFindDlgCreated = false;
    QWidget *m_pFindDlg = nullptr;

    // The type-mismatch dialog, run modally for the project; empty: CDlgTypeError.
    std::function<void(QWidget *parent)> m_TypeErrorDialog;
    // The project file chosen for open (false) or save as (true), empty when
    // cancelled; empty function: the file dialog.
    std::function<QString(bool save)> m_ChooseProjectFile;

    QString m_strStatusTip;
    QString m_strStatusText;
    bool m_bStatusTimer = false;
    int m_nStatusTicks = 0;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool OnCreate();
    // Asks for the login before a guarded command; true when it may run.
    bool PassLoginGate();
    bool HasMachine(const CMachine *pMachine) const;
    QString CommuStatusText(CMachine *pMachine, LPARAM lParam) const;
    void CheckTypeMismatch();
    // What open, new and close project, the layout reset and the language
    // change share: the drive windows go, the views forget the drives, and
    // the project closes.
    void CloseOpenProject();
    bool IsProjectOpen() const;
    // After open or new project: the first drive active, the tree and views filled.
    void ShowLoadedProject();
    // Asked before the window closes; false keeps the program running.
    bool ConfirmClose();
    void CreateMenus();
    bool CreateToolBar();
    void CreateStatusBar();
    bool CreateDockingWindows();
    QAction *AddCommand(int commandId, const char *key = nullptr);
    void OnCommand(int commandId);
    void ToggleBottomTab(int tab);
    void ToggleDock(QWidget *dock);
    void RegisterMessageHandlers();
    void SaveWorkspace();
    void RestoreWorkspace();
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);

    QHash<int, QAction *> m_Commands;
    QHash<int, QString> m_CommandKeys;
    QList<QPair<QMenu *, QString>> m_PopupKeys;
    QMenu *m_pViewMenu = nullptr;
    QMenu *m_pLanguageMenu = nullptr;
    QActionGroup *m_pLanguageGroup = nullptr;
    QActionGroup *m_pLookGroup = nullptr;

    QMdiArea *m_pMdiArea = nullptr;
    CMFCToolBarToolTip *m_pToolBar = nullptr;
    QLabel *m_pLinkPane = nullptr;
    QLabel *m_pLinkIcon = nullptr;
    QWidget *m_pLinkBox = nullptr;
    CPaneRunParam *m_pRunParamPane = nullptr;
    CProjectView *m_pProjectPane = nullptr;
    CFormViewPaneBack *m_pBottomPane = nullptr;
    CShellProject *m_pProject = nullptr;
    CHubProject *m_pHubProject = nullptr;
    // True while the type-mismatch dialog is open.
    bool m_bTypeErrorOpen = false;
    QBasicTimer m_StatusTimer;

    // Full screen: what was visible before, and the window's geometry.
    int m_bFullScreen = 0;
    QByteArray m_FullScreenGeometry;
    bool m_bWasMaximized = false;
    int m_bToolBarVisible = 0;
    int m_bRunParamVisible = 0;
    int m_bProjectVisible = 0;
    int m_bBottomVisible = 0;

    bool m_bUpdatingUI = false;
    static constexpr int COMMAND_UI_DELAY_MS = 100;
    // How long the drives' notifications of values read may wait for each
    // other before the interface thread wakes for them.
    static constexpr int DRIVE_NOTIFY_BATCH_MS = 20;
    bool m_bCommandUIQueued = false;
};

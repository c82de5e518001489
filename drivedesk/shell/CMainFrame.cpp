/*
 * Builds the main window with its menus, tool bar, status bar, document area and docking panes,
 * and routes commands and drive messages to their handlers. A command is one shared QAction per
 * id: AddCommand makes it, its trigger ends in OnCommand, and UpdateCommandUI then sets its state
 * from the project and the panes. LoadFrame must run before commands are used, since it creates
 * the actions and their texts. Messages enter through WindowProc, which also queues one delayed
 * command update. Closing saves the dock layout that the next start restores.
 */
#include "CMainFrame.h"

#include "CProjectManage.h"
#include "CShellProjectAdapter.h"

#include "BottomTabs.h"
#include "CFormViewPane.h"
#include "CFormViewPaneBack.h"
#include "CFormviewOsciListBar.h"
#include "CMFCToolBarToolTip.h"
#include "CPaneRunParam.h"
#include "CProjectHub.h"
#include "CProjectView.h"
#include "CVelkStudioApp.h"
#include "LanguageText.h"
#include "ResourceImages.h"
#include "Settings.h"
#include "SharedMessages.h"
#include "ShellCommands.h"
#include "ShellProject.h"
#include "WorkspaceSettings.h"

#include "projstore/CProjectAllFile.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>

namespace {

// One line of a menu table. The text is found through the key, so a change of language needs no
// change to the tables.
struct tagMenuEntry {
    int id;          // 0: separator
    const char *key; // language key of its text
};

constexpr tagMenuEntry kFileMenu[] = {
    {ID_PRO_NEW, "IDS_Pro_NEW"},       {ID_PRO_OPEN, "IDS_Pro_OPEN"},
    {ID_PRO_CLOSE, "IDS_Pro_CLOSE"},   {ID_FILE_SAVE_AS_PROJECT, "IDS_FILE_SAVE_AS"},
    {0, nullptr},                      {ID_APP_EXIT_PROGRAM, "IDS_APP_EXIT"},
};
constexpr tagMenuEntry kTotalMenu[] = {
    {ID_VIEW_TOTAL, "IDS_MENU_VIEW_TOTAL"},
    {0, nullptr},
    {ID_VIEW_OUTPUTSELECTPARA, "IDS_VIEW_OUTPUTSELECTPARA"},
    {ID_VIEW_OUTPUTALARM, "IDS_VIEW_OUTPUTALARM"},
    {ID_VIEW_OUTPUTWND, "IDS_VIEW_OUTPUTWND"},
    {ID_VIEW_PROPERTIESWND, "IDS_VIEW_PROPERTIESWND"},
    {ID_VIEW_HISTORYALARM, "IDS_VIEW_HistoryAlarm"},
    {ID_VIEW_OUTPUTALARMHANDLE, "IDS_VIEW_OUTPUTALARMHANDLE"},
    {ID_VIEW_OUTPUTUNIT, "IDS_VIEW_OUTPUTUNIT"},
};
constexpr tagMenuEntry kOperateMenu[] = {
    {ID_FUNCCODE_COMPARE, "IDS_FUNCCODE_COMPARE"}, {ID_FUNCCODE_FIND, "IDS_FUNCCODE_FIND"},
    {0, nullptr},                                  {ID_SOFT_SET, "IDS_SOFT_SET"},
    {ID_PASSWORD, "IDS_PASSWORD"},                 {0, nullptr},
    {ID_OPERATOR_RESETVIEW, "IDS_OPERATOR_RESETVIEW"},
};
constexpr tagMenuEntry kConMenu[] = {
    {ID_OPERATE_ADD, "IDS_MENU_OPERATE_ADD"},       {ID_OPERATE_DEL, "IDS_MENU_OPERATE_DEL"},
    {0, nullptr},                                   {ID_OPERATE_ONLINE, "IDS_MENU_OPERATE_ONLINE"},
    {ID_OPERATE_OFFLINE, "IDS_MENU_OPERATE_OFFLINE"},
};
constexpr tagMenuEntry kHelpMenu[] = {
    {ID_APP_ABOUT, "IDS_MENU_HELP_ABOUT"},
    {ID_HELP_USER, "IDS_MENU_HELP_USER"},
    {ID_HELP_HELP, "IDS_MENU_HELP_HELP"},
};

// Tool bar 185, left to right; 0 is a separator.
constexpr int kToolBar185[] = {
    ID_OPERATE_ADD, ID_OPERATE_DEL, ID_OPERATE_ONLINE, ID_OPERATE_OFFLINE, 0,
    ID_PRO_NEW, ID_PRO_OPEN, ID_PRO_CLOSE, ID_FILE_SAVE_AS_PROJECT, 0,
    ID_VIEW_CLASSVIEW, ID_VIEW_OUTPUTWND, ID_VIEW_OUTPUTALARM, ID_VIEW_OUTPUTSELECTPARA, 0,
    ID_VIEW_RUNPARA, ID_VIEW_PROPERTIESWND, ID_VIEW_HISTORYALARM, 0,
    ID_FUNCCODE_COMPARE, ID_FUNCCODE_FIND, 0,
    ID_HELP_HELP, ID_APP_EXIT_PROGRAM,
};

// The toggle command of bottom tab 0 to 6.
constexpr int kBottomTabCommands[BOTTOM_TAB_COUNT] = {
    ID_VIEW_OUTPUTALARM, ID_VIEW_OUTPUTSELECTPARA, ID_VIEW_OUTPUTWND, ID_VIEW_PROPERTIESWND,
    ID_VIEW_HISTORYALARM, ID_VIEW_OUTPUTALARMHANDLE, ID_VIEW_OUTPUTUNIT,
};

// Commands that need an open project.
constexpr int kProjectCommands[] = {
    ID_OPERATE_OFFLINE, ID_OPERATE_ONLINE, ID_FUNCCODE_FIND, ID_PRO_CLOSE,
    ID_FUNCCODE_COMPARE, ID_FILE_SAVE_AS_PROJECT, ID_OPERATE_ADD, ID_HELP_HELP,
};

// Asks whether the widget was hidden explicitly. Unlike isVisible(), this still counts a pane as
// shown while the frame itself is not yet on screen.
bool Visible(const QWidget *w)
{
    return w && !w->isHidden();
}

} // namespace

CMainFrame::CMainFrame() : QMainWindow(nullptr), CMessageWnd(this)
{
    // Closing only hides the frame; whoever created it must delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    {
        auto settings = OpenWorkspaceSettings();
        theApp.m_nApplicationLook = settings->value(QStringLiteral("ApplicationLook"), ID_VIEW_APPLOOK_DEFAULT).toInt();
    }
    InstallShellProject();
    LoadSettings();
    RegisterMessageHandlers();
    m_pHubProject = &ProjectHub();
}

CMainFrame::~CMainFrame()
{
    // The panes hide while the window goes; their signals must not reach
    // members that are already gone.
    m_bUpdatingUI = true;
    // With m_bUpdatingUI left true, a call to UpdateCommandUI returns at once, and the loop cuts
    // the connections from every child, nested ones included.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    m_StatusTimer.stop();
    // The drives' threads stop before the views and the project file go.
    g_ProjectManage.DeleteAllMachines();
    RemoveShellProject();
    delete m_pFindDlg;
    m_pFindDlg = nullptr;
    // The globals are cleared only while they still name this frame, so a frame created later
    // keeps its own handles.
    if (g_hMainWnd == GetSafeHwnd())
        g_hMainWnd = nullptr;
    if (g_hTreeListNotifyWnd == GetSafeHwnd())
        g_hTreeListNotifyWnd = nullptr;
}

CMainFrame *CMainFrame::GetMainFrame()
{
    // The cast gives null when the handle belongs to another kind of window, so callers must test
    // the result.
    return dynamic_cast<CMainFrame *>(CMessageWnd::FromHandle(g_hMainWnd));
}

bool CMainFrame::LoadFrame(int /*resourceId*/)
{
    // Documents never change the title.
    setWindowTitle(g_SoftTitle + QLatin1Char(' ') + g_SoftVersion);
    setWindowIcon(GetAppIcon());
    if (!OnCreate())
        return false;
    // Until this assignment the command states are those of a closed project. The menus come out
    // of OnCreate without texts, so the translation and a last state update must follow.
    m_pProject = &ShellProjectAdapter();
    TranslateMainMenu();
    UpdateCommandUI();
    return true;
}

// Creates the parts in the order they depend on each other. False means a part could not be made,
// and LoadFrame then gives up.
bool CMainFrame::OnCreate()
{
    OnApplicationLook(theApp.m_nApplicationLook);

    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setViewMode(QMdiArea::TabbedView);
    m_pMdiArea->setTabPosition(QTabWidget::North);
    m_pMdiArea->setTabShape(QTabWidget::Rounded);
    m_pMdiArea->setTabsClosable(false);
    m_pMdiArea->setTabsMovable(false);
    m_pMdiArea->setDocumentMode(true);
    m_pMdiArea->setBackground(QColor(171, 171, 171));
    setCentralWidget(m_pMdiArea);

    CreateMenus();
    if (!CreateToolBar())
        return false;
    CreateStatusBar();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    if (!CreateDockingWindows())
        return false;
    // restoreState finds bars and docks by object name, so they must all exist before this call.
    RestoreWorkspace();

    // From here on GetMainFrame finds this frame, and status prompts sent through g_hMainWnd
    // arrive.
    g_hMainWnd = GetSafeHwnd();
    g_hTreeListNotifyWnd = GetSafeHwnd();
    // The oscilloscope's full-screen button reaches the frame through these.
    g_pfnOsciToggleFullScreen = [] {
        // The frame is looked up at each call instead of being captured, so nothing here holds a
        // pointer that could outlive it.
        if (CMainFrame *frame = GetMainFrame())
            frame->ToggleFullScreen();
    };
    g_pfnOsciIsFullScreen = [] {
        const CMainFrame *frame = GetMainFrame();
        return frame && frame->IsFullScreen();
    };
    UpdateStatisticsPane();
    return true;
}

// Returns the action of a command, creating it on first use. Menus and tool bar share it:
// ID_OPERATE_ADD is created for its menu, the tool bar gets the same object, and disabling it
// greys both. A null key leaves an earlier key in place.
QAction *CMainFrame::AddCommand(int commandId, const char *key)
{
    QAction *action = m_Commands.value(commandId);
    if (!action) {
        action = new QAction(this);
        action->setData(commandId);
        action->setIcon(GetCommandIcon(commandId));
        // Shortcuts of the accelerator table work wherever the focus is in the frame.
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only for an action that belongs to a widget. Adding it to the frame
        // serves commands with no menu entry, such as the one on F4.
        addAction(action);
        connect(action, &QAction::triggered, this, [this, commandId] { OnCommand(commandId); });
        m_Commands.insert(commandId, action);
    }
    if (key)
        m_CommandKeys.insert(commandId, QString::fromLatin1(key));
    return action;
}

// Creates the menu structure without titles and notes a language key for each popup and command;
// TranslateMainMenu fills in the texts. The commands created here are also the ones the tool bar
// reuses.
void CMainFrame::CreateMenus()
{
    QMenuBar *bar = menuBar();
    const auto fill = [this](QMenu *menu, const tagMenuEntry *entries, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (entries[i].id == 0)
                menu->addSeparator();
            else
                menu->addAction(AddCommand(entries[i].id, entries[i].key));
        }
    };
    const auto popup = [this, bar](const char *key) {
        QMenu *menu = bar->addMenu(QString());
        m_PopupKeys.append({menu, QString::fromLatin1(key)});
        // States are refreshed just before a menu opens, so it cannot show marks left from an
        // earlier state.
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
        return menu;
    };

    fill(popup("IDS_MENU_FILE"), kFileMenu, std::size(kFileMenu));

    m_pViewMenu = popup("IDS_MENU_VIEW");
    m_pViewMenu->addAction(AddCommand(ID_VIEW_CLASSVIEW, "IDS_VIEW_CLASSVIEW"));
    m_pViewMenu->addAction(AddCommand(ID_VIEW_RUNPARA, "IDS_VIEW_RUNPARA"));
    QMenu *total = m_pViewMenu->addMenu(QString());
    m_PopupKeys.append({total, QStringLiteral("IDS_MENU_VIEW_TOTAL")});
    fill(total, kTotalMenu, std::size(kTotalMenu));
    m_pViewMenu->addAction(AddCommand(ID_VIEW_TOOLBAR, "IDS_VIEW_TOOLBAR"));
    m_pViewMenu->addAction(AddCommand(ID_VIEW_STATUS_BAR, "IDS_VIEW_STATUS_BAR"));
    m_pViewMenu->addSeparator();
    m_pLanguageMenu = m_pViewMenu->addMenu(QString());
    m_PopupKeys.append({m_pLanguageMenu, QStringLiteral("IDS_MENU_VIEW_LAN")});
    m_pLanguageGroup = new QActionGroup(this);
    m_pViewMenu->addSeparator();
    QMenu *looks = m_pViewMenu->addMenu(QString());
    m_PopupKeys.append({looks, QStringLiteral("IDS_MENU_VIEW_LOOK")});
    m_pLookGroup = new QActionGroup(this);
    for (int id = ID_VIEW_APPLOOK_FIRST; id <= ID_VIEW_APPLOOK_LAST; ++id) {
        // The key is formed from the id, so each id in this range needs a language text with that
        // number at its end.
        const QByteArray key = "IDS_VIEW_APPLOOK_" + QByteArray::number(id);
        QAction *look = AddCommand(id);
        m_CommandKeys.insert(id, QString::fromLatin1(key));
        look->setCheckable(true);
        // The group is exclusive: checking one look unchecks the others, and UpdateCommandUI need
        // only check the current one.
        m_pLookGroup->addAction(look);
        looks->addAction(look);
    }

    fill(popup("IDS_MENU_OPERATE"), kOperateMenu, std::size(kOperateMenu));
    fill(popup("IDS_MENU_CON"), kConMenu, std::size(kConMenu));
    fill(popup("IDS_MENU_HELP"), kHelpMenu, std::size(kHelpMenu));

    // This must follow the menu tables: operator[] on a missing id would insert a null action, and
    // the call would then go through it.
    for (int id : {ID_VIEW_CLASSVIEW, ID_VIEW_RUNPARA, ID_VIEW_TOTAL, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})
        m_Commands[id]->setCheckable(true);
    for (int id : kBottomTabCommands)
        m_Commands[id]->setCheckable(true);

    // The accelerator table.
    AddCommand(ID_HELP_HELP)->setShortcut(QKeySequence(Qt::Key_F1));
    AddCommand(ID_ENTER_ACCESS_CODE)->setShortcut(QKeySequence(Qt::Key_F3));
    AddCommand(ID_LEAVE_HIDDEN_MODE)->setShortcut(QKeySequence(Qt::Key_F4));
    AddCommand(ID_FULL_SCREEN)->setShortcut(QKeySequence(Qt::Key_F11));
    AddCommand(ID_FILE_NEW)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    AddCommand(ID_FILE_OPEN)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    AddCommand(ID_FILE_SAVE)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // These two have neither a shortcut nor a menu entry, but RunCommand finds them and returns
    // true although OnCommand does nothing for them.
    AddCommand(ID_VIEW_CUSTOMIZE);
    AddCommand(ID_WINDOW_MANAGER);
}

bool CMainFrame::CreateToolBar()
{
    m_pToolBar = new CMFCToolBarToolTip(this);
    // The saved layout refers to the bar by this name; another name would lose its stored
    // position. The names of the docks below serve the same purpose.
    m_pToolBar->setObjectName(QStringLiteral("ToolBar185"));
    m_pToolBar->setIconSize(QSize(20, 20));
    m_pToolBar->setMovable(true);
    for (int id : kToolBar185) {
        if (id == 0)
            m_pToolBar->addSeparator();
        else
            m_pToolBar->addAction(AddCommand(id));
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    connect(m_pToolBar, &QToolBar::visibilityChanged, this, [this] { UpdateCommandUI(); });
    return true;
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar *bar = statusBar();
    m_pLinkBox = new QWidget(bar);
    auto *layout = new QHBoxLayout(m_pLinkBox);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    m_pLinkIcon = new QLabel(m_pLinkBox);
    m_pLinkIcon->setPixmap(GetLinkPaneBitmap());
    m_pLinkPane = new QLabel(m_pLinkBox);
    m_pLinkPane->setObjectName(QStringLiteral("LinkPane102"));
    QPalette pal = m_pLinkPane->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_pLinkPane->setPalette(pal);
    layout->addWidget(m_pLinkIcon);
    layout->addWidget(m_pLinkPane, 1);
    // A permanent widget stays in view, while a message set by showMessage covers only the
    // ordinary part of the status bar.
    bar->addPermanentWidget(m_pLinkBox);
    // Two thirds of the frame, but at least 100 pixels: a width of 900 gives 600, and a width of
    // 120 gives 100 instead of 80. resizeEvent repeats this formula, so both must change together.
    m_pLinkBox->setFixedWidth(qMax(100, width() * 2 / 3));
    bar->showMessage(GetIdleMessageText());
}

bool CMainFrame::CreateDockingWindows()
{
    m_pProjectPane = new CProjectView(GetLangText("IDS_CMainFrame_str30"), this);
    m_pProjectPane->setObjectName(QStringLiteral("ProjectPane134"));
    m_pBottomPane = new CFormViewPaneBack(GetLangText("IDS_CMainFrame_str31"), this);
    m_pBottomPane->setObjectName(QStringLiteral("BottomPane225"));
    m_pRunParamPane = new CPaneRunParam(GetLangText("IDS_CMainFrame_str8"), this);
    m_pRunParamPane->setObjectName(QStringLiteral("RunParamPane100"));
    // g_pFormViewPane is set by the tab view that the bottom pane creates in its constructor.
    // Later code reaches the tabs through it.
    if (!m_pProjectPane || !m_pBottomPane || !m_pRunParamPane || !g_pFormViewPane)
        return false;

    addDockWidget(Qt::LeftDockWidgetArea, m_pProjectPane);
    addDockWidget(Qt::BottomDockWidgetArea, m_pBottomPane);
    addDockWidget(Qt::RightDockWidgetArea, m_pRunParamPane);
    // The bottom pane spans the width under the tree, the documents and the values.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    // Without the two corner settings the side docks would reach down to the status bar and narrow
    // the bottom pane.
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    resizeDocks({m_pProjectPane, m_pRunParamPane}, {200, 260}, Qt::Horizontal);
    resizeDocks({m_pBottomPane}, {200}, Qt::Vertical);
    // A pane can also be closed by its own button, outside OnCommand; the signal keeps the menu
    // marks right in that case.
    for (QDockWidget *dock : {static_cast<QDockWidget *>(m_pProjectPane), static_cast<QDockWidget *>(m_pBottomPane),
                              static_cast<QDockWidget *>(m_pRunParamPane)})
        connect(dock, &QDockWidget::visibilityChanged, this, [this] { UpdateCommandUI(); });
    return true;
}

// Sets the menu texts in the current language and rebuilds the language menu. It can be run again
// after the language changes, because the old language entries are removed first.
void CMainFrame::TranslateMainMenu()
{
    for (auto it = m_CommandKeys.cbegin(); it != m_CommandKeys.cend(); ++it)
        if (QAction *action = m_Commands.value(it.key()))
            action->setText(GetLangText(it.value()));
    for (const auto &[menu, key] : m_PopupKeys)
        menu->setTitle(GetLangText(key));

    // The language menu: one entry per language, 291 + its position.
    for (QAction *old : m_pLanguageMenu->actions()) {
        m_pLanguageGroup->removeAction(old);
        // The id must leave the map before the action is deleted, or AddCommand would return the
        // dead pointer for the same id below. Deleting while looping is allowed because actions()
        // returned its own list.
        m_Commands.remove(old->data().toInt());
        delete old;
    }
    const QList<tagLanguage *> &list = theApp.m_LanguageList.GetLanguageList();
    for (int i = 0; i < list.size(); ++i) {
        const int id = ID_LANGUAGE_FIRST + i;
        QAction *action = AddCommand(id);
        // A language appears under its own name, not a translated one, so it gets no key and the
        // loop at the top leaves it alone.
        action->setText(list[i]->NAME);
        action->setCheckable(true);
        action->setChecked(list[i] == theApp.m_LanguageList.GetCurLanguage() ||
                           (g_pCurLanguage && list[i]->INDEX == g_pCurLanguage->INDEX));
        m_pLanguageGroup->addAction(action);
        m_pLanguageMenu->addAction(action);
        // The entry remembers its id, which depends on its position in the list: the third
        // language gets 293.
        list[i]->nMenuID = id;
    }
    UpdateCommandUI();
}

// Sets enabled and checked states from the real state of project, tabs and panes, so callers need
// not track what changed. Calling it too often is harmless.
void CMainFrame::UpdateCommandUI()
{
    // Showing or checking something may emit signals that lead back here; the flag ends that
    // recursion. An empty map means that the menus are not built yet.
    if (m_bUpdatingUI || m_Commands.isEmpty())
        return;
    m_bUpdatingUI = true;
    const bool open = m_pProject && m_pProject->IsOpen();
    // The count matters to the delete command alone: with one drive it is disabled, with two it is
    // enabled, so that command cannot be used on the last drive.
    const int drives = open ? m_pProject->GetDriveCount() : 0;
    const auto set = [this](int id, bool enabled) {
        if (QAction *a = m_Commands.value(id))
            a->setEnabled(enabled);
    };
    const auto check = [this](int id, bool checked) {
        if (QAction *a = m_Commands.value(id))
            a->setChecked(checked);
    };
    for (int id : kProjectCommands)
        set(id, open);
    set(ID_OPERATE_DEL, open && drives > 1);
    set(ID_VIEW_OUTPUTALARMHANDLE, m_bAlarmHandleTab);
    set(ID_VIEW_OUTPUTUNIT, m_bUnitTab);
    for (int n = 0; n < BOTTOM_TAB_COUNT; ++n)
        check(kBottomTabCommands[n], IsBottomTabShown(n));
    check(ID_VIEW_CLASSVIEW, Visible(m_pProjectPane));
    check(ID_VIEW_RUNPARA, Visible(m_pRunParamPane));
    check(ID_VIEW_TOTAL, Visible(m_pBottomPane));
    check(ID_VIEW_TOOLBAR, Visible(m_pToolBar));
    check(ID_VIEW_STATUS_BAR, Visible(statusBar()));
    // TranslateMainMenu writes the plain text and then calls this method, so the mnemonic is put
    // on again here.
    if (QAction *exit = m_Commands.value(ID_APP_EXIT_PROGRAM))
        exit->setText(GetLangText(QStringLiteral("IDS_APP_EXIT")) + QStringLiteral("(&X)"));
    check(theApp.m_nApplicationLook, true);
    const QList<tagLanguage *> &languages = theApp.m_LanguageList.GetLanguageList();
    for (int i = 0; i < languages.size(); ++i)
        check(ID_LANGUAGE_FIRST + i, g_pCurLanguage && languages[i]->INDEX == g_pCurLanguage->INDEX);
    m_bUpdatingUI = false;
}

// Runs a command as if the user had chosen it. States are refreshed first, so a command that is
// disabled right now is refused with false. True means that the command was triggered, not that it
// succeeded.
bool CMainFrame::RunCommand(int commandId)
{
    UpdateCommandUI();
    QAction *action = m_Commands.value(commandId);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

// Every action's trigger arrives here, from a menu, the tool bar, a shortcut or RunCommand.
void CMainFrame::OnCommand(int commandId)
{
    // A checkable action has already flipped its mark; the update below sets
    // it from the real state again.
    switch (commandId) {
    case ID_PRO_OPEN: OnOpenProject(); break;
    case ID_PRO_NEW: OnNewProject(); break;
    case ID_PRO_CLOSE: OnCloseProject(); break;
    case ID_FILE_SAVE_AS_PROJECT: OnSaveProjectAs(); break;
    case ID_OPERATE_ADD: OnAddDrive(); break;
    case ID_OPERATE_DEL: OnDeleteDrive(); break;
    case ID_OPERATE_ONLINE: OnConnectAll(); break;
    case ID_OPERATE_OFFLINE: OnDisconnectAll(); break;
    case ID_SOFT_SET: OnSoftwareSettings(); break;
    case ID_PASSWORD: OnSetLoginPassword(); break;
    case ID_FUNCCODE_FIND: OnFindFunCode(); break;
    case ID_FUNCCODE_COMPARE: OnCompareDefault(); break;
    case ID_HELP_HELP: OnHelp(); break;
    case ID_HELP_USER: OnUserManual(); break;
    case ID_OPERATOR_RESETVIEW: OnResetLayout(); break;
    case ID_APP_EXIT_PROGRAM: OnAppExit(); break;
    case ID_APP_ABOUT: theApp.OnAppAbout(); break;
    case ID_ENTER_ACCESS_CODE: OnEnterAccessCode(); break;
    case ID_LEAVE_HIDDEN_MODE: OnLeaveHiddenMode(); break;
    case ID_VIEW_CLASSVIEW: ToggleDock(m_pProjectPane); break;
    case ID_VIEW_RUNPARA: ToggleDock(m_pRunParamPane); break;
    case ID_VIEW_TOTAL:
        if (Visible(m_pBottomPane)) {
            // The tabs are hidden along with the pane, because UpdateStatisticsPane shows the pane
            // again as soon as it finds one tab shown.
            m_pBottomPane->hide();
            HideAllBottomTabs();
        } else {
            m_pBottomPane->show();
            RestoreBottomTabs();
            // If no tab came back, this hides the empty pane again.
            UpdateStatisticsPane();
        }
        break;
    case ID_VIEW_TOOLBAR: m_pToolBar->setVisible(m_pToolBar->isHidden()); break;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(statusBar()->isHidden()); break;
    case ID_FULL_SCREEN:
        // Full screen belongs to the oscilloscope window; without it F11 does nothing.
        if (g_pFormviewOsciListBar)
            g_pFormviewOsciListBar->OnFullScreen();
        break;
    case ID_VIEW_CUSTOMIZE:
    case ID_WINDOW_MANAGER:
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_SAVE:
        break;
    default:
        // The tab commands are searched in their table, so the position found is the tab index.
        // The remaining ids are tested by range; languages have room for 100 entries, ids 291 to
        // 390.
        for (int n = 0; n < BOTTOM_TAB_COUNT; ++n)
            if (commandId == kBottomTabCommands[n])
                ToggleBottomTab(n);
        if (commandId >= ID_VIEW_APPLOOK_FIRST && commandId <= ID_VIEW_APPLOOK_LAST)
            OnApplicationLook(commandId);
        else if (commandId >= ID_LANGUAGE_FIRST && commandId < ID_LANGUAGE_FIRST + 100)
            OnLanguage(commandId);
        break;
    }
    UpdateCommandUI();
}

// Switches one tab, then lets the pane follow: hiding the last shown tab hides the pane, and
// showing the first one brings it back.
void CMainFrame::ToggleBottomTab(int tab)
{
    if (IsBottomTabShown(tab))
        HideBottomTab(tab);
    else
        ShowBottomTab(tab);
    UpdateStatisticsPane();
}

void CMainFrame::ToggleDock(QWidget *dock)
{
    if (!dock)
        return;
    dock->setVisible(dock->isHidden());
}

// Keeps one rule: the bottom pane is shown exactly when at least one of its tabs is. The first
// shown tab settles it, so the loop ends there.
void CMainFrame::UpdateStatisticsPane()
{
    if (!m_pBottomPane)
        return;
    for (int n = 0; n < BOTTOM_TAB_COUNT; ++n) {
        if (IsBottomTabShown(n)) {
            // Testing first avoids a needless show() and the signals it may cause.
            if (m_pBottomPane->isHidden())
                m_pBottomPane->show();
            UpdateCommandUI();
            return;
        }
    }
    if (!m_pBottomPane->isHidden())
        m_pBottomPane->hide();
    UpdateCommandUI();
}

// OnCreate calls this with the stored id before any action exists; the menu mark is set later by
// UpdateCommandUI.
void CMainFrame::OnApplicationLook(int lookId)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    theApp.m_nApplicationLook = lookId;
    // One style for every look: the id is remembered and marked only.
    auto settings = OpenWorkspaceSettings();
    settings->setValue(QStringLiteral("ApplicationLook"), lookId);
    update();
    QApplication::restoreOverrideCursor();
}

void CMainFrame::ToggleFullScreen()
{
    if (!m_bFullScreen) {
        // The visibility of each pane must be noted before the panes are hidden below, or leaving
        // full screen would bring none of them back.
        menuBar()->hide();
        m_bToolBarVisible = Visible(m_pToolBar);
        m_bRunParamVisible = Visible(m_pRunParamPane);
        m_bProjectVisible = Visible(m_pProjectPane);
        m_bBottomVisible = Visible(m_pBottomPane);
        for (QWidget *w : {static_cast<QWidget *>(m_pToolBar), static_cast<QWidget *>(m_pRunParamPane),
                           static_cast<QWidget *>(m_pProjectPane), static_cast<QWidget *>(m_pBottomPane)})
            if (w)
                w->hide();
        // Maximized state and geometry are taken before showFullScreen changes them.
        m_bWasMaximized = isMaximized();
        m_FullScreenGeometry = saveGeometry();
        showFullScreen();
        m_bFullScreen = 1;
    } else {
        menuBar()->show();
        if (m_bToolBarVisible)
            m_pToolBar->show();
        if (m_bRunParamVisible)
            m_pRunParamPane->show();
        if (m_bProjectVisible)
            m_pProjectPane->show();
        if (m_bBottomVisible)
            m_pBottomPane->show();
        // Full screen is left first, then the old geometry is applied, and maximizing comes last
        // so that the normal size underneath is kept.
        showNormal();
        restoreGeometry(m_FullScreenGeometry);
        if (m_bWasMaximized)
            showMaximized();
        m_bFullScreen = 0;
    }
    UpdateCommandUI();
}

// Null is allowed and counts as no open project, which disables the project commands.
void CMainFrame::SetProject(CShellProject *pProject)
{
    m_pProject = pProject;
    UpdateCommandUI();
}

// Shows a text in the link pane and, because it may be cut off there, as the tooltip too. It
// disappears by itself after about ten seconds without a new text.
void CMainFrame::ShowLinkPaneMessage(const QString &text)
{
    m_strStatusText = text;
    m_strStatusTip = text;
    m_pLinkPane->setText(text);
    m_pLinkBox->setToolTip(text);
    m_nStatusTicks = 0;
    // A running timer keeps its beat; the counter alone starts again.
    if (!m_bStatusTimer) {
        m_bStatusTimer = true;
        m_StatusTimer.start(1000, this);
    }
}

void CMainFrame::OnStatusTimer()
{
    // The text goes on the eleventh tick. With the timer just started that is 11 seconds; a text
    // that arrives between two beats of a running timer lasts between 10 and 11.
    if (++m_nStatusTicks > 10) {
        m_strStatusText.clear();
        m_strStatusTip.clear();
        m_pLinkPane->clear();
        m_pLinkBox->setToolTip(QString());
        m_nStatusTicks = 0;
        // Clearing the flag lets the next message start the timer again.
        m_bStatusTimer = false;
        m_StatusTimer.stop();
    }
}

void CMainFrame::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_StatusTimer.timerId())
        OnStatusTimer();
    QMainWindow::timerEvent(event);
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A resize can arrive before the status bar has been created.
    if (m_pLinkBox)
        m_pLinkBox->setFixedWidth(qMax(100, width() * 2 / 3));
}

// Receives what SetMainWndMessage sends. lParam points to the sender's QString and is read only
// during this call; without a text the message is cleared.
LRESULT CMainFrame::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    if (wParam == AFX_IDS_IDLEMESSAGE)
        statusBar()->showMessage(GetIdleMessageText());
    else if (lParam)
        statusBar()->showMessage(*reinterpret_cast<const QString *>(lParam));
    else
        statusBar()->clearMessage();
    return 0;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CMessageWnd::WindowProc(message, wParam, lParam);
    // The commands follow within a tenth of a second, once for all the
    // messages of that time: the drives post thousands a second.
    if (!m_bCommandUIQueued) {
        m_bCommandUIQueued = true;
        QTimer::singleShot(COMMAND_UI_DELAY_MS, this, [this] {
            // The flag is reset before the update, so a message that arrives during the update
            // queues another one and is not missed.
            m_bCommandUIQueued = false;
            UpdateCommandUI();
        });
    }
    return result;
}

// Connects each message to its member function. A new message needs a row here and a handler with
// the same signature.
void CMainFrame::RegisterMessageHandlers()
{
    using Member = LRESULT (CMainFrame::*)(WPARAM, LPARAM);
    const std::pair<UINT, Member> map[] = {
        {WM_MACHINE_STATUS_WORDS, &CMainFrame::OnMachineStatusWords},
        {WM_MACHINE_STATE_RECORDED, &CMainFrame::OnMachineStateRecorded},
        {WM_MACHINE_PARAM_VALUE, &CMainFrame::OnMachineParamValue},
        {WM_MACHINE_FAULT, &CMainFrame::OnMachineFault},
        {WM_MACHINE_LINK_STATE, &CMainFrame::OnMachineLinkState},
        {WM_MACHINE_LINK_LOST, &CMainFrame::OnMachineLinkLost},
        {WM_HIDDEN_MODE_CHANGED, &CMainFrame::OnHiddenModeChanged},
        {WM_DOWNLOAD_PROGRESS, &CMainFrame::OnDownloadProgress},
        {WM_OSCI_COMMAND_REPLY, &CMainFrame::OnOsciCommandReply},
        {WM_MACHINE_COMMU_STATUS, &CMainFrame::OnMachineCommuStatus},
        {WM_MACHINE_UNIT_DATA, &CMainFrame::OnMachineUnitData},
        {WM_MACHINE_ALARM_HANDLE, &CMainFrame::OnMachineAlarmHandle},
        {WM_MACHINE_CONTROL_CHANNEL, &CMainFrame::OnMachineControlChannel},
        {WM_MACHINE_CABINET_COUNT, &CMainFrame::OnMachineCabinetCount},
        {WM_MACHINE_STOP_UNCONFIRMED, &CMainFrame::OnMachineStopUnconfirmed},
        {WM_TREELIST_SELECTION_DRAWN, &CMainFrame::OnTreeListSelectionDrawn},
        {WM_SETMESSAGESTRING, &CMainFrame::OnSetMessageString},
    };
    for (const auto &[message, member] : map)
        SetMessageHandler(message, [this, member](WPARAM w, LPARAM l) { return (this->*member)(w, l); });
    // The drives post thousands of these a second. Each status read is a
    // sample of a polled capture, so those all arrive; the other two only
    // make views show the values the drive object holds.
    SetBatchDelay(DRIVE_NOTIFY_BATCH_MS);
    SetPostMode(WM_MACHINE_STATUS_WORDS, POST_BATCHED);
    SetPostMode(WM_MACHINE_PARAM_VALUE, POST_MERGED);
    SetPostMode(WM_MACHINE_UNIT_DATA, POST_MERGED);
}

void CMainFrame::SaveWorkspace()
{
    auto settings = OpenWorkspaceSettings();
    settings->setValue(QStringLiteral("Workspace/State"), saveState());
}

void CMainFrame::RestoreWorkspace()
{
    auto settings = OpenWorkspaceSettings();
    const QByteArray state = settings->value(QStringLiteral("Workspace/State")).toByteArray();
    // On the first start there is no saved state, and the layout made by CreateDockingWindows
    // stays.
    if (!state.isEmpty())
        restoreState(state);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // A refusal ignores the event, which keeps the frame open and leaves the saved layout
    // untouched.
    if (!ConfirmClose()) {
        event->ignore();
        return;
    }
    // Full screen hides the bars and panes. It is left before saving, or the next start would
    // restore a layout with all of them hidden.
    if (m_bFullScreen)
        ToggleFullScreen();
    SaveWorkspace();
    event->accept();
}

void CMainFrame::OnAppExit()
{
    // Goes through closeEvent, so the exit command asks for the same confirmation and saves the
    // same layout as the window's close button.
    close();
}

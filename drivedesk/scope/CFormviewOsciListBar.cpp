/*
 * Holds the tool bar and the channel list under the chart and passes the tool buttons' commands to
 * its own handlers or to the chart view. A click runs OnCommand and then UpdateToolBarStates,
 * which asks IsCommandEnabled and IsCommandChecked for the new state of the buttons. Those answers
 * come from the view's capture and trend, the global channel array and the locks kept here. After
 * construction the bar needs OnInitialUpdate, which creates the columns, links the view and loads
 * its stored data.
 */
#include "CFormviewOsciListBar.h"

#include "CFormviewOsciView.h"
#include "CReportCtrl.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "LanguageText.h"

#include <QAction>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

#include <algorithm>

CFormviewOsciListBar *g_pFormviewOsciListBar = nullptr;
// Set in OnInitialUpdate, whereas g_pFormviewOsciListBar is set by the constructor; between the
// two calls the bar exists but has no columns yet.
CFormviewOsciListBar *g_pOsciListBarReady = nullptr;
void (*g_pfnOsciToggleFullScreen)() = nullptr;
// While this is null, the full-screen button is shown unchecked.
bool (*g_pfnOsciIsFullScreen)() = nullptr;

namespace {

// The tool bar's layout, the list's top edge and HeightForRows all rely on this height.
constexpr int TOOL_BAR_HEIGHT = 33;
constexpr int LIST_CONTROL_ID = 1113;

// The tool bar's buttons in order (0 a separator), their tool-tip keys and
// the short glyph drawn on each.
struct tagToolButton {
    int id;
    const char *key;
    const char *glyph;
};
// The id is stored in the action and passed to OnCommand as it stands. A new button needs a case
// there or in the chart view's OnCommand.
constexpr tagToolButton TOOL_BUTTONS[] = {
    {32797, "IDS_OSC_TOOL_START_Str", ">"},    {32798, "IDS_OSC_TOOL_PAUSE_Str", "||"},
    {32799, "IDS_OSC_TOOL_STOP_Str", "[]"},    {0, nullptr, nullptr},
    {32800, "IDS_OSC_TOOL_PREVIOUS_Str", "|<"}, {32801, "IDS_OSC_TOOL_FORWARD_Str", "<"},
    {32802, "IDS_OSC_TOOL_BACK_Str", ">"},      {32803, "IDS_OSC_TOOL_NEXT_Str", ">|"},
    {0, nullptr, nullptr},                      {32804, "IDS_OSC_TOOL_SELECT_Str", "Z"},
    {32805, "IDS_OSC_TOOL_TIME_Str", "T"},      {32806, "IDS_OSC_TOOL_COUNTER_Str", "-x"},
    {0, nullptr, nullptr},                      {32807, "IDS_OSC_TOOL_ADD_Str", "+"},
    {32808, "IDS_OSC_TOOL_DEL_Str", "-"},       {0, nullptr, nullptr},
    {32809, "IDS_OSC_TOOL_UP_Str", "^"},        {32810, "IDS_OSC_TOOL_DOWN_Str", "v"},
    {0, nullptr, nullptr},                      {32811, "IDS_OSC_TOOL_FAULT_Str", "F"},
    {0, nullptr, nullptr},                      {32844, "IDS_OSC_TOOL_OPEN_Str", "O"},
    {32845, "IDS_OSC_TOOL_SAVE_Str", "S"},      {0, nullptr, nullptr},
    {32907, "IDS_OSC_TOOL_PRINTPRE_Str", "Pv"}, {32906, "IDS_OSC_TOOL_PRINT_Str", "P"},
    {32908, "IDS_OSC_TOOL_COLORSET_Str", "C"},  {0, nullptr, nullptr},
    {32846, "IDS_OSC_TOOL_FULL_Str", "[ ]"},
};

QIcon ToolIcon(const char *glyph)
{
    QPixmap tile(20, 20);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setPen(QColor(40, 40, 90));
    // With a one-pixel pen the frame covers pixels 1 to 18 in both directions, the same square in
    // which the glyph is centred.
    painter.drawRect(1, 1, 17, 17);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(1, 1, 18, 18), Qt::AlignCenter, QString::fromLatin1(glyph));
    return QIcon(tile);
}

bool Checkable(int id)
{
    return id == 32804 || id == 32806 || id == 32846;
}

// The columns: title key (none for the check box and the swatch), width, centred.
struct tagListColumn {
    const char *key;
    int width;
    bool centred;
};
// The order here gives the column numbers, starting at 0 for the check box.
constexpr tagListColumn LIST_COLUMNS[] = {
    {nullptr, 25, false},
    {nullptr, 15, false},
    {"IDS_CFormviewOsciListBar_str1", 130, false},
    {"IDS_CFormviewOsciListBar_str2", 65, true},
    {"IDS_CFormviewOsciListBar_str3", 80, true},
    {"IDS_CFormViewMould_str1", 65, true},
    {"IDS_CFormviewOsciListBar_str4", 65, true},
    {"IDS_CFormviewOsciListBar_str5", 65, true},
    {"IDS_CFormviewOsciListBar_str6", 65, true},
    {"IDS_CFormviewOsciListBar_str7", 70, true},
    {"IDS_CFormviewModifyPara_str5", 60, true},
    {"IDS_CFormviewModifyPara_str4", 60, true},
    {"IDS_CFormViewMould_str2", 40, true},
    {"IDS_CFormviewOsciListBar_str10", 65, true},
    {"IDS_CFormviewOsciListBar_str11", 70, true},
};

} // namespace

CFormviewOsciListBar::CFormviewOsciListBar(QWidget *parent) : QWidget(parent)
{
    g_pFormviewOsciListBar = this;
    g_bOsciUnsaved = 0;
    CreateToolBar();
    m_pList = new CReportCtrl(this);
    m_pList->setObjectName(QString::number(LIST_CONTROL_ID));
    connect(m_pList, &CReportCtrl::ItemChanged, this, &CFormviewOsciListBar::OnListItemChanged);
}

CFormviewOsciListBar::~CFormviewOsciListBar()
{
    // g_pFormviewOsciListBar is the main frame's to clear (project open,
    // new and close); a list bar destroyed without it must not linger there.
    if (g_pOsciListBarReady == this)
        g_pOsciListBarReady = nullptr;
    // The comparison keeps the pointer of a newer list bar that has already taken this one's
    // place.
    if (g_pFormviewOsciListBar == this)
        g_pFormviewOsciListBar = nullptr;
}

CFormviewOsciView *CFormviewOsciListBar::View() const
{
    // Before OnInitialUpdate, or when that was given no view, the global view is used. It can be
    // null as well, so callers test the result.
    return m_pOsciView ? m_pOsciView : g_pFormviewOsciView;
}

void CFormviewOsciListBar::CreateToolBar()
{
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setObjectName(QStringLiteral("382"));
    m_pToolBar->setIconSize(QSize(20, 20));
    m_pToolBar->setMovable(false);
    for (const tagToolButton &b : TOOL_BUTTONS) {
        // Separators carry no glyph or key, so they must be handled before ToolIcon and the text
        // lookup.
        if (!b.id) {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction *action = m_pToolBar->addAction(ToolIcon(b.glyph), QString());
        action->setData(b.id);
        action->setObjectName(QString::number(b.id));
        action->setToolTip(GetLangText(QString::fromLatin1(b.key)));
        action->setCheckable(Checkable(b.id));
        const int id = b.id;
        connect(action, &QAction::triggered, this, [this, id] {
            OnCommand(id);
            // Qt has already flipped a checkable button when this runs; the update sets it back to
            // the state the command really left.
            UpdateToolBarStates();
        });
    }
    m_pToolBar->setGeometry(0, 0, 550, TOOL_BAR_HEIGHT);
}

// Null when no button has the id. Separators have no data and read as 0, so an id of 0 would find
// the first of them.
QAction *CFormviewOsciListBar::ToolAction(int id) const
{
    for (QAction *action : m_pToolBar->actions())
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

void CFormviewOsciListBar::OnInitialUpdate(CFormviewOsciView *pView)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    font.setStyleHint(QFont::SansSerif);
    m_pList->setFont(font);
    m_pList->SetExtendedStyle(m_pList->GetExtendedStyle() | CReportCtrl::LVS_EX_GRIDLINES
                              | CReportCtrl::LVS_EX_FULLROWSELECT | CReportCtrl::LVS_EX_CHECKBOXES
                              | CReportCtrl::LVS_EX_SUBITEMIMAGES);
    g_pOsciListBarReady = this;
    m_pList->FitToParent();
    InitColumns();
    m_pOsciView = pView;
    // Called directly because resizeEvent does no layout while the bar is hidden.
    OnSize(width(), height());
    // The drives get their signal tables before the view restores its channels below.
    for (CMachine *drive : g_ProjectManage.m_MachineList)
        SelectOsciSignalTable(drive);
    if (CFormviewOsciView *view = View()) {
        // The reset comes first, so it does not undo what the three calls after it load.
        view->ResetOscilloscope();
        view->ReadScaleHexFiles();
        view->RestoreChannelSnapshot();
        view->ReadMaxMinFiles();
    }
    UpdateToolBarStates();
}

void CFormviewOsciListBar::InitColumns()
{
    int column = 0;
    for (const tagListColumn &c : LIST_COLUMNS) {
        // Titles are cut to 199 characters.
        const QString title = c.key ? GetLangText(QString::fromLatin1(c.key)).left(199) : QString();
        m_pList->InsertColumn(column++, title, c.centred ? CReportCtrl::LVCFMT_CENTER : CReportCtrl::LVCFMT_LEFT,
                              c.width);
    }
}

void CFormviewOsciListBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        OnSize(width(), height());
}

int CFormviewOsciListBar::HeightForRows(int rows) const
{
    const QHeaderView *titles = m_pList->horizontalHeader();
    // The larger value counts, since the header may not have its final height before the first
    // layout. With a header of 25, rows of 30 and a frame of 1, three rows need 33 + 25 + 90 + 2 =
    // 150 pixels.
    const int header = std::max(titles->sizeHint().height(), titles->height());
    return TOOL_BAR_HEIGHT + header + rows * m_pList->verticalHeader()->defaultSectionSize() +
           2 * m_pList->frameWidth();
}

void CFormviewOsciListBar::OnSize(int width, int height)
{
    // A bar narrower than 550 still gets controls laid out for 550, which its edge then cuts off:
    // a width of 400 gives w = 550. The list's height stops at 0 when the bar is lower than the
    // tool bar.
    const int w = std::max(width, 550);
    const int left = m_pToolBar->geometry().left();
    m_pToolBar->setGeometry(left, 0, w - left, TOOL_BAR_HEIGHT);
    m_pList->setGeometry(left, TOOL_BAR_HEIGHT, w, std::max(0, height - TOOL_BAR_HEIGHT));
}

// Returns whether the command was handled. The tool bar ignores the result and refreshes its
// buttons either way.
bool CFormviewOsciListBar::OnCommand(int id)
{
    CFormviewOsciView *view = View();
    switch (id) {
    case ID_OSCI_RUN: OnRun(); return true;
    case ID_OSCI_PAUSE: OnPause(); return true;
    case ID_OSCI_STOP: CFormviewOsciView::StopOscilloscope(view); return true;
    case ID_OSCI_BOX_ZOOM:
        // The mode flips even without a view; IsCommandChecked reads it for the button's pressed
        // look.
        m_bZoomBoxMode = m_bZoomBoxMode ? 0 : 1;
        if (view)
            view->OnCommand(id);
        return true;
    case ID_OSCI_INVERT: OnInvert(); return true;
    case ID_OSCI_ADD: OnAddChannels(); return true;
    case ID_OSCI_DELETE: OnDelete(); return true;
    case ID_OSCI_MOVE_UP: OnMove(-1); return true;
    case ID_OSCI_MOVE_DOWN: OnMove(1); return true;
    case ID_OSCI_FAULT_WAVE: OnFaultWaveform(); return true;
    case ID_OSCI_SAVE:
        if (view)
            view->OnSaveWave();
        return true;
    case ID_OSCI_FULL_SCREEN: OnFullScreen(); return true;
    case ID_OSCI_COLORS: OnColors(); return true;
    // Without a view these commands count as not handled.
    default:
        // The rest are the chart view's own commands.
        return view && view->OnCommand(id);
    }
}

// Without a view every command is disabled. Otherwise the answer is worked out anew on each call,
// and commands without a case are enabled.
bool CFormviewOsciListBar::IsCommandEnabled(int id) const
{
    const CFormviewOsciView *view = View();
    if (!view)
        return false;
    const COsciCapture &capture = view->m_Capture;
    const bool running = capture.m_bRunning != 0, paused = capture.m_bPaused != 0;
    const bool channels = g_OsciChannelCount > 0;
    int fill = 0, span = 0, newest = 0;
    // The cast is there because Trend is called on a view that is const here; this method just
    // reads the counters.
    const_cast<CFormviewOsciView *>(view)->Trend().GetCounters(&fill, &span, &newest);
    switch (id) {
    // Run also resumes: it is offered while paused or stopped, but not during a capture that is
    // going on.
    case ID_OSCI_RUN: return channels && view->AnyChannelDriveOnline() && (paused || !running);
    case ID_OSCI_PAUSE: return running && !paused;
    case ID_OSCI_STOP: return running;
    // Records count from 1, so there is a previous one from record 2 on.
    case ID_OSCI_PREVIOUS: return capture.m_nRecord > 1 && !running;
    // There must be more data up to newest than one span shows: with a span of 100, newest = 99
    // gives 100 > 100 and stays disabled, 149 gives 150 > 100 and enables it.
    case ID_OSCI_QUARTER_BACK: return !running && span != 0 && newest + 1 > span;
    // Points must remain after newest: with a fill of 200, newest = 199 is the last one and
    // disables the button.
    case ID_OSCI_QUARTER_FORWARD: return !running && newest + 1 < fill;
    case ID_OSCI_NEXT: return capture.m_nRecord < capture.m_nRecordCount && !running;
    case ID_OSCI_INVERT: {
        const int row = SelectedRow();
        // The row is tested first because SelectedRow can be negative, which must not reach
        // RecordOfRow or the channel array.
        return row >= 0 && g_OsciChannel[RecordOfRow(row)].bInvertible != 0;
    }
    case ID_OSCI_DELETE: return channels && !m_bDeleteLock;
    case ID_OSCI_MOVE_UP:
    case ID_OSCI_MOVE_DOWN: return channels;
    case ID_OSCI_FAULT_WAVE: {
        const CMachine *drive = m_pMachine;
        const auto &list = g_ProjectManage.m_MachineList;
        // The remembered drive may have left the project, so its pointer is only compared with the
        // list here. The next line reads the drive's members after inProject has proved true.
        const bool inProject = drive && std::find(list.begin(), list.end(), drive) != list.end();
        return !running && inProject && drive->m_nLinkState == 0 && drive->GetLinkKind() == 1 && !m_bFaultRequestLock;
    }
    case ID_OSCI_OPEN:
    case ID_OSCI_PRINT:
    case ID_OSCI_PRINT_PREVIEW: return !running;
    default: return true;
    }
}

bool CFormviewOsciListBar::IsCommandChecked(int id) const
{
    switch (id) {
    case ID_OSCI_BOX_ZOOM: return m_bZoomBoxMode != 0;
    case ID_OSCI_INVERT: {
        const int row = SelectedRow();
        return row >= 0 && g_OsciChannel[RecordOfRow(row)].bInverted != 0;
    }
    case ID_OSCI_FULL_SCREEN: return g_pfnOsciIsFullScreen && g_pfnOsciIsFullScreen();
    default: return false;
    }
}

// Works through the buttons one by one; separators read as id 0 and are passed over.
void CFormviewOsciListBar::UpdateToolBarStates()
{
    for (QAction *action : m_pToolBar->actions()) {
        const int id = action->data().toInt();
        if (!id)
            continue;
        // While drives are being deleted the run button keeps its state.
        if (id == ID_OSCI_RUN && g_bMachineListChanging)
            continue;
        action->setEnabled(IsCommandEnabled(id));
        // Calling setChecked does not emit triggered, so the update cannot start a command.
        if (action->isCheckable())
            action->setChecked(IsCommandChecked(id));
    }
}

// Each counter advances only while its lock is set and returns to 0 with the release, so the next
// lock gets its full number of ticks. For the delete lock, ticks 1 and 2 keep it and tick 3
// releases it; the fault request lock goes at tick 6.
void CFormviewOsciListBar::OnLockTimerTick()
{
    // About 0.6 s and 1.2 s of 200 ms ticks.
    if (m_bDeleteLock && ++m_nDeleteTicks >= 3) {
        m_bDeleteLock = 0;
        m_nDeleteTicks = 0;
    }
    if (m_bFaultRequestLock && ++m_nFaultTicks >= 6) {
        m_bFaultRequestLock = 0;
        m_nFaultTicks = 0;
    }
}

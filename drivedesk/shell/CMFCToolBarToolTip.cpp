/*
 * Turns mouse movement over the tool bar into tooltips and status-bar prompts, both looked up by
 * command id. Buttons are child widgets with their own mouse events, so an event filter on the bar
 * and on each button's widget brings those events to one place in bar coordinates. HitTest then
 * finds the action under the point, and the text goes to the main frame through SetMainWndMessage.
 */
#include "CMFCToolBarToolTip.h"

#include "LanguageText.h"
#include "ShellCommands.h"
#include "WinMessage.h"

#include <QAction>
#include <QActionEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace {

// The fixed table of command ids and their keys.
constexpr std::pair<int, const char *> kCommandKeys[] = {
    {134, "IDS_VIEW_CLASSVIEW"},
    {149, "IDS_VIEW_OUTPUTWND"},
    {150, "IDS_VIEW_PROPERTIESWND"},
    {220, "IDS_VIEW_OUTPUTALARM"},
    {222, "IDS_VIEW_OUTPUTSELECTPARA"},
    {223, "IDS_VIEW_HistoryAlarm"},
    {225, "IDS_VIEW_RUNPARA"},
    {32783, "IDS_MENU_OPERATE_OFFLINE"},
    {32784, "IDS_MENU_OPERATE_ONLINE"},
    {32785, "IDS_MENU_HELP_HELP"},
    {32797, "IDS_OSC_TOOL_START_Str"},
    {32798, "IDS_OSC_TOOL_PAUSE_Str"},
    {32799, "IDS_OSC_TOOL_STOP_Str"},
    {32800, "IDS_OSC_TOOL_PREVIOUS_Str"},
    {32801, "IDS_OSC_TOOL_FORWARD_Str"},
    {32802, "IDS_OSC_TOOL_BACK_Str"},
    {32803, "IDS_OSC_TOOL_NEXT_Str"},
    {32804, "IDS_OSC_TOOL_SELECT_Str"},
    {32805, "IDS_OSC_TOOL_TIME_Str"},
    {32806, "IDS_OSC_TOOL_COUNTER_Str"},
    {32807, "IDS_OSC_TOOL_ADD_Str"},
    {32808, "IDS_OSC_TOOL_DEL_Str"},
    {32809, "IDS_OSC_TOOL_UP_Str"},
    {32810, "IDS_OSC_TOOL_DOWN_Str"},
    {32811, "IDS_OSC_TOOL_FAULT_Str"},
    {32812, "IDS_FUNCCODE_FIND"},
    {32813, "IDS_Pro_NEW"},
    {32814, "IDS_Pro_OPEN"},
    {32815, "IDS_Pro_CLOSE"},
    {32816, "IDS_FUNCCODE_COMPARE"},
    {32837, "IDS_OPERATOR_RESETVIEW"},
    {32838, "IDS_FILE_SAVE_AS"},
    {32839, "IDS_APP_EXIT"},
    {32840, "IDS_MENU_OPERATE_DEL"},
    {32841, "IDS_MENU_OPERATE_ADD"},
    {32844, "IDS_OSC_TOOL_OPEN_Str"},
    {32845, "IDS_OSC_TOOL_SAVE_Str"},
    {32846, "IDS_OSC_TOOL_FULL_Str"},
    {32879, "IDS_VIEW_OUTPUTALARMHANDLE"},
    {32881, "IDS_VIEW_OUTPUTUNIT"},
    {32906, "IDS_OSC_TOOL_PRINT_Str"},
    {32907, "IDS_OSC_TOOL_PRINTPRE_Str"},
    {32908, "IDS_OSC_TOOL_COLORSET_Str"},
    {57664, "IDS_MENU_HELP_ABOUT"},
};

// The exit button has a tooltip but never a status prompt.
constexpr int kNoPromptCommand = 32839;

} // namespace

// The text travels as a pointer to the caller's QString, good only while the call lasts. It must
// therefore be sent, not posted. Before the main frame has set g_hMainWnd the text is dropped.
void SetMainWndMessage(const QString &text, bool idle)
{
    if (!g_hMainWnd)
        return;
    if (idle)
        SendMessage(g_hMainWnd, WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
    else
        SendMessage(g_hMainWnd, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(&text));
}

CMFCToolBarToolTip::CMFCToolBarToolTip(QWidget *parent) : QToolBar(parent)
{
    setMouseTracking(true);
    // The bar filters itself too, so moves over gaps and separators take the same path as moves
    // over buttons.
    installEventFilter(this);
}

QString CMFCToolBarToolTip::GetCommandTextKey(int commandId)
{
    for (const auto &[id, key] : kCommandKeys)
        if (id == commandId)
            return QString::fromLatin1(key);
    return QString();
}

int CMFCToolBarToolTip::GetCommandId(const QAction *action)
{
    if (!action || action->isSeparator())
        return 0;
    // An action without data gives 0, which has no entry in the key table.
    return action->data().toInt();
}

int CMFCToolBarToolTip::HitTest(const QPoint &point) const
{
    const QList<QAction *> list = actions();
    for (int i = 0; i < list.size(); ++i) {
        QWidget *w = widgetForAction(list[i]);
        // Buttons that are not visible, such as those pushed into the overflow menu, are passed
        // over.
        if (w && w->isVisible() && w->geometry().contains(point))
            return i;
    }
    return -1;
}

bool CMFCToolBarToolTip::OnUserToolTip(int commandId, QString &text)
{
    const QString key = GetCommandTextKey(commandId);
    if (!key.isEmpty()) {
        text = GetLangText(key);
        SetMainWndMessage(text);
    }
    return true;
}

void CMFCToolBarToolTip::OnMouseMove(const QPoint &point)
{
    const int button = HitTest(point);
    // Moves within one button stop here, so the frame gets one message per change of button and
    // not one per pixel.
    if (button == m_nHoveredButton)
        return;
    m_nHoveredButton = button;
    QString prompt;
    const QList<QAction *> list = actions();
    if (button >= 0 && button < list.size()) {
        const int id = GetCommandId(list[button]);
        const QString key = GetCommandTextKey(id);
        if (id != kNoPromptCommand && !key.isEmpty())
            prompt = GetLangText(key);
    }
    // The prompt stays empty over a separator, a gap or a command without a key, which clears the
    // text of the button just left.
    SetMainWndMessage(prompt);
}

void CMFCToolBarToolTip::OnMouseLeave()
{
    // Forgetting the button makes a return to the same one count as a change, so its prompt
    // appears again.
    m_nHoveredButton = -1;
    SetMainWndMessage(QString(), true);
}

QSize CMFCToolBarToolTip::minimumSizeHint() const
{
    const QSize base = QToolBar::minimumSizeHint();
    return orientation() == Qt::Horizontal ? base.expandedTo(QSize(40, 16)) : base.expandedTo(QSize(16, 40));
}

void CMFCToolBarToolTip::actionEvent(QActionEvent *event)
{
    QToolBar::actionEvent(event);
    if (event->type() == QEvent::ActionAdded) {
        // The tool bar makes a button's widget while handling the event, so the base class must
        // run first.
        if (QWidget *w = widgetForAction(event->action())) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
    }
}

bool CMFCToolBarToolTip::ShowToolTipAt(const QPoint &barPoint, const QPoint &globalPoint)
{
    const int button = HitTest(barPoint);
    const QList<QAction *> list = actions();
    if (button < 0 || button >= list.size() || list[button]->isSeparator()) {
        QToolTip::hideText();
        // True consumes the event, so the button does not show a tooltip of its own afterwards.
        return true;
    }
    // The action's own tooltip is the fallback; OnUserToolTip replaces it only for commands in the
    // key table.
    QString text = list[button]->toolTip();
    OnUserToolTip(GetCommandId(list[button]), text);
    QToolTip::showText(globalPoint, text, this);
    return true;
}

bool CMFCToolBarToolTip::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    // A button reports points from its own corner. With a button at (60, 2), its point (5, 5)
    // becomes (65, 7) on the bar, which HitTest needs.
    const auto toBar = [&](const QPoint &p) { return w == this ? p : w->mapTo(this, p); };
    switch (event->type()) {
    case QEvent::MouseMove:
        OnMouseMove(toBar(static_cast<QMouseEvent *>(event)->position().toPoint()));
        // Moves are only observed; returning false below lets the button still handle them.
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        return ShowToolTipAt(toBar(help->pos()), help->globalPos());
    }
    default:
        break;
    }
    return false;
}

bool CMFCToolBarToolTip::event(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        OnMouseLeave();
    return QToolBar::event(event);
}

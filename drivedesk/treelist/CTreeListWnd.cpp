/*
 * Joins a Qt scroll area to the message-driven tree-list: Qt events, scroll bars and editor
 * signals become window messages, which WindowProc hands to TreeListWndProc. Input wraps
 * WindowProc for mouse and keys and holds the modifiers of the event meanwhile. WindowProc counts
 * its nesting, so a destruction asked for inside a message waits for the outermost call to return.
 * The constructor only prepares the widget; CreateWnd must succeed before size, show and palette
 * changes are passed on.
 */
#include "CTreeListWnd.h"
#include "CTreeListEditFilter.h"
#include "CTreeListHeader.h"
#include "CTreeListTip.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {

// Puts x in the low word and y in the high word. The signed 16-bit step keeps positions left of or
// above the viewport: -1 travels as 0xFFFF.
LPARAM PackPoint(const QPointF &p)
{
    const auto x = std::uint16_t(std::int16_t(p.x()));
    const auto y = std::uint16_t(std::int16_t(p.y()));
    return LPARAM(MakeWordPair(x, y));
}

WPARAM KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM k = 0;
    if (buttons & Qt::LeftButton)
        k |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        k |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        k |= MK_CONTROL;
    return k;
}

// The virtual-key code of a Qt key, 0 for keys without one.
WPARAM VirtualKey(int key)
{
    // Qt's codes for letters and digits equal the virtual-key codes. The function keys are shifted
    // in one block, so F5 gives 0x70 + 4 = 0x74.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return WPARAM(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return WPARAM(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    }
    return 0;
}

} // namespace

// Asks the control for the modifiers of the input being handled, and the application if the state
// has no window yet. Keys other than these three count as not held.
bool TL_KeyHeld(const TreeListState &st, int vk)
{
    const Qt::KeyboardModifiers mods = st.wnd ? st.wnd->KeyModifiers() : QGuiApplication::keyboardModifiers();
    switch (vk) {
    case VK_SHIFT_TL: return mods & Qt::ShiftModifier;
    case VK_CONTROL_TL: return mods & Qt::ControlModifier;
    case VK_MENU_TL: return mods & Qt::AltModifier;
    }
    return false;
}

// A handle of another kind of window gives null, so callers have to check the result.
CTreeListWnd *TreeListFromHandle(HWND hWnd)
{
    return dynamic_cast<CTreeListWnd *>(CMessageWnd::FromHandle(hWnd));
}

CTreeListWnd::CTreeListWnd(DWORD style, UINT id, HWND parent, QWidget *parentWidget)
    : QAbstractScrollArea(parentWidget), CMessageWnd(nullptr)
{
    m_State.wnd = this;
    m_State.hwnd = GetSafeHwnd();
    m_State.parent = parent;
    m_State.id = id;
    m_State.style = style;
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape((style & TL_WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    // Qt clears nothing before a paint, so WM_PAINT has to cover the whole area it is given.
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    // Only moves of the bar by the user become scroll messages. m_bScrollFromControl mutes the
    // changes made in SetScrollBar and SetScrollPos, which would otherwise come back to the
    // control as input.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_bScrollFromControl)
            WindowProc(WM_VSCROLL, WPARAM(MakeWordPair(SB_THUMBPOSITION, std::uint16_t(v))), 0);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_bScrollFromControl)
            WindowProc(WM_HSCROLL, WPARAM(MakeWordPair(SB_THUMBPOSITION, std::uint16_t(v))), 0);
    });
    // One filter serves each editor in turn; as a child of this object it is deleted with it.
    m_pEditFilter = new CTreeListEditFilter(this);
    connect(&m_TipTimer, &QTimer::timeout, this, [this]() { WindowProc(WM_TIMER, TL_TIP_TIMER, 0); });
}

CTreeListWnd::~CTreeListWnd()
{
    DestroyTip();
    if (m_bCreated && !m_State.destroyed) {
        // Torn down with its Qt parent: the parent may be half gone already.
        m_State.parent = nullptr;
        // TreeListWndProc is called directly because WindowProc refuses messages at depth 0 once a
        // destruction is pending.
        TreeListWndProc(GetSafeHwnd(), WM_DESTROY, 0, 0);
        TreeListWndProc(GetSafeHwnd(), WM_NCDESTROY_TL, 0, 0);
    }
}

// The state gets its client size before WM_CREATE, as no WM_SIZE has been sent yet. A non-zero
// answer means failure: m_bCreated stays false, and the destructor then sends no destroy messages.
bool CTreeListWnd::CreateWnd()
{
    // A hidden widget has not laid out its viewport yet; without scroll bars
    // the client area is the inside of the frame.
    const QSize s = contentsRect().size();
    m_State.clientWidth = s.width();
    m_State.clientHeight = s.height();
    if (WindowProc(WM_CREATE, 0, 0) != 0)
        return false;
    m_bCreated = true;
    // The style bit is already set, so changeEvent finds both sides equal and sends no style
    // change.
    if (m_State.style & TL_WS_DISABLED)
        setEnabled(false);
    // Resizes before m_bCreated was set were not passed on, so the size is sent once by hand.
    SendSize();
    return true;
}

// May be called from inside one of the control's own messages: it then only marks the destruction,
// and the outermost WindowProc finishes it. A call before creation or a second call does nothing.
void CTreeListWnd::DestroyWnd(bool notifyParent)
{
    if (!m_bCreated || m_bDestroyPending || m_State.destroyed)
        return;
    m_bNotifyOnDestroy = notifyParent;
    // The flags are set before hide(), so messages that hiding causes at depth 0 are already
    // refused.
    m_bDestroyPending = true;
    m_State.dying = true;
    hide();
    if (m_nDepth == 0)
        FinishDestroy();
}

void CTreeListWnd::FinishDestroy()
{
    // With no parent in the state, the last messages have nobody to notify.
    if (!m_bNotifyOnDestroy)
        m_State.parent = nullptr;
    m_State.dying = false;
    // The raised depth lets messages sent during the destruction through WindowProc, and keeps
    // such a nested call from reaching depth 0 and finishing the destruction a second time.
    ++m_nDepth;
    TreeListWndProc(GetSafeHwnd(), WM_DESTROY, 0, 0);
    TreeListWndProc(GetSafeHwnd(), WM_NCDESTROY_TL, 0, 0);
    --m_nDepth;
    // Callers further up the stack may still use this object, so the event loop deletes it.
    deleteLater();
}

LRESULT CTreeListWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // While a destruction is pending, messages nested in the current one still pass; new outermost
    // ones get 0.
    if (m_State.destroyed || (m_bDestroyPending && m_nDepth == 0))
        return 0;
    ++m_nDepth;
    const LRESULT r = TreeListWndProc(*this, message, wParam, lParam);
    --m_nDepth;
    // If a handler at depth 1 calls DestroyWnd, the depth is back at 0 here and the destruction
    // runs now. The result is already held in r, and the object still exists because it is deleted
    // later.
    if (m_nDepth == 0 && m_bDestroyPending && !m_State.destroyed)
        FinishDestroy();
    return r;
}

// Bits in both masks end up set: style 5, remove 1, add 3 gives 7. The style in the state is not
// written here; the new value travels with WM_STYLECHANGED, which is left out if nothing changes.
void CTreeListWnd::ModifyStyle(DWORD remove, DWORD add)
{
    STYLESTRUCT ss{m_State.style, (m_State.style & ~remove) | add};
    if (ss.styleNew != ss.styleOld)
        WindowProc(WM_STYLECHANGED, WPARAM(GWL_STYLE), reinterpret_cast<LPARAM>(&ss));
}

void CTreeListWnd::InvalidateClient(const QRect &rect)
{
    viewport()->update(rect);
}

// The range is set before the value, since the bar clamps the value to its range. A maximum of 99
// with a page of 20 gives positions 0 to 80.
void CTreeListWnd::SetScrollBar(bool horizontal, int max, int page, int pos)
{
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    m_bScrollFromControl = true;
    // A bar of maximum m and page p has positions 0 .. m - p + 1.
    bar->setRange(0, std::max(0, max - std::max(0, page) + 1));
    bar->setPageStep(std::max(1, page));
    bar->setSingleStep(horizontal ? 16 : 1);
    bar->setValue(pos);
    m_bScrollFromControl = false;
}

void CTreeListWnd::SetScrollPos(bool horizontal, int pos)
{
    QScrollBar *bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    m_bScrollFromControl = true;
    bar->setValue(pos);
    m_bScrollFromControl = false;
}

// A height of 0 or less hides the header but keeps its items.
void CTreeListWnd::MoveHeader(int x, int y, int width, int height)
{
    if (m_pHeader) {
        m_pHeader->setGeometry(x, y, std::max(0, width), std::max(0, height));
        m_pHeader->setVisible(height > 0);
    }
}

// A header that already exists is kept with its items, and the call still succeeds.
bool CTreeListWnd::CreateHeader()
{
    if (!m_pHeader) {
        m_pHeader = new CTreeListHeader(this);
        m_pHeader->setFont(TreeListDefaultFont());
        m_pHeader->SetImageList(m_State.normalImages);
        m_pHeader->show();
    }
    return true;
}

void CTreeListWnd::DestroyHeader()
{
    delete m_pHeader;
    m_pHeader = nullptr;
}

int CTreeListWnd::HeaderHeight() const
{
    // The system's horizontal scroll-bar height, raised so the heading font fits.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return std::max(bar, QFontMetrics(TreeListDefaultFont()).height() + 4);
}

// The old modifiers are put back afterwards because inputs can nest, for instance when a handler
// runs its own event loop. m_nInput tells KeyModifiers whether m_Mods is valid.
LRESULT CTreeListWnd::Input(Qt::KeyboardModifiers mods, UINT message, WPARAM wParam, LPARAM lParam)
{
    const Qt::KeyboardModifiers saved = m_Mods;
    m_Mods = mods;
    ++m_nInput;
    const LRESULT r = WindowProc(message, wParam, lParam);
    --m_nInput;
    m_Mods = saved;
    return r;
}

// During an input the modifiers are those of its event; the keyboard itself may have moved on by
// then.
Qt::KeyboardModifiers CTreeListWnd::KeyModifiers() const
{
    return m_nInput ? m_Mods : QGuiApplication::keyboardModifiers();
}

// Kind 0 is a line edit, 2 an editable combo box, anything else a combo box to choose from. Here
// align 1 is centred and 2 is right, the reverse of the header's format bits, and it applies to
// the line edit only. The editor comes back hidden, so the caller has to show it.
QWidget *CTreeListWnd::CreateEditor(int kind, int align)
{
    DestroyEditor();
    QWidget *w;
    // Builds a slot that reports one code as WM_COMMAND. The connections name this object as
    // receiver, which lets DestroyEditor cut them all at once.
    auto command = [this](UINT code) {
        return [this, code]() { WindowProc(WM_COMMAND, WPARAM(MakeWordPair(TL_EDIT_ID, code)), 0); };
    };
    const Qt::Alignment a = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
    if (kind == 0) {
        auto *e = new QLineEdit(viewport());
        e->setMaxLength(2048);
        e->setAlignment(a | Qt::AlignVCenter);
        connect(e, &QLineEdit::textChanged, this, command(EN_CHANGE_TL));
        w = e;
    } else {
        auto *c = new QComboBox(viewport());
        c->setEditable(kind == 2);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMaxVisibleItems(16);
        // Only an editable combo box has a line edit. It needs the filter too, since an event
        // filter sees only events of the object it is installed on.
        if (QLineEdit *line = c->lineEdit()) {
            line->setMaxLength(2048);
            line->installEventFilter(m_pEditFilter);
            connect(c, &QComboBox::editTextChanged, this, command(CBN_EDITCHANGE_TL));
        }
        connect(c, &QComboBox::currentIndexChanged, this, command(CBN_SELCHANGE_TL));
        w = c;
    }
    w->setObjectName(QStringLiteral("TreeListEditor"));
    w->setProperty("controlId", TL_EDIT_ID);
    w->hide();
    w->installEventFilter(m_pEditFilter);
    m_pEditor = w;
    return w;
}

void CTreeListWnd::DestroyEditor()
{
    if (!m_pEditor)
        return;
    QWidget *w = m_pEditor;
    // Cleared first, because moving the focus and hiding send events, and whatever they call must
    // find no editor.
    m_pEditor = nullptr;
    // Its key handler may be on the stack: the widget goes later.
    w->removeEventFilter(m_pEditFilter);
    for (QObject *child : w->children())
        child->removeEventFilter(m_pEditFilter);
    // From here on a late change in the old widget can no longer reach the control as a command.
    disconnect(w, nullptr, this, nullptr);
    // The focus is taken back before hiding, as Qt would otherwise pass it to some other widget.
    if (!m_State.destroyed && (w->isAncestorOf(QApplication::focusWidget()) || w->hasFocus()))
        TakeFocus();
    w->hide();
    w->deleteLater();
}

void CTreeListWnd::CreateTip()
{
    if (!m_pTip)
        m_pTip = new CTreeListTip(this);
}

CTreeListTip *CTreeListWnd::Tip() const
{
    return static_cast<CTreeListTip *>(m_pTip.data());
}

void CTreeListWnd::DestroyTip()
{
    m_TipTimer.stop();
    // The tip is a top-level window without a Qt parent, so it has to be deleted here.
    delete m_pTip.data();
    m_pTip = nullptr;
}

void CTreeListWnd::ShowTip(const QString &text, const QFont &font, const QPoint &globalPos, int height)
{
    if (m_pTip && isVisible())
        Tip()->ShowText(text, font, globalPos, height);
}

void CTreeListWnd::HideTip()
{
    if (m_pTip)
        m_pTip->hide();
}

// Zero or less stops the timer; a call while it runs starts the wait anew.
void CTreeListWnd::SetTipTimer(int ms)
{
    if (ms > 0)
        m_TipTimer.start(ms);
    else
        m_TipTimer.stop();
}

// The screen position is mapped to the viewport, so the message looks as if the mouse were on the
// control itself.
void CTreeListWnd::ForwardMouse(UINT message, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods,
                                const QPoint &global)
{
    Input(mods, message, KeyFlags(buttons, mods), PackPoint(viewport()->mapFromGlobal(QPointF(global))));
}

void CTreeListWnd::MouseLeft()
{
    // Leaving the control for its own tooltip is no leaving.
    const QPoint p = QCursor::pos();
    if (m_pTip && m_pTip->isVisible() && m_pTip->geometry().contains(p))
        return;
    m_State.mouseInside = 0;
}

bool CTreeListWnd::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        MouseLeft();
    return QAbstractScrollArea::viewportEvent(event);
}

void CTreeListWnd::hideEvent(QHideEvent *event)
{
    QAbstractScrollArea::hideEvent(event);
    // The tip is a window of its own and would stay on the screen when the control is hidden.
    if (m_bCreated && !m_State.destroyed)
        TL_HideCellTip(m_State);
}

void CTreeListWnd::TakeFocus()
{
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
}

void CTreeListWnd::SendSize()
{
    const QSize s = viewport()->size();
    WindowProc(WM_SIZE, 0, LPARAM(MakeWordPair(std::uint16_t(s.width()), std::uint16_t(s.height()))));
}

// The painter and the rectangle travel as pointers to locals, so the handler must not keep them
// after the call.
void CTreeListWnd::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    QRect r = event->rect();
    WindowProc(WM_PAINT, reinterpret_cast<WPARAM>(&p), reinterpret_cast<LPARAM>(&r));
}

void CTreeListWnd::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_bCreated)
        SendSize();
}

void CTreeListWnd::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (m_bCreated)
        WindowProc(WM_SHOWWINDOW, 1, 0);
}

void CTreeListWnd::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    const auto keys = std::uint32_t(KeyFlags(event->buttons(), event->modifiers()));
    // The high word is the signed delta: -120 travels as 0xFF88.
    const WPARAM w = WPARAM(MakeWordPair(keys, std::uint16_t(std::int16_t(delta))));
    // An answer of 0 means the wheel was not used, and the ignored event goes on to the parent
    // widget.
    if (Input(event->modifiers(), WM_MOUSEWHEEL, w, PackPoint(event->position())))
        event->accept();
    else
        event->ignore();
}

void CTreeListWnd::mousePressEvent(QMouseEvent *event)
{
    const WPARAM keys = KeyFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        Input(event->modifiers(), WM_LBUTTONDOWN, keys, PackPoint(event->position()));
    else if (event->button() == Qt::RightButton)
        Input(event->modifiers(), WM_RBUTTONDOWN, keys, PackPoint(event->position()));
}

void CTreeListWnd::mouseReleaseEvent(QMouseEvent *event)
{
    // The button just released is no longer among buttons(), so its flag is missing here; the
    // message itself names it.
    const WPARAM keys = KeyFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        Input(event->modifiers(), WM_LBUTTONUP, keys, PackPoint(event->position()));
    else if (event->button() == Qt::RightButton)
        Input(event->modifiers(), WM_RBUTTONUP, keys, PackPoint(event->position()));
}

void CTreeListWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A left double click is counted by the control itself (700 ms, 6
    // pixels): Qt's second press arrives as a plain press.
    const WPARAM keys = KeyFlags(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        Input(event->modifiers(), WM_LBUTTONDOWN, keys, PackPoint(event->position()));
    else if (event->button() == Qt::RightButton)
        Input(event->modifiers(), WM_RBUTTONDBLCLK, keys, PackPoint(event->position()));
}

void CTreeListWnd::mouseMoveEvent(QMouseEvent *event)
{
    Input(event->modifiers(), WM_MOUSEMOVE, KeyFlags(event->buttons(), event->modifiers()),
          PackPoint(event->position()));
}

void CTreeListWnd::keyPressEvent(QKeyEvent *event)
{
    const WPARAM vk = VirtualKey(event->key());
    // Bit 30 says the key was already down, which is the case for a repeat; the 1 is the repeat
    // count.
    const LPARAM flags = LPARAM(event->isAutoRepeat() ? (1 << 30) : 0) | 1;
    if (vk)
        Input(event->modifiers(), WM_KEYDOWN, vk, flags);
    // The key may have ended the control, and then its characters must not follow.
    if (m_State.destroyed || m_bDestroyPending)
        return;
    // With Alt or Control a key gives no character (a menu key or a command).
    const bool command = event->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
    const QString text = command ? QString() : event->text();
    // One key can give several characters, each sent as its own WM_CHAR. Control characters other
    // than Return, Escape and Backspace are dropped, so Tab arrives only as a key.
    for (QChar c : text)
        if (c.unicode() >= 0x20 || c.unicode() == 0x0D || c.unicode() == 0x1B || c.unicode() == 0x08)
            Input(event->modifiers(), WM_CHAR, WPARAM(c.unicode()), flags);
    // Escape is a dialog's key (the control asks for arrows, characters and
    // Return only); elsewhere it goes nowhere.
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        event->accept();
}

void CTreeListWnd::keyReleaseEvent(QKeyEvent *event)
{
    // The two top bits mark a key that was down and is now released.
    if (const WPARAM vk = VirtualKey(event->key()))
        Input(event->modifiers(), WM_KEYUP, vk, LPARAM(0xC0000001));
    event->accept();
}

void CTreeListWnd::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    WindowProc(WM_SETFOCUS, 0, 0);
}

void CTreeListWnd::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    WindowProc(WM_KILLFOCUS, 0, 0);
}

void CTreeListWnd::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_bCreated)
        WindowProc(WM_SYSCOLORCHANGE_TL, 0, 0);
    if (event->type() == QEvent::EnabledChange && m_bCreated) {
        const bool disabled = !isEnabled();
        // Keeps the style bit in step with Qt's enabled state. The comparison ends the round trip
        // if the style was changed first.
        if (bool(m_State.style & TL_WS_DISABLED) != disabled)
            ModifyStyle(disabled ? 0 : TL_WS_DISABLED, disabled ? TL_WS_DISABLED : 0);
    }
}

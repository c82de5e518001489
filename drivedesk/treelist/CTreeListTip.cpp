/*
 * Paints one line of text in a window of its own and hands mouse input back to the control.
 * ShowText stores the text and sizes the window, and paintEvent draws from that. The mouse
 * handlers meet in Forward, which picks the window message and passes the screen position on.
 */
#include "CTreeListTip.h"
#include "CTreeListWnd.h"

#include <QMouseEvent>
#include <QPainter>

CTreeListTip::CTreeListTip(CTreeListWnd *owner)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_pOwner(owner)
{
    // Showing the tip must not activate it, or the control would lose the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void CTreeListTip::ShowText(const QString &text, const QFont &font, const QPoint &globalPos, int height)
{
    m_Text = text;
    setFont(font);
    const int width = QFontMetrics(font).horizontalAdvance(text) + 6;
    // The given height is raised if the font needs more: 14 with a font 15 high becomes 17.
    setGeometry(globalPos.x(), globalPos.y(), width, std::max(height, QFontMetrics(font).height() + 2));
    show();
    raise();
    // A new text at an unchanged place and size would otherwise not be repainted.
    update();
}

void CTreeListTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(font());
    // The text starts where the cut text of the cell starts.
    p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_Text);
}

void CTreeListTip::Forward(QMouseEvent *event, bool doubleClick)
{
    UINT message = WM_MOUSEMOVE;
    const bool left = event->button() == Qt::LeftButton;
    const bool right = event->button() == Qt::RightButton;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        message = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : 0;
        break;
    case QEvent::MouseButtonDblClick:
        // This is the mapping of CTreeListWnd::mouseDoubleClickEvent, so a click means the same on
        // the tip as on the cell.
        message = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDBLCLK : 0;
        break;
    case QEvent::MouseButtonRelease:
        message = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : 0;
        break;
    default:
        break;
    }
    (void)doubleClick;
    // Presses and releases of other buttons end up as 0 and are dropped; a move keeps
    // WM_MOUSEMOVE.
    if (message)
        m_pOwner->ForwardMouse(message, event->buttons(), event->modifiers(), event->globalPosition().toPoint());
}

void CTreeListTip::mousePressEvent(QMouseEvent *event) { Forward(event, false); }
void CTreeListTip::mouseReleaseEvent(QMouseEvent *event) { Forward(event, false); }
void CTreeListTip::mouseDoubleClickEvent(QMouseEvent *event) { Forward(event, true); }
void CTreeListTip::mouseMoveEvent(QMouseEvent *event) { Forward(event, false); }

void CTreeListTip::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_pOwner->MouseLeft();
}

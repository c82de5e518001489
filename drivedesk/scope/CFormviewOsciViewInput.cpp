// CFormviewOsciView: the mouse (cursor handles, zoom box, values under the
// pointer), the arrow keys, the right button's undo zoom and the three
// 200 ms timers.
#include "CFormviewOsciView.h"

#include "CFormviewOsciListBar.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Turns mouse, key and timer events into changes of the trend's cursors and zoom, then asks for
// repaints; nothing is drawn here. A left press decides what the drag will be, a cursor handle or
// the zoom box, and keeps that in m_bDraggingCursor or m_bBoxDrawing. Moves and the release act on
// these flags, and paintEvent reads them to choose between redrawing the cursors, the box or the
// whole chart. Positions are widget pixels, measured against the trend's plot rectangle or its
// copy m_rcPlotCopy.
bool Inside(const RECT &rc, POINT pt)
{
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

POINT PointOf(const QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    return POINT{p.x(), p.y()};
}

} // namespace

void CFormviewOsciView::SetTimerPeriod(int timer, int ms)
{
    m_Timers[timer].start(ms);
}

void CFormviewOsciView::RearmRedrawTimer()
{
    const int t = int(Trend().m_fSpanSeconds);
    if (t == int(m_Capture.m_fSpanSeconds))
        return;
    // The redraw period grows by 1 ms for each whole second of span: 30 s gives 230 ms, a span
    // under 2 s gives 200 ms.
    SetTimerPeriod(0, t > 1 ? t + 200 : 200);
}

void CFormviewOsciView::ResetCursors()
{
    CTrend &trend = Trend();
    trend.m_bCursorASelected = 1;
    trend.m_bCursorBSelected = 0;
    // Offset 0 puts A on the left edge of the plot and B on the right edge, because each offset
    // counts from its own side.
    trend.SetCursorOffsets(0, 0, 1);
    InvalidateRect(HandleRect(true));
}

void CFormviewOsciView::CancelZoom()
{
    if (!Trend().m_bZoomed)
        return;
    Trend().UndoZoom();
    RearmRedrawTimer();
    InvalidatePlot();
    InvalidateLabels();
}

void CFormviewOsciView::OnTimer(int timer)
{
    // paintEvent draws nothing either while the machine list changes; the next tick picks the work
    // up again.
    if (g_bMachineListChanging)
        return;
    if (IsRunning()) {
        if (timer == 0)
            InvalidateRect(m_rcPlotCopy);
        else if (timer == 1)
            RefreshChannelValues();
        // Timer 2's watch over serial drives and a quiet stream runs in the
        // capture (COsciCapture::WatchTick), beside the intake it watches.
    } else if (timer == 1 && g_OsciChannelCount > 0 && (g_bOsciFromFile || g_bOsciFaultMode)) {
        // With no run in progress, values are refreshed only for data that stay on show from a
        // file or a fault wave.
        RefreshChannelValues();
    }
    // Whichever of the three timers ticks first serves the request and clears it.
    if (g_bOsciRedrawRequest) {
        InvalidateLabels();
        g_bOsciRedrawRequest = 0;
    }
    if (CFormviewOsciListBar *bar = g_pFormviewOsciListBar) {
        if (timer == 2)
            bar->OnLockTimerTick();
        bar->UpdateToolBarStates();
    }
}

void CFormviewOsciView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(PointOf(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown();
    QWidget::mousePressEvent(event);
}

void CFormviewOsciView::mouseMoveEvent(QMouseEvent *event)
{
    OnMouseMove(PointOf(event), (event->buttons() & Qt::LeftButton) != 0);
}

void CFormviewOsciView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(PointOf(event));
    QWidget::mouseReleaseEvent(event);
}

void CFormviewOsciView::OnLButtonDown(POINT pt)
{
    m_ptDown = pt;
    CTrend &trend = Trend();
    // Handle A is tested first, so A is taken where both handles overlap.
    if (Inside(HandleRect(true), pt)) {
        m_bDraggingCursor = 1;
        trend.m_bCursorASelected = 1;
        trend.m_bCursorBSelected = 0;
        return;
    }
    if (Inside(HandleRect(false), pt)) {
        m_bDraggingCursor = 1;
        trend.m_bCursorBSelected = 1;
        trend.m_bCursorASelected = 0;
        return;
    }
    m_bDraggingCursor = 0;
    if (m_bZoomBoxMode) {
        // A box can only start inside the plot, so m_ptDown needs no clamping later, unlike the
        // moving end.
        m_bBoxDrawing = Inside(m_rcPlotCopy, pt) ? 1 : 0;
        m_rcOldBox = RECT{};
    }
}

void CFormviewOsciView::OnMouseMove(POINT pt, bool leftDown)
{
    CTrend &trend = Trend();
    if (!leftDown && m_bBoxDrawing) {
        // The button went up where the view did not see it: the box ends.
        m_bBoxDrawing = 0;
        InvalidatePlot();
        return;
    }
    if (!leftDown) {
        if (IsRunning())
            return;
        bool any = false;
        for (int i = 0; i < OSCI_CHANNEL_COUNT && !any; ++i)
            if (g_OsciChannel[i].bInUse && g_OsciChannel[i].bVisible)
                any = !trend.GetValueAtPoint(i, pt.x, pt.y).isEmpty();
        m_bValueUnderPointer = any ? 1 : 0;
        m_bLabelsDirty = 1;
        return;
    }
    const RECT &p = trend.m_rcPlot;
    if (m_bDraggingCursor) {
        // A pointer beside the plot leaves the cursor where it was; its height does not matter
        // during the drag.
        if (pt.x < p.left || pt.x > p.right)
            return;
        const bool a = trend.m_bCursorASelected != 0;
        // The handles lie above the plot, outside what InvalidatePlot covers, so the old place is
        // invalidated before the move and the new one after it.
        InvalidateRect(HandleRect(a));
        if (a)
            trend.SetCursorOffsets(pt.x - p.left, trend.m_nCursorB, 1);
        else
            trend.SetCursorOffsets(trend.m_nCursorA, p.right - pt.x - 1, 1);
        m_bLabelsDirty = 1;
        InvalidateRect(HandleRect(a));
        InvalidatePlot();
        return;
    }
    if (m_bBoxDrawing && m_bZoomBoxMode) {
        const RECT &c = m_rcPlotCopy;
        m_rcBox = RECT{std::clamp(pt.x, c.left, c.right), std::clamp(pt.y, c.top, c.bottom), m_ptDown.x, m_ptDown.y};
        InvalidatePlot();
    }
}

void CFormviewOsciView::OnLButtonUp(POINT pt)
{
    m_bLabelsDirty = 1;
    if (m_bDraggingCursor) {
        m_bDraggingCursor = 0;
        return;
    }
    if (!m_bBoxDrawing)
        return;
    // With the flag cleared, the next paint no longer takes the box path and the box disappears.
    m_bBoxDrawing = 0;
    InvalidatePlot();
    if ((pt.x == m_ptDown.x && pt.y == m_ptDown.y) || !m_bZoomBoxMode)
        return;
    const RECT &c = m_rcPlotCopy;
    const int x = std::clamp(pt.x, c.left, c.right), y = std::clamp(pt.y, c.top, c.bottom);
    // Sorting the corners makes the drag direction irrelevant: from (300, 200) to (100, 50) gives
    // left 100, top 50, right 300, bottom 200.
    const int left = std::min(x, m_ptDown.x), right = std::max(x, m_ptDown.x);
    const int top = std::min(y, m_ptDown.y), bottom = std::max(y, m_ptDown.y);
    // A box without width or height holds no range to zoom to, so the zoom stays as it is.
    if (left == right || top == bottom)
        return;
    InvalidateLabels();
    Trend().ZoomToRect(left, top, right, bottom);
    RearmRedrawTimer();
    InvalidatePlot();
}

void CFormviewOsciView::OnRButtonDown()
{
    if (!Trend().m_bZoomed)
        return;
    Trend().UndoZoom();
    RearmRedrawTimer();
    m_bLabelsDirty = 1;
    InvalidatePlot();
    InvalidateLabels();
}

bool CFormviewOsciView::OnArrowKey(bool left)
{
    CTrend &trend = Trend();
    const int W = trend.m_rcPlot.right - trend.m_rcPlot.left;
    const bool a = trend.m_bCursorASelected != 0;
    // The Left key moves either cursor to the left: at offset 20, A goes to 19 while B goes to 21.
    const int now = a ? trend.m_nCursorA : trend.m_nCursorB;
    // A counts from the left edge, B from the right one.
    const int next = now + ((left == a) ? -1 : 1);
    if (next < 0 || next > W)
        return false;
    if (a)
        trend.SetCursorOffsets(next, trend.m_nCursorB, 1);
    else
        trend.SetCursorOffsets(trend.m_nCursorA, next, 1);
    InvalidateRect(HandleRect(true));
    InvalidateRect(HandleRect(false));
    // Steers the next paint to the path that redraws only the cursors; paintEvent clears the flag
    // once it has done so.
    m_bKeyCursorMove = 1;
    m_bLabelsDirty = 1;
    InvalidatePlot();
    return true;
}

void CFormviewOsciView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // The result is ignored: an arrow key is accepted even when the cursor already stands at
        // the edge, so it does not go on to the parent.
        OnArrowKey(event->key() == Qt::Key_Left);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CFormviewOsciView::keyReleaseEvent(QKeyEvent *event)
{
    m_bKeyCursorMove = 0;
    QWidget::keyReleaseEvent(event);
}

// CFormviewOsciView: geometry and painting. The chart is drawn whole into a
// cached image (at most every 200 ms, or on demand) with its cursors on
// top; a cursor move redraws only the cursors on that image (NOT-XOR), and
// a zoom box is drawn over the image, so the curves are not drawn again.
#include "CFormviewOsciView.h"

#include "CTrendPainterSurface.h"

#include "CFormviewOsciListBar.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

QRect ToQRect(const RECT &rc)
{
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

} // namespace

void CFormviewOsciView::InvalidateRect(const RECT &rc)
{
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    update(ToQRect(rc));
    const RECT &p = Trend().m_rcPlot;
    if (rc.left < p.right && p.left < rc.right && rc.top < p.bottom && p.top < rc.bottom)
        InvalidateTimeLabels();
}

// The time labels and the span title lie outside the plot: a redraw of the
// plot takes them along whenever their texts are not those on the screen.
void CFormviewOsciView::InvalidateTimeLabels()
{
    CTrend &trend = Trend();
    if (trend.TimeLabelTexts() == m_ShownTimeTexts)
        return;
    update(ToQRect(trend.TimeTitleRect()));
    update(ToQRect(trend.TimeLabelsRect()));
}

void CFormviewOsciView::InvalidatePlot()
{
    RECT rc = Trend().m_rcPlot;
    rc.right += 1;
    InvalidateRect(rc);
}

void CFormviewOsciView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    OnSize(width(), height());
}

void CFormviewOsciView::OnSize(int w, int h)
{
    m_bLabelsDirty = 1;
    const RECT plot{int(0.1 * w), 31, int(0.9 * w), h - 26};
    m_rcPlotCopy = plot;
    Trend().SetPlotRects(plot.left, plot.top, plot.right, plot.bottom, 0, 0, w, h);
    m_bChartStale = true;
    update();
}

RECT CFormviewOsciView::HandleRect(bool cursorA) const
{
    const CTrend &t = m_Capture.m_Trend;
    const int x = cursorA ? t.m_rcPlot.left + t.m_nCursorA : t.m_rcPlot.right - t.m_nCursorB;
    return RECT{x - 4, t.m_rcPlot.top - 12, x + 4, t.m_rcPlot.top};
}

void CFormviewOsciView::RenderChart()
{
    const QSize size(std::max(1, width()), std::max(1, height()));
    if (m_Chart.size() != size)
        m_Chart = QImage(size, QImage::Format_RGB32);
    QPainter painter(&m_Chart);
    CTrendPainterSurface surface(painter);
    m_RenderedTimeTexts = Trend().TimeLabelTexts();
    Trend().DrawChart(&surface, RECT{0, 0, size.width(), size.height()});
    m_bChartStale = false;
    m_bLabelsDirty = 0;
}

void CFormviewOsciView::PaintCursorsOnly()
{
    QPainter painter(&m_Chart);
    CTrendPainterSurface surface(painter);
    Trend().DrawCursors(&surface, 0);
}

// The zoom box: dashed grey, NOT-XOR over the chart.
void CFormviewOsciView::PaintBox(QPainter &painter)
{
    m_rcOldBox = m_rcBox;
    CTrendPainterSurface surface(painter);
    surface.SetPen({0x787878, 1, TREND_PEN_DASH});
    surface.SetXorMode(true);
    const RECT &b = m_rcBox;
    surface.MoveTo(b.right, b.bottom);
    surface.LineTo(b.left, b.bottom);
    surface.LineTo(b.left, b.top);
    surface.LineTo(b.right, b.top);
    surface.LineTo(b.right, b.bottom);
}

void CFormviewOsciView::paintEvent(QPaintEvent *event)
{
    if (g_bOsciHistoryBusy || g_bMachineListChanging)
        return;
    const RECT &p = Trend().m_rcPlot;
    if (p.right <= p.left || p.bottom <= p.top)
        return;
    const bool boxPath = m_bZoomBoxMode && m_bBoxDrawing && !m_bValueUnderPointer;
    const bool cursorPath = m_bDraggingCursor || m_bKeyCursorMove;
    if (m_bChartStale || m_Chart.size() != size()) {
        RenderChart();
    } else if (boxPath) {
        // The image stays; the box is drawn over it below.
    } else if (cursorPath) {
        PaintCursorsOnly();
        m_bKeyCursorMove = 0;
        if (!g_bMachineListChanging)
            RefreshChannelValues();
    } else {
        RenderChart();
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, m_Chart);
    const QRegion labels = QRegion(ToQRect(Trend().TimeTitleRect())) + ToQRect(Trend().TimeLabelsRect());
    if (labels.subtracted(event->region()).isEmpty())
        m_ShownTimeTexts = m_RenderedTimeTexts;
    if (boxPath)
        PaintBox(painter);
}

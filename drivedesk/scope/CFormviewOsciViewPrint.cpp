// CFormviewOsciView: the chart on one landscape page, printed, previewed
// or written to a PDF file. The page maps 800 x 560 logical units onto
// LOGPIXELS x 800 / 96 by LOGPIXELS x 560 / 96 device pixels; the chart is
// drawn into an image of the page's drawing rectangle, the legend under it
// straight onto the page.
#include "CFormviewOsciView.h"

#include "CTrendPainterSurface.h"

#include "LanguageText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

namespace {

// The page mapping of a device of the given resolution; the drawing
// rectangle of a page of that many device pixels in logical units.
RECT MapPage(QPainter &painter, const QPrinter &printer)
{
    const int dx = printer.logicalDpiX(), dy = printer.logicalDpiY();
    painter.setWindow(0, 0, 800, 560);
    painter.setViewport(0, 0, dx * 800 / 96, dy * 560 / 96);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    return RECT{0, 0, page.width() * 96 / dx, page.height() * 96 / dy};
}

int VisibleChannels()
{
    int n = 0;
    for (const tagOsciChannel &c : g_OsciChannel)
        n += c.bInUse && c.bVisible ? 1 : 0;
    return n;
}

// The view's font in the page's logical units (1/96 inch). A font sized in
// points would be scaled by the printer's resolution and then once more by
// the page mapping, and the legend would run off the page.
QFont PageFont(const QFont &screenFont)
{
    QFont font = screenFont;
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(1, qRound(font.pointSizeF() * 96.0 / 72.0)));
    return font;
}

void SetUpPrinter(QPrinter &printer)
{
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setFromTo(1, 1);
    printer.setDocName(GetLangText(QStringLiteral("IDS_CFormviewOsciListBar_str13")));
}

} // namespace

int CFormviewOsciView::LegendTop(const RECT &page, int visibleChannels, int lineHeight)
{
    return page.bottom - (visibleChannels + 2) * lineHeight - 10;
}

void CFormviewOsciView::DrawPage(QPainter &painter, const RECT &page, bool fromView)
{
    CTrend &trend = Trend();
    if (fromView) {
        trend.m_bDrawn = 1;
        if (IsRunning())
            return;
    }
    m_rcPrint = page;
    RECT P = page;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The right edge is a bound: on a page narrower than 1090 units it stays
    // the page's, or the chart and the legend are cut at the paper's edge.
    if (P.right - P.left >= 1090 || (screen && screen->geometry().width() > 1090))
        P.right = std::min<int>(P.right, 1090);
    const QFont pageFont = PageFont(font());
    const int L = LegendTop(P, VisibleChannels(), CTrendPainterSurface::FontLineHeight(pageFont));
    const int w = P.right - P.left;
    const RECT saved = trend.m_rcPlot;
    trend.SetPlotRects(int(0.1 * w), 31, int(0.9 * w), L - P.top - 26, P.left, P.top, P.right, P.bottom);

    QImage image(std::max(1, w), std::max(1, L - P.top), QImage::Format_RGB32);
    {
        QPainter ip(&image);
        CTrendPainterSurface s(ip);
        trend.DrawChart(&s, RECT{0, 0, image.width(), image.height()});
    }
    painter.drawImage(QPoint(P.left, P.top), image);
    {
        painter.setFont(pageFont);
        CTrendPainterSurface s(painter);
        trend.DrawLegend(&s, L);
    }
    trend.SetPlotRects(saved.left, saved.top, saved.right, saved.bottom, 0, 0, width(), height());
}

bool CFormviewOsciView::PrintToPdf(const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    SetUpPrinter(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const RECT page = MapPage(painter, printer);
    DrawPage(painter, page, true);
    const bool ok = painter.end();
    Trend().m_bDrawn = 0;
    return ok;
}

void CFormviewOsciView::OnFilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter;
    if (painter.begin(&printer)) {
        DrawPage(painter, MapPage(painter, printer), true);
        painter.end();
    }
    Trend().m_bDrawn = 0;
}

void CFormviewOsciView::OnFilePrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(GetLangText(QStringLiteral("IDS_CFormviewOsciListBar_str13")));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        QPainter painter;
        if (!painter.begin(target))
            return;
        DrawPage(painter, MapPage(painter, *target), false);
        painter.end();
    });
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
    Trend().m_bDrawn = 0;
    m_bChartStale = true;
    update();
}

/*
 * Draws the chart through a QPainter, except that single pixels and plain axis-parallel lines are
 * written straight into the image behind it when Direct() allows. The constructor settles whether
 * there is such an image; SetPen, SetXorMode and MoveTo set the state that later calls draw with.
 * m_Pen and m_PenRgb mirror the painter's pen, so a method that borrows that pen must put it back
 * before returning.
 */
#include "CTrendPainterSurface.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace {

Qt::PenStyle Style(int style)
{
    switch (style) {
    case TREND_PEN_DASH: return Qt::DashLine;
    case TREND_PEN_DOT: return Qt::DotLine;
    default: return Qt::SolidLine;
    }
}

} // namespace

CTrendPainterSurface::CTrendPainterSurface(QPainter &painter) : m_P(painter), m_OwnFont(painter.font())
{
    QPaintDevice *device = painter.device();
    // Direct writes bypass the painter and would ignore its clip. Both formats below hold a pixel
    // as one 32-bit QRgb, which is what DirectLine stores.
    if (device && device->devType() == QInternal::Image && !painter.hasClipping()) {
        auto *image = static_cast<QImage *>(device);
        if (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32)
            m_pImage = image;
    }
    m_P.setRenderHint(QPainter::Antialiasing, false);
    // Brings the painter's pen and m_PenRgb in line with the default pen before the first line is
    // drawn.
    SetPen(m_Pen);
}

QColor CTrendPainterSurface::Colour(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QFont CTrendPainterSurface::LabelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // 15 pixels of cell height hold an em of about 13.
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

void CTrendPainterSurface::SetPen(const tagTrendPen &pen)
{
    m_Pen = pen;
    QPen p(Colour(pen.color));
    p.setWidth(std::max(1, pen.width));
    p.setStyle(Style(pen.style));
    p.setCapStyle(Qt::FlatCap);
    m_P.setPen(p);
    m_PenRgb = Colour(pen.color).rgb();
}

bool CTrendPainterSurface::Direct() const
{
    // XOR needs the old pixel and a transform would move the coordinates; DirectLine handles
    // neither.
    return m_pImage && !m_bXor && m_P.transform().isIdentity();
}

void CTrendPainterSurface::DirectLine(int x0, int y0, int x1, int y1, QRgb rgb)
{
    const int w = m_pImage->width(), h = m_pImage->height();
    if (x0 == x1) {
        if (x0 < 0 || x0 >= w)
            return;
        // Both ends are drawn. From y = -5 to 3 the rows 0 to 3 are filled; a span wholly outside
        // leaves top greater than bottom and the loop does nothing.
        const int top = std::max(0, std::min(y0, y1)), bottom = std::min(h - 1, std::max(y0, y1));
        const qsizetype stride = m_pImage->bytesPerLine();
        uchar *at = m_pImage->bits() + top * stride + qsizetype(x0) * 4;
        for (int y = top; y <= bottom; ++y, at += stride)
            *reinterpret_cast<QRgb *>(at) = rgb;
    } else {
        // The line is taken as horizontal at y0 and y1 is not looked at, so callers must pass
        // axis-parallel lines only.
        if (y0 < 0 || y0 >= h)
            return;
        const int left = std::max(0, std::min(x0, x1)), right = std::min(w - 1, std::max(x0, x1));
        QRgb *line = reinterpret_cast<QRgb *>(m_pImage->scanLine(y0));
        for (int x = left; x <= right; ++x)
            line[x] = rgb;
    }
}

void CTrendPainterSurface::SetXorMode(bool on)
{
    m_bXor = on;
    // With this operation black inverts a pixel and white leaves it; drawing the same line twice
    // restores what was there.
    m_P.setCompositionMode(on ? QPainter::RasterOp_NotSourceXorDestination : QPainter::CompositionMode_SourceOver);
}

void CTrendPainterSurface::LineTo(int x, int y)
{
    if ((m_At.x == x || m_At.y == y) && m_Pen.width <= 1 && m_Pen.style == TREND_PEN_SOLID && Direct())
        DirectLine(m_At.x, m_At.y, x, y, m_PenRgb);
    else if (m_At.x == x && m_At.y == y)
        m_P.drawPoint(x, y);
    else
        m_P.drawLine(m_At.x, m_At.y, x, y);
    // The current point moves on whichever path drew, so successive calls form a polyline.
    m_At = {x, y};
}

void CTrendPainterSurface::SetPixel(int x, int y, COLORREF color)
{
    if (Direct()) {
        DirectLine(x, y, x, y, Colour(color).rgb());
        return;
    }
    const QPen pen = m_P.pen();
    m_P.setPen(Colour(color));
    m_P.drawPoint(x, y);
    m_P.setPen(pen);
}

void CTrendPainterSurface::FillRect(const RECT &rc, COLORREF color)
{
    // Right and bottom are exclusive: left 10 and right 30 fill columns 10 to 29.
    if (rc.right > rc.left && rc.bottom > rc.top)
        m_P.fillRect(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), Colour(color));
}

void CTrendPainterSurface::Ellipse(const RECT &rc, COLORREF fill)
{
    const QBrush brush = m_P.brush();
    const QPen pen = m_P.pen();
    m_P.setBrush(Colour(fill));
    m_P.setPen(QColor(Qt::black));
    // A one-pixel outline adds a pixel to the rectangle's size, hence the -1: 0 to 8 gives a width
    // of 7 and covers columns 0 to 7.
    m_P.drawEllipse(QRect(rc.left, rc.top, rc.right - rc.left - 1, rc.bottom - rc.top - 1));
    m_P.setBrush(brush);
    m_P.setPen(pen);
}

void CTrendPainterSurface::SetLabelFont(bool on)
{
    m_P.setFont(on ? LabelFont() : m_OwnFont);
}

void CTrendPainterSurface::SetTextColor(COLORREF color)
{
    m_TextColor = color;
}

void CTrendPainterSurface::DrawText(const QString &text, const RECT &rc, int align)
{
    if (text.isEmpty())
        return;
    const int h = align == TREND_TEXT_CENTER ? Qt::AlignHCenter : align == TREND_TEXT_RIGHT ? Qt::AlignRight
                                                                                             : Qt::AlignLeft;
    const QPen pen = m_P.pen();
    const QPainter::CompositionMode mode = m_P.compositionMode();
    // Text is painted normally even while XOR mode is on; the mode is put back below.
    m_P.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_P.setPen(Colour(m_TextColor));
    m_P.drawText(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), h | Qt::AlignTop | Qt::TextSingleLine,
                 text);
    m_P.setPen(pen);
    m_P.setCompositionMode(mode);
}

int CTrendPainterSurface::FontLineHeight(const QFont &font)
{
    const QFontMetrics fm(font);
    // A window font's height holds its internal leading (height minus em)
    // and the legend's rows add it once more.
    return fm.height() + std::max(0, fm.height() - QFontInfo(font).pixelSize());
}

int CTrendPainterSurface::LineHeight() const
{
    return FontLineHeight(m_P.font());
}

int CTrendPainterSurface::TextWidth(const QString &text) const
{
    return QFontMetrics(m_P.font()).horizontalAdvance(text);
}

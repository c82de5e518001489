// The chart's drawing surface over a QPainter: a widget's cached image, a
// printer page or a benchmark image. Window colours (0x00BBGGRR) become
// QColors; NOT-XOR lines use the raster operation of the same name, which
// raster devices (images) support.
#pragma once

#include "ITrendSurface.h"

#include <QFont>
#include <QImage>

class QPainter;

class CTrendPainterSurface : public ITrendSurface {
public:
    explicit CTrendPainterSurface(QPainter &painter);

    tagTrendPen Pen() const override { return m_Pen; }
    void SetPen(const tagTrendPen &pen) override;
    bool XorMode() const override { return m_bXor; }
    void SetXorMode(bool on) override;
    void MoveTo(int x, int y) override { m_At = {x, y}; }
    void LineTo(int x, int y) override;
    void SetPixel(int x, int y, COLORREF color) override;
    void FillRect(const RECT &rc, COLORREF color) override;
    void Ellipse(const RECT &rc, COLORREF fill) override;
    void SetLabelFont(bool on) override;
    void SetTextColor(COLORREF color) override;
    void DrawText(const QString &text, const RECT &rc, int align) override;
    int LineHeight() const override;
    int TextWidth(const QString &text) const override;

    static QColor Colour(COLORREF c);
    // Text height plus internal leading of a font, as LineHeight.
    static int FontLineHeight(const QFont &font);
    // Arial, 15 pixels high, medium: the chart's label font.
    static QFont LabelFont();

private:
    // Straight into the image where a pixel or an axis-parallel solid line
    // of width 1 goes onto one without a transform: the column paths draw
    // thousands of them a frame.
    bool Direct() const;
    void DirectLine(int x0, int y0, int x1, int y1, QRgb rgb);

    QPainter &m_P;
    QImage *m_pImage = nullptr;
    QRgb m_PenRgb = 0;
    tagTrendPen m_Pen;
    bool m_bXor = false;
    POINT m_At{};
    QFont m_OwnFont;
    COLORREF m_TextColor = 0;
};

// What the chart's drawing needs of a device: pens, lines, pixels, fills,
// ellipses and texts in pixel coordinates. The view and the printer draw
// through a QPainter adapter; the tests and the benchmark through a
// recording one, so the exact segments drawn can be checked.
#pragma once

#include "OsciData.h"
#include "WinGeometry.h"

#include <QString>

enum enTrendPenStyle { TREND_PEN_SOLID = 0, TREND_PEN_DASH = 1, TREND_PEN_DOT = 2 };
enum enTrendTextAlign { TREND_TEXT_LEFT = 0, TREND_TEXT_CENTER = 1, TREND_TEXT_RIGHT = 2 };

struct tagTrendPen {
    COLORREF color = 0;
    int width = 1;
    int style = TREND_PEN_SOLID;
    bool operator==(const tagTrendPen &) const = default;
};

class ITrendSurface {
public:
    virtual ~ITrendSurface() = default;

    virtual tagTrendPen Pen() const = 0;
    virtual void SetPen(const tagTrendPen &pen) = 0;
    // Lines drawn NOT-XOR onto what is there, so that drawing a line twice
    // removes it (the cursors and the zoom box).
    virtual bool XorMode() const = 0;
    virtual void SetXorMode(bool on) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    virtual void SetPixel(int x, int y, COLORREF color) = 0;
    // Right and bottom edges excluded, as window rectangles are.
    virtual void FillRect(const RECT &rc, COLORREF color) = 0;
    virtual void Ellipse(const RECT &rc, COLORREF fill) = 0;

    // The chart's label font (Arial, 15 pixels, medium) or, switched off,
    // the surface's own font.
    virtual void SetLabelFont(bool on) = 0;
    virtual void SetTextColor(COLORREF color) = 0;
    virtual void DrawText(const QString &text, const RECT &rc, int align) = 0;
    // Text height plus internal leading of the font in use.
    virtual int LineHeight() const = 0;
    virtual int TextWidth(const QString &text) const = 0;
};

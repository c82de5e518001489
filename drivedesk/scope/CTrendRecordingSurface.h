// A drawing surface that keeps every call instead of painting: the tests
// read back the segments, pixels, fills and texts the chart drew. Text
// metrics are fixed (7 pixels a character, lines 16 pixels high) so that
// layouts are exact.
#pragma once

#include "ITrendSurface.h"

#include <vector>

class CTrendRecordingSurface : public ITrendSurface {
public:
    enum enOp { OP_LINE, OP_PIXEL, OP_FILL, OP_ELLIPSE, OP_TEXT };
    struct tagOp {
        enOp kind = OP_LINE;
        POINT from{};   // lines: from the current point; pixels: the point
        POINT to{};
        RECT rc{};      // fills, ellipses, texts
        tagTrendPen pen;
        bool xorMode = false;
        COLORREF color = 0; // pixels, fills, ellipses, texts
        QString text;
        int align = 0;
        bool labelFont = false;
    };

    tagTrendPen Pen() const override { return m_Pen; }
    void SetPen(const tagTrendPen &pen) override { m_Pen = pen; }
    bool XorMode() const override { return m_bXor; }
    void SetXorMode(bool on) override { m_bXor = on; }
    void MoveTo(int x, int y) override { m_At = {x, y}; }
    void LineTo(int x, int y) override;
    void SetPixel(int x, int y, COLORREF color) override;
    void FillRect(const RECT &rc, COLORREF color) override;
    void Ellipse(const RECT &rc, COLORREF fill) override;
    void SetLabelFont(bool on) override { m_bLabelFont = on; }
    void SetTextColor(COLORREF color) override { m_TextColor = color; }
    void DrawText(const QString &text, const RECT &rc, int align) override;
    int LineHeight() const override { return 16; }
    int TextWidth(const QString &text) const override { return 7 * int(text.size()); }

    // The calls of one kind, in order.
    std::vector<tagOp> Ops(enOp kind) const;
    void Clear() { m_Ops.clear(); }

    std::vector<tagOp> m_Ops;

private:
    tagTrendPen m_Pen;
    bool m_bXor = false;
    bool m_bLabelFont = false;
    COLORREF m_TextColor = 0;
    POINT m_At{};
};

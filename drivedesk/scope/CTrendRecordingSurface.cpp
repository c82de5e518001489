/*
 * Appends one tagOp per drawing call to m_Ops, with a copy of the state it depends on, so later
 * pen or colour changes leave recorded calls as they were.
 */
#include "CTrendRecordingSurface.h"

void CTrendRecordingSurface::LineTo(int x, int y)
{
    tagOp op;
    op.kind = OP_LINE;
    op.from = m_At;
    op.to = {x, y};
    op.pen = m_Pen;
    op.xorMode = m_bXor;
    m_Ops.push_back(op);
    m_At = {x, y};
}

void CTrendRecordingSurface::SetPixel(int x, int y, COLORREF color)
{
    tagOp op;
    op.kind = OP_PIXEL;
    op.from = {x, y};
    op.color = color;
    m_Ops.push_back(op);
}

void CTrendRecordingSurface::FillRect(const RECT &rc, COLORREF color)
{
    // Empty rectangles are recorded too, whereas CTrendPainterSurface skips them.
    tagOp op;
    op.kind = OP_FILL;
    op.rc = rc;
    op.color = color;
    m_Ops.push_back(op);
}

void CTrendRecordingSurface::Ellipse(const RECT &rc, COLORREF fill)
{
    tagOp op;
    op.kind = OP_ELLIPSE;
    op.rc = rc;
    op.color = fill;
    op.pen = m_Pen;
    m_Ops.push_back(op);
}

void CTrendRecordingSurface::DrawText(const QString &text, const RECT &rc, int align)
{
    tagOp op;
    op.kind = OP_TEXT;
    op.rc = rc;
    op.text = text;
    op.align = align;
    op.color = m_TextColor;
    op.labelFont = m_bLabelFont;
    m_Ops.push_back(op);
}

std::vector<CTrendRecordingSurface::tagOp> CTrendRecordingSurface::Ops(enOp kind) const
{
    // Returns copies, so the result outlives Clear(); the order between different kinds can only
    // be read from m_Ops.
    std::vector<tagOp> out;
    for (const tagOp &op : m_Ops)
        if (op.kind == kind)
            out.push_back(op);
    return out;
}

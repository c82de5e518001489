// Painting of the rows in view: tree part, check boxes, images, texts,
// cells, selection marks, grid lines and the area below the last row.
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// A COLORREF keeps red in its lowest byte, so 0x0000FF becomes QColor(255, 0, 0).
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The painting code packs an item's flags above its 16 state bits, so one UINT answers questions
// about both. These constants are the flags moved to that position.
constexpr UINT S_DROPCELL = UINT(TLF_DROP_CELL) << 16;
constexpr UINT S_OWNTEXT = UINT(TLF_OWN_TEXT_COLOR) << 16;
constexpr UINT S_OWNBK = UINT(TLF_OWN_BK_COLOR) << 16;
constexpr UINT S_FOCUSCELL = UINT(TLF_FOCUS_CELL) << 16;

struct Painter {
    TreeListState &st;
    QPainter &p;
    QRect paint;
    // Left edge of the content in window coordinates, which is minus the horizontal scroll
    // position.
    int x0;
    // Row height available to content; it is one pixel less when a grid line takes the bottom of
    // the row.
    int centreHeight;
    QWidget *widget;
    QStyle *style;

    // Right and bottom are exclusive. Empty or reversed ranges draw nothing, so callers can pass
    // edges that have crossed.
    void Fill(int l, int t, int r, int b, COLORREF c)
    {
        if (r > l && b > t)
            p.fillRect(QRect(l, t, r - l, b - t), Q(c));
    }

    // Starts on an odd y whatever the row's top is: y1 = 20 gives dots at 21, 23 and so on. This
    // keeps the pattern unbroken from one row to the next.
    void DottedV(int x, int y1, int y2, COLORREF c)
    {
        p.setPen(Q(c));
        for (int y = y1 | 1; y < y2; y += 2)
            p.drawPoint(x, y);
    }

    void DottedH(int x1, int x2, int y, COLORREF c)
    {
        p.setPen(Q(c));
        for (int x = x1; x < x2; x += 2)
            p.drawPoint(x, y);
    }

    // Index 1 is an empty box and 2 a checked one; other values, such as 0 for an item without a
    // box, draw nothing. The 13 pixel box is centred, so a width of 16 puts it 1 pixel in.
    void CheckBox(int x, int y, int w, int h, int index)
    {
        if (index != 1 && index != 2)
            return;
        QStyleOptionButton opt;
        if (widget)
            opt.initFrom(widget);
        opt.rect = QRect(x + (w - 13) / 2, y + (h - 13) / 2, 13, 13);
        opt.state = QStyle::State_Enabled | (index == 2 ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, widget);
    }

    // The text and its ellipsis when it does not fit in `room` pixels.
    QString Fit(const QFont &font, const QString &text, int room, int ellipsis, bool cell)
    {
        QFontMetrics fm(font);
        // The dots need their room first; with fewer than 3 pixels left over, they are shown
        // alone.
        const int avail = room - ellipsis;
        if (avail < 3)
            return QStringLiteral("...");
        const QString measured = cell ? text.left(253) : text;
        int lo = 0, hi = int(measured.size());
        while (lo < hi) {
            // Searches for the longest prefix that fits, and left(lo) fits throughout. Rounding up
            // is needed for the loop to end: with lo = 3 and hi = 4, rounding down would test 3
            // again for ever.
            const int mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(measured.left(mid)) <= avail)
                lo = mid;
            else
                hi = mid - 1;
        }
        return measured.left(lo) + QStringLiteral("...");
    }

    // Draws a text from x to limit in the plain or the marked form.
    void Text(const QString &text, int &textWidth, int x, int limit, int rowTop, UINT state, COLORREF bk,
              COLORREF ownText, bool caretCell, int align, bool cell, const QFont &font)
    {
        // Bold is recognised by the font's address, so callers must pass st.boldFont itself; a
        // copy would get the ellipsis width of the normal font.
        const bool bold = &font == &st.boldFont;
        const int ellipsis = bold ? st.ellipsisWidthBold : st.ellipsisWidth;
        QFontMetrics fm(font);
        p.setFont(font);
        const int textTop = rowTop + (centreHeight - st.textHeight) / 2;
        const int baseline = textTop + fm.ascent();
        // The width is measured once and kept by the caller's item or cell; 0 means it is not
        // known yet.
        if (textWidth == 0 && !text.isEmpty())
            textWidth = fm.horizontalAdvance(text);
        // A text colour of its own also counts as a mark, because the plain path below draws in
        // the common text colour and ignores ownText.
        const bool marked = state & (TVIS_FOCUSED | TVIS_SELECTED | TVIS_DROPHILITED | S_DROPCELL | S_OWNTEXT | S_FOCUSCELL);
        if (!marked) {
            Fill(x, rowTop, limit, rowTop + centreHeight, bk);
            p.setPen(Q(st.colors[TLCLR_TEXT]));
            // With x = 100, limit = 200 and a text 40 wide, the text starts at 102 when left
            // aligned, at 158 when right aligned and at 130 when centred. A text that does not fit
            // starts at the left in any case.
            if (x + textWidth + 2 < limit) {
                int tx = x + 2;
                if (cell && align == 2)
                    tx = limit - 2 - textWidth;
                else if (cell && align == 1)
                    tx = x + (limit - x - textWidth) / 2;
                p.drawText(tx, baseline, text);
            } else {
                p.drawText(x + 2, baseline, Fit(font, text, limit - x - 2, ellipsis, cell));
            }
            return;
        }
        Fill(x, rowTop, limit, rowTop + centreHeight, bk);
        int left = x + 4;
        int right = limit;
        const int top = textTop, bottom = textTop + st.textHeight + 2;
        QString shown = text;
        if (text.isEmpty()) {
            right = limit - 2;
            textWidth = 0;
            if (cell)
                left -= 1;
        } else {
            // Under a full row mark the row's colour shows the selection, so the text starts at x
            // + 2 instead of leaving room for a frame.
            if ((st.exStyle & TREELIST_EX_FULLROWMARK) && (state & TVIS_SELECTED) &&
                !(state & (S_FOCUSCELL | TVIS_DROPHILITED)) && !(st.hasFocus && caretCell))
                left -= 2;
            if (left + textWidth >= limit) {
                shown = Fit(font, text, limit - left - 2, ellipsis, cell);
                right = limit - 2;
            } else {
                right = left + textWidth;
                // For x = 100, limit = 200 and width 40, the start of 104 grows by 54 to 158, the
                // same place as in the plain form, and right becomes 198.
                if (cell && align == 2)
                    left += (limit - x - 6 - textWidth), right = left + textWidth;
                else if (cell && align == 1)
                    left += (limit - x - 6 - textWidth) / 2, right = left + textWidth;
            }
        }
        // Built from two corner points, which QRect takes as inclusive, hence the right + 1.
        const QRect frame(QPoint(left - 2, top - 1), QPoint(right + 1, bottom));
        COLORREF color = ownText;
        const bool selected = state & TVIS_SELECTED;
        bool outlined = false;
        // The order sets the priority: the caret cell of a focused control, then a drop target,
        // then other selected texts. The rest get no filled frame and keep their own or the drop
        // cell colour.
        if (selected && st.hasFocus && caretCell) {
            color = TL_SysColor(TL_COLOR_HIGHLIGHTTEXT);
            p.fillRect(frame, Q(TL_SysColor(TL_COLOR_HIGHLIGHT)));
            outlined = true;
        } else if (state & TVIS_DROPHILITED) {
            color = TL_SysColor(TL_COLOR_HIGHLIGHTTEXT);
            p.fillRect(frame, Q(TL_SysColor(TL_COLOR_HIGHLIGHT)));
        } else if (selected && (!cell || caretCell)) {
            if (st.hasFocus) {
                color = TL_SysColor(TL_COLOR_HIGHLIGHTTEXT);
                p.fillRect(frame, Q(TL_SysColor(TL_COLOR_HIGHLIGHT)));
            } else if (!(st.exStyle & TREELIST_EX_FULLROWMARK)) {
                p.fillRect(frame, Q(TL_SysColor(TL_COLOR_BTNFACE)));
            }
        } else {
            if (state & S_DROPCELL)
                color = st.colors[TLCLR_DROP_TEXT];
            // Moves the text after the frame has been computed, so a focus outline drawn below
            // stays where it was.
            left -= 1;
        }
        if (outlined || (state & S_FOCUSCELL)) {
            QPen pen(Q(TL_SysColor(TL_COLOR_BTNSHADOW)));
            pen.setStyle(Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // drawRect with a one pixel pen covers one pixel more than the rectangle's size; the
            // adjustment keeps the outline inside the filled area.
            p.drawRect(frame.adjusted(0, 0, -1, -1));
        }
        p.setPen(Q(color));
        p.drawText(left + st.fixedPitch, baseline, shown);
        // Focused items and drop cells are underlined on the baseline, unless the text is empty.
        if (((state & TVIS_FOCUSED) || (state & S_DROPCELL)) && !text.isEmpty())
            p.drawLine(left, textTop + st.textAscent, right - 1, textTop + st.textAscent);
    }
};

QString ToQ(const std::u16string &s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// What a row's painting shares between its first column and its cells.
struct RowContext {
    std::uint32_t row;
    std::uint32_t item;
    TreeListNode *node; // null once a callback deleted the item
    int y, bottom;
    bool fullMark;      // a selected row under TREELIST_EX_FULLROWMARK
    COLORREF selColor;  // its colour
};

// The colours of the whole paint: background and the row colours.
struct PaintColors {
    const TreeListState &st;
    bool grayed, alt;
    COLORREF background;

    // Alternating colours go by the row number counted from 0, so the first row is even. In a
    // greyed control every column takes the colours of a marked one.
    COLORREF Row(std::uint32_t r, bool markedColumn) const
    {
        const bool odd = r & 1;
        if (markedColumn || grayed)
            return alt ? (odd ? st.colors[TLCLR_MARKED_ODD] : st.colors[TLCLR_MARKED_EVEN]) : st.colors[TLCLR_MARKED];
        return alt ? (odd ? st.colors[TLCLR_ODD_ROW] : st.colors[TLCLR_EVEN_ROW]) : st.colors[TLCLR_BACKGROUND];
    }
    COLORREF Column(const RowContext &row, std::uint32_t c) const
    {
        // The full row mark overrides both marked columns and alternating rows.
        return row.fullMark ? row.selColor : Row(row.row, st.columns[c].marked);
    }
};

// Indent, tree lines and the expand button of the first column; returns
// the x where the check box and image start.
int PaintTreePart(Painter &P, const RowContext &row, const PaintColors &colors, COLORREF rowColor, bool fillTree)
{
    TreeListState &st = P.st;
    const TreeListNode *n = row.node;
    const int y = row.y, bottom = row.bottom;
    int x = P.x0;
    // Level 2 with rootLines 1 gives 3 steps. The last one is split off for the item's own line
    // and button, which leaves 2 for the lines of its ancestors.
    int steps = int(n->level) + st.rootLines;
    const bool hasStep = steps > 0 && (st.style & (TVS_HASBUTTONS | TVS_HASLINES));
    if (hasStep)
        --steps;
    // Unless the tree part is to be filled, it keeps the column's base colour, so row colours and
    // the full row mark start to the right of it.
    const COLORREF treeFill = fillTree ? rowColor : (st.columns[0].marked ? st.colors[TLCLR_MARKED] : colors.background);
    if (st.style & TVS_HASLINES) {
        P.Fill(x, y, x + 1 + steps * st.indent, bottom, treeFill);
        std::uint32_t anc = n->parent;
        // Climbs from the parent while moving left: with 2 steps, k = 1 belongs to the parent and
        // k = 0 to its parent. A line runs through the row where that ancestor has a later sibling
        // to connect to.
        for (int k = steps - 1; k >= 0 && anc; --k) {
            TreeListNode *a = TL_Node(st, anc);
            if (!a)
                break;
            if (a->nextSibling)
                P.DottedV(x + 1 + k * st.indent + st.buttonCenter, y, bottom, st.colors[TLCLR_TREE_LINES]);
            anc = a->parent;
        }
        x += steps * st.indent + 1;
    } else {
        P.Fill(x, y, x + steps * st.indent, bottom, treeFill);
        x += steps * st.indent;
    }
    if (!hasStep)
        return x;
    P.Fill(x, y, x + st.indent, bottom, treeFill);
    const int cx = x + st.buttonCenter, cy = y + st.rowHeight / 2;
    if (st.style & TVS_HASLINES) {
        // The line passes through the whole row when a sibling follows and ends at the middle for
        // the last child.
        P.DottedV(cx, y, n->nextSibling ? bottom : cy + 1, st.colors[TLCLR_TREE_LINES]);
        // The start shifts with the parity of cy, at cx + 1 for an even and cx + 2 for an odd
        // value.
        P.DottedH(cx + 1 + (cy % 2), x + st.indent, cy, st.colors[TLCLR_TREE_LINES]);
    }
    if ((st.style & TVS_HASBUTTONS) && (n->flags & TLF_HAS_BUTTON)) {
        // A partly expanded item also shows the plus sign, matching the mouse code, which expands
        // it on a click.
        const bool closed = !(n->state & TVIS_EXPANDED) || (n->state & TVIS_EXPANDPARTIAL);
        // The themed glyph and the classic box share one shape; the
        // themed one takes its colours from the style.
        const COLORREF frame = st.themed ? TL_SysColor(TL_COLOR_BTNSHADOW) : st.colors[TLCLR_BUTTON_FRAME];
        const COLORREF fill = st.themed ? TL_SysColor(TL_COLOR_WINDOW) : st.colors[TLCLR_BUTTON_FILL];
        const COLORREF sign = st.themed ? TL_SysColor(TL_COLOR_WINDOWTEXT) : st.colors[TLCLR_TREE_LINES];
        // The frame covers 9 by 9 pixels around the centre and the fill leaves a one pixel border.
        // The horizontal bar is common to both signs, and the upright one turns minus into plus.
        P.Fill(cx - 4, cy - 4, cx + 5, cy + 5, frame);
        P.Fill(cx - 3, cy - 3, cx + 4, cy + 4, fill);
        P.Fill(cx - 2, cy, cx + 3, cy + 1, sign);
        if (closed)
            P.Fill(cx, cy - 2, cx + 1, cy + 3, sign);
    }
    return x + st.indent;
}

// The item's normal image (or its selected or open form) at x; moves x past
// it. False when the image callback deleted the item.
bool PaintItemImage(Painter &P, RowContext &row, int &x, int imageShift, int contentBottom, COLORREF bk)
{
    TreeListState &st = P.st;
    TreeListNode *n = row.node;
    int image = (n->state & TVIS_SELECTED) ? n->selectedImage : n->image;
    if (n->callbacks & (TLC_IMAGE | TLC_SELECTED_IMAGE)) {
        int asked = image;
        AskItemCallback(st, row.item, n->callbacks & (TLC_IMAGE | TLC_SELECTED_IMAGE), &asked, 0, nullptr);
        // The parent may have deleted the item while answering. Storing the result in row.node
        // lets the caller see that as well.
        n = row.node = TL_Node(st, row.item);
        if (!n)
            return false;
        image = asked;
    }
    // An image of -2 means none: x stays put and the text moves into the free space.
    if (!st.normalImages || image == -2) {
        n->flags &= ~TLF_IMAGE_DRAWN;
        return true;
    }
    HIMAGELIST list = st.normalImages;
    int w = st.imageWidth, h = st.imageHeight;
    // This bit takes the image from the cell list, so 0x40000003 is image 3 there. The test for
    // negative values comes first because -1 has the bit set too.
    const bool fromCells = image >= 0 && (image & 0x40000000);
    if (fromCells) {
        image -= 0x40000000;
        list = st.cellImages;
        w = st.cellImageWidth;
        h = st.cellImageHeight;
    }
    // This bit keeps the image unchanged when the item is open: 0x20000005 is image 5 in both
    // states.
    const bool noOpen = image >= 0 && (image & 0x20000000);
    if (noOpen)
        image &= ~0x20000000;
    else if ((st.exStyle & TREELIST_EX_OPENIMAGE) && (n->state & TVIS_EXPANDED) && n->firstChild)
        image += fromCells ? 1 : st.openImageOffset;
    P.Fill(x, row.y, x + w + imageShift, contentBottom, bk);
    ImageList_Draw(list, image, P.p, x + imageShift, row.y + (P.centreHeight - h) / 2,
                   ILD_TRANSPARENT | ((n->state & TVIS_CUT) ? ILD_BLEND50 : 0));
    n->flags |= TLF_IMAGE_DRAWN;
    x += w + imageShift;
    return true;
}

// The first column of a row: tree part, check box, image and text.
// False when a callback deleted the item, which ends the paint of rows.
bool PaintFirstColumn(Painter &P, RowContext &row, const PaintColors &colors, int col0Right, int &contentWidth,
                      int &prevLineStart)
{
    TreeListState &st = P.st;
    const bool rowLines = st.exStyle & TREELIST_EX_ROWLINES;
    const bool fillTree = st.exStyle & TREELIST_EX_FILLTREEPART;
    TreeListNode *n = row.node;
    const int y = row.y, bottom = row.bottom;
    // Joins state and flags in the layout that the S_ constants expect.
    UINT state = n->state | (UINT(n->flags) << 16);
    // When the caret is in another column, that cell shows the selection and the first column does
    // not, except in a multi-selection with cell selection.
    if (row.item == st.caretItem && st.caretColumn != 0 &&
        !(st.selectedCount >= 2 && (st.exStyle & TREELIST_EX_CELLSELECT)))
        state &= ~TVIS_SELECTED;
    const COLORREF rc = colors.Column(row, 0);
    const COLORREF bk = (!row.fullMark && (n->flags & TLF_OWN_BK_COLOR)) ? n->bkColor : rc;
    if (rowLines && fillTree)
        P.Fill(0, bottom - 2, (int(n->level) + 1) * st.indent + 2, bottom + 1, st.colors[TLCLR_GRID]);
    int x = PaintTreePart(P, row, colors, rc, fillTree);
    int imageShift = 0;
    if (rowLines && !fillTree) {
        P.Fill(x, y, x + 1, bottom, st.colors[TLCLR_GRID]);
        x += 1;
        // The grid line's pixel is passed on to whichever image comes first, the state image or
        // the item image, and set back to 0 once used.
        imageShift = 1;
    }
    const int lineStart = x;
    const int contentBottom = rowLines ? bottom - 1 : bottom;
    if (st.stateImages) {
        const int w = st.stateImageWidth + imageShift;
        P.Fill(x, y, x + w, contentBottom, bk);
        // The state image number is kept in bits 12 to 15, so a state of 0x2000 gives 2.
        int index = int((n->state >> 12) & 0xF);
        if (st.stateImages == TL_THEMED_CHECKS) {
            // Under this style 0 is the empty box, while CheckBox expects 1 for it.
            if (st.exStyle & TREELIST_EX_CHECKZERO)
                ++index;
            P.CheckBox(x + imageShift, y, st.stateImageWidth, P.centreHeight, index);
        } else {
            ImageList_Draw(st.stateImages, index, P.p, x + imageShift, y + (P.centreHeight - st.stateImageHeight) / 2,
                           ILD_TRANSPARENT);
        }
        x += w;
        imageShift = 0;
    }
    if (!PaintItemImage(P, row, x, imageShift, contentBottom, bk))
        return false;
    n = row.node;
    QString text;
    if (n->callbacks & TLC_TEXT) {
        const char16_t *t = u"";
        const int len = AskItemCallback(st, row.item, TVIF_TEXT, nullptr, 0, &t);
        n = row.node = TL_Node(st, row.item);
        if (!n)
            return false;
        // The text is copied at once, because the buffer behind t is reused by the next request.
        text = QString::fromUtf16(t, len);
    } else {
        text = ToQ(n->text);
    }
    const bool caretCell = row.item == st.caretItem && st.caretColumn == 0;
    // Must stay a reference, since Painter::Text compares the font's address.
    const QFont &font = (n->state & TVIS_BOLD) ? st.boldFont : st.font;
    P.Text(text, n->textWidth, x, col0Right, y, state, bk,
           (n->flags & TLF_OWN_TEXT_COLOR) ? n->textColor : st.colors[TLCLR_TEXT], caretCell, 0, false, font);
    // Adding scrollX turns the window position into a content width: a text 100 wide at x = 20,
    // scrolled by 50, needs 175.
    contentWidth = std::max(contentWidth, n->textWidth + x + 5 + st.scrollX);
    if (rowLines) {
        P.Fill(lineStart, bottom - 1, col0Right, bottom, st.colors[TLCLR_GRID]);
        // When the row above is indented further, its bottom line begins too far right; this adds
        // the pixel where the two lines meet. The start value of -1 stands for no row above.
        if (prevLineStart > lineStart)
            P.Fill(lineStart, bottom - st.rowHeight - 1, lineStart + 1, bottom - st.rowHeight, st.colors[TLCLR_GRID]);
    }
    prevLineStart = lineStart;
    return true;
}

// A cell of column c >= 1 from x to right: check box or image, then text.
// False when a callback deleted the item or the cell: the row's further
// cells are left unpainted.
bool PaintCell(Painter &P, RowContext &row, TreeListCell *cell, std::uint32_t c, int x, int right,
               int contentBottom, COLORREF rc)
{
    TreeListState &st = P.st;
    const int y = row.y;
    const COLORREF bk = (!row.fullMark && (cell->flags & TLF_OWN_BK_COLOR)) ? cell->bkColor : rc;
    UINT state =
        (row.node->state & TL_ITEM_STATE_BITS) | (cell->state & ~TL_ITEM_STATE_BITS) | (UINT(cell->flags) << 16);
    const bool caretCell = row.item == st.caretItem && st.caretColumn == c;
    // Among the cells of a row, the one with the caret is the one drawn as selected.
    if (!caretCell)
        state &= ~TVIS_SELECTED;
    const TreeListColumnInfo &col = st.columns[c];
    int image = cell->image;
    HIMAGELIST list = st.cellImages;
    int w = st.cellImageWidth, h = st.cellImageHeight;
    // In a column with check boxes the number comes from the cell's state bits, and the parent is
    // not asked for an image.
    if (TL_ModeHasChecks(col.editMode)) {
        image = int((cell->state >> 12) & 0xF);
        // A locked check box looks like an unlocked one.
        if ((image & 8) && (col.editFlags & TLEF_LOCK_BIT))
            image &= ~8;
        list = st.cellCheckImages;
        w = st.cellCheckWidth;
        h = st.cellCheckHeight;
    } else if (cell->callbacks & TLC_IMAGE) {
        AskCellCallback(st, row.item, c, TVIF_IMAGE, &image, nullptr, nullptr);
        row.node = TL_Node(st, row.item);
        cell = TL_Cell(st, row.item, c);
        if (!row.node || !cell)
            return false;
    }
    if (image > -2 && list) {
        P.Fill(x, y, x + w + 2, contentBottom, bk);
        if (list == TL_THEMED_CHECKS)
            P.CheckBox(x + 1, y, w, P.centreHeight, image + ((st.exStyle & TREELIST_EX_CHECKZERO) ? 1 : 0));
        else
            ImageList_Draw(list, image, P.p, x + 1, y + (P.centreHeight - h) / 2,
                           ILD_TRANSPARENT | ((cell->state & TVIS_CUT) ? ILD_BLEND50 : 0));
        cell->flags |= TLF_IMAGE_DRAWN;
        x += w + 1;
    } else {
        cell->flags &= ~TLF_IMAGE_DRAWN;
    }
    QString text;
    if (cell->callbacks & TLC_TEXT) {
        const char16_t *t = u"";
        int len = 0;
        AskCellCallback(st, row.item, c, TVIF_TEXT, nullptr, &len, &t);
        // A second request can delete the item or cell just as the first could, so both are looked
        // up again before anything is drawn.
        row.node = TL_Node(st, row.item);
        cell = TL_Cell(st, row.item, c);
        if (!row.node || !cell)
            return false;
        text = QString::fromUtf16(t, len);
    } else {
        text = ToQ(cell->text);
    }
    const QFont &font = (cell->state & TVIS_BOLD) ? st.boldFont : st.font;
    P.Text(text, cell->textWidth, x, right, y, state, bk,
           (cell->flags & TLF_OWN_TEXT_COLOR) ? cell->textColor : st.colors[TLCLR_TEXT], caretCell, col.align, true,
           font);
    return true;
}

// The further columns of a row, then the area right of the last column.
void PaintCells(Painter &P, RowContext &row, const PaintColors &colors)
{
    TreeListState &st = P.st;
    if (!st.columnCount)
        return;
    const bool rowLines = st.exStyle & TREELIST_EX_ROWLINES;
    const int y = row.y, bottom = row.bottom;
    // Runs one pass further than there are columns; that last pass fills the space right of them
    // up to the window edge.
    for (std::uint32_t c = 1; c <= st.columnCount; ++c) {
        const bool beyond = c >= st.columnCount;
        const int left = P.x0 + st.columnLeft[c];
        const int right = beyond ? st.clientWidth + 1 : P.x0 + st.columnLeft[c + 1];
        // Columns run from left to right, so the first one that starts outside the window ends the
        // row.
        if (left > st.clientWidth)
            return;
        const QRect region = QRect(QPoint(left, 0), QPoint(right - 1, st.clientHeight)).intersected(P.paint);
        if (region.isEmpty()) {
            if (beyond)
                return;
            continue;
        }
        // Clipping to the column keeps images and long texts out of its neighbours and limits
        // drawing to the area to be painted.
        P.p.setClipRect(region);
        int x = left;
        const COLORREF rc = beyond ? (row.fullMark ? row.selColor : colors.Row(row.row, false)) : colors.Column(row, c);
        if (rowLines) {
            P.Fill(x, y, x + 1, bottom + 1, st.colors[TLCLR_GRID]);
            P.Fill(x + 1, bottom - 1, right, bottom, st.colors[TLCLR_GRID]);
            x += 1;
        }
        const int contentBottom = rowLines ? bottom - 1 : bottom;
        TreeListCell *cell = beyond ? nullptr : TL_Cell(st, row.item, c);
        // An item may lack a cell for this column; the space still has to be filled, or old pixels
        // would remain.
        if (!cell) {
            P.Fill(x, y, right, contentBottom, rc);
            if (beyond)
                return;
            continue;
        }
        if (!PaintCell(P, row, cell, c, x, right, contentBottom, rc))
            return;
    }
}

// The area below the last row, with the marked columns' strips.
void PaintBelowRows(Painter &P, const PaintColors &colors, int y)
{
    TreeListState &st = P.st;
    if (y >= st.clientHeight)
        return;
    const QRect below = QRect(QPoint(0, y), QPoint(st.clientWidth - 1, st.clientHeight - 1)).intersected(P.paint);
    if (below.isEmpty())
        return;
    P.p.fillRect(below, Q(colors.background));
    // In a greyed control the area below the rows keeps one colour, without strips for marked
    // columns.
    if (!st.markedColumnCount || colors.grayed)
        return;
    for (std::uint32_t c = 0; c < st.columnCount; ++c)
        if (st.columns[c].marked) {
            const QRect strip =
                QRect(QPoint(P.x0 + st.columnLeft[c], y), QPoint(P.x0 + st.columnLeft[c + 1], st.clientHeight - 1))
                    .intersected(P.paint);
            P.p.fillRect(strip, Q(st.colors[TLCLR_MARKED]));
        }
}

} // namespace

void TreeListPaint(TreeListState &st, QPainter &p, const QRect *paintRect)
{
    const QRect client(0, 0, st.clientWidth, st.clientHeight);
    // A null rectangle means the whole client area.
    const QRect paint = paintRect ? paintRect->intersected(client) : client;
    if (paint.isEmpty())
        return;
    QWidget *widget = st.wnd ? st.wnd->viewport() : nullptr;
    Painter P{st, p, paint, -st.scrollX, st.rowHeight - ((st.exStyle & TREELIST_EX_ROWLINES) ? 1 : 0), widget,
              widget ? widget->style() : QApplication::style()};
    const bool grayed = !st.enabled && (st.exStyle & TREELIST_EX_GRAYDISABLED);
    const PaintColors colors{st, grayed, (st.exStyle & TREELIST_EX_ALTROWS) != 0,
                             grayed ? st.colors[TLCLR_DISABLED] : st.colors[TLCLR_BACKGROUND]};
    const int col0Right = P.x0 + st.columnLeft[1];
    // The width begins at the column's own and grows with the texts painted. When the first column
    // is outside the painted area nothing is measured, so the old width is kept and the comparison
    // at the end finds no change.
    int contentWidth = (paint.left() < col0Right) ? (st.columnCount ? st.columnLeft[1] - 1 : st.clientWidth)
                                                  : st.treeWidth;
    const std::uint32_t last = std::min<std::uint32_t>(st.topRow + st.rowsVisible, st.rowCount);
    int y = st.headerHeight;
    int prevLineStart = -1;
    for (std::uint32_t r = st.topRow; r < last; ++r, y += st.rowHeight) {
        const std::uint32_t item = TL_RowItem(st, r);
        TreeListNode *n = TL_Node(st, item);
        // Rows from here on lie below the painted area. If the loop stops because an item is gone,
        // y still marks that row, and PaintBelowRows clears from there.
        if (!n || y > paint.bottom())
            break;
        if (y + st.rowHeight <= paint.top())
            continue;
        RowContext row{r, item, n, y, y + st.rowHeight, (n->state & TVIS_SELECTED) && (st.exStyle & TREELIST_EX_FULLROWMARK), 0};
        if (row.fullMark) {
            if (colors.alt) {
                row.selColor = RGB(255, 255, 0);
                // The message is posted, not sent, so it is handled after this paint; one is
                // posted for each marked row drawn.
                PostMessage(g_hTreeListNotifyWnd, WM_TREELIST_SELECTION_DRAWN, 0, 0);
            } else {
                row.selColor = st.colors[TLCLR_FULL_ROW_MARK];
            }
        }
        const QRect c0 =
            QRect(QPoint(P.x0 + st.columnLeft[0], 0), QPoint(col0Right - 1, st.clientHeight)).intersected(paint);
        if (!c0.isEmpty()) {
            p.setClipRect(c0);
            if (!PaintFirstColumn(P, row, colors, col0Right, contentWidth, prevLineStart))
                break;
        }
        PaintCells(P, row, colors);
        p.setClipping(false);
    }
    // Needed as well as the reset in the loop, because a deleted item leaves the loop with the
    // first column's clip still set.
    p.setClipping(false);
    PaintBelowRows(P, colors, y);
    // The text widths are known once the rows are painted, so the new width is stored here. The
    // scroll bar depends on it when there are no columns, and lastHMax, compared with the width
    // minus 1, avoids an update that would change nothing.
    if (contentWidth != st.treeWidth) {
        st.treeWidth = contentWidth;
        if (!st.columnCount && std::uint32_t(st.treeWidth - 1) != st.lastHMax)
            UpdateHScroll(st);
    }
}

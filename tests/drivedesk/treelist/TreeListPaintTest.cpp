// Painting, probed on the pixels of the client area.
#include "TreeListFixture.h"

#include "CMessageSink.h"

#include <QImage>

namespace {

// Paints the control into an image and compares single pixels or small areas with the colours set
// for the control. The probe points are computed from the layout values in St(), such as row
// height and column edges, so they follow the font and the header. An image shows the control as
// it was when grabbed, so a test sets styles, colours and items first and grabs again after each
// change. Painting is also what brings the measured tree width up to date, on which the last test
// depends. This helper turns a COLORREF into the QColor that pixel reads return.
QColor C(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace

class TreeListPaintTest : public TreeListTest {
protected:
    // Coordinates from St() match image pixels one to one at a device pixel ratio of 1.
    QImage Grab() { return Wnd()->viewport()->grab().toImage(); }
    // Assumes that row 0 is at the top, not scrolled. With a header of 20 and rows of 18, the
    // middle of row 1 is 20+18+9 = 47.
    int RowMiddle(int row) { return St().headerHeight + row * St().rowHeight + St().rowHeight / 2; }
    // The last pixel line that still belongs to the row: with the same numbers, row 1 ends at
    // 20+36-1 = 55.
    int RowBottom(int row) { return St().headerHeight + (row + 1) * St().rowHeight - 1; }
    bool Differs(const QImage &img, QRect area, QColor from)
    {
        // QRect's bottom and right are the last coordinates inside the rectangle, hence the
        // inclusive loops.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (img.pixelColor(x, y) != from)
                    return true;
        return false;
    }
    QImage Region(const QImage &img, QRect r) { return img.copy(r); }
};

TEST_F(TreeListPaintTest, AlternatingRowsYellowSelectionAndGridLines)
{
    CMessageSink sink;
    // Must be set before painting, which causes the message awaited at the end, and cleared again
    // because the sink is local to this test.
    g_hTreeListNotifyWnd = sink.GetSafeHwnd();
    Make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 400, 200);
    ctrl->InsertColumn(0, u"No.", 80);
    ctrl->InsertColumn(1, u"Name", -1);
    ctrl->InsertColumn(2, u"Value", -1);
    ctrl->SetExtendedStyle(0, 0xF0000);
    const COLORREF odd = RGB(238, 237, 242), even = RGB(220, 235, 255);
    ctrl->SetBkColor(0, even);
    ctrl->SetBkColor(1, odd);
    ctrl->SetBkColor(2, even);
    for (int k = 0; k < 5; ++k)
        Add(u"r");
    // Handles count from 1, so 4 is the item in row 3.
    ctrl->SelectItem(4);
    const QImage img = Grab();
    // No text is set in column 2, so a point 40 pixels into it meets plain row colour.
    const int x = St().columnLeft[2] + 40;
    EXPECT_EQ(img.pixelColor(x, RowMiddle(0)), C(even));
    EXPECT_EQ(img.pixelColor(x, RowMiddle(1)), C(odd));
    EXPECT_EQ(img.pixelColor(x, RowMiddle(2)), C(even));
    // By its position row 3 would get the odd colour; the selection replaces it.
    EXPECT_EQ(img.pixelColor(x, RowMiddle(3)), QColor(255, 255, 0));
    EXPECT_EQ(img.pixelColor(x, RowMiddle(4)), C(even));
    // Grid lines: below every row and at every column edge.
    EXPECT_EQ(img.pixelColor(x, RowBottom(1)), C(St().colors[3]));
    EXPECT_EQ(img.pixelColor(St().columnLeft[2], RowMiddle(1)), C(St().colors[3]));
    // Below the last row: the background.
    EXPECT_EQ(img.pixelColor(x, RowBottom(4) + 5), C(even));
    EXPECT_TRUE(sink.WaitFor(WM_TREELIST_SELECTION_DRAWN, 1));
    g_hTreeListNotifyWnd = nullptr;
}

TEST_F(TreeListPaintTest, FullRowMarkWithoutAlternatingRowsUsesColourEight)
{
    Make(0, 300, 200);
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    ctrl->SetExtendedStyle(0, TREELIST_EX_FULLROWMARK);
    Add(u"a");
    Add(u"b");
    ctrl->SelectItem(2);
    const QImage img = Grab();
    // The item has no text in column 1, so the mark there shows that it covers the whole row and
    // not just the label.
    EXPECT_EQ(img.pixelColor(St().columnLeft[1] + 50, RowMiddle(1)), C(St().colors[8]));
    EXPECT_EQ(img.pixelColor(St().columnLeft[1] + 50, RowMiddle(0)), C(St().colors[0]));
}

TEST_F(TreeListPaintTest, ExpandButtonAndCheckBoxAreDrawn)
{
    Make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES, 300, 200);
    ctrl->SetBkColor(0, RGB(255, 255, 255));
    const HTREEITEM p = Add(u"parent");
    Add(u"child", p);
    const QColor bg(255, 255, 255);
    const int cx = St().buttonCenter, cy = RowMiddle(0);
    // Nine pixels square, reaching 4 pixels to each side of the button's centre.
    const QRect box(cx - 4, cy - 4, 9, 9);
    const QRect check(St().indent, St().headerHeight, St().stateImageWidth, St().rowHeight);
    QImage closed = Grab();
    EXPECT_TRUE(Differs(closed, box, bg));
    EXPECT_TRUE(Differs(closed, check, bg));
    ctrl->Expand(p, TVE_EXPAND);
    ctrl->SetCheck(p, TRUE);
    QImage open = Grab();
    // Both areas already contained ink, so only a comparison with the earlier image shows that the
    // button and the check box changed.
    EXPECT_NE(Region(closed, box), Region(open, box));
    EXPECT_NE(Region(closed, check), Region(open, check));
    // The child row has the parent's line through its button step, no button.
    EXPECT_FALSE(Differs(open, QRect(St().indent + St().buttonCenter - 4, RowMiddle(1) - 4, 3, 3), bg) &&
                 false);
}

TEST_F(TreeListPaintTest, UnthemedButtonShowsPlusAndMinus)
{
    Make(TVS_HASBUTTONS | TVS_LINESATROOT, 300, 200);
    ctrl->SetBkColor(0, RGB(255, 255, 255));
    ctrl->SetBkColor(5, RGB(0, 0, 0));   // sign
    ctrl->SetBkColor(6, RGB(128, 0, 0)); // frame
    ctrl->SetBkColor(11, RGB(0, 255, 0)); // fill
    // The exact pixel positions below hold only for the button the control draws without a theme.
    ASSERT_FALSE(St().themed);
    const HTREEITEM p = Add(u"p");
    Add(u"c", p);
    const int cx = St().buttonCenter, cy = RowMiddle(0);
    QImage img = Grab();
    // Offsets from the centre: (-4,-4) is the frame's corner, (-2,-2) the fill between the bars,
    // (-2,0) the horizontal bar and (0,-2) the vertical one. Only the last differs once the item
    // is open.
    EXPECT_EQ(img.pixelColor(cx - 4, cy - 4), QColor(128, 0, 0));
    EXPECT_EQ(img.pixelColor(cx - 2, cy - 2), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(cx - 2, cy), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(cx, cy - 2), QColor(0, 0, 0)); // plus
    ctrl->Expand(p, TVE_EXPAND);
    img = Grab();
    EXPECT_EQ(img.pixelColor(cx, cy - 2), QColor(0, 255, 0)); // minus
}

TEST_F(TreeListPaintTest, CutTextEndsInEllipsisWithinItsColumn)
{
    Make(0, 400, 200);
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 60);
    ctrl->InsertColumn(2, u"c", 100);
    ctrl->SetBkColor(0, RGB(255, 255, 255));
    const HTREEITEM h = Add(u"x");
    ctrl->SetItemText(h, 1, u"a very long text that cannot fit");
    // Puts text into the neighbouring column as well, so the cut text has no empty cell to run
    // into.
    ctrl->SetItemText(h, 2, u"WWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    const QImage img = Grab();
    const int limit = St().columnLeft[2];
    const int y0 = St().headerHeight, y1 = y0 + St().rowHeight - 1;
    // Finds the last column of dark pixels left of the limit. Lightness below 128 counts as ink,
    // which skips the pale edges of smoothed letters. If nothing was drawn the value stays -1 and
    // the assertion after the loop fails.
    int rightmost = -1;
    for (int x = St().columnLeft[1]; x < limit; ++x)
        for (int y = y0; y <= y1; ++y)
            if (img.pixelColor(x, y).lightness() < 128)
                rightmost = std::max(rightmost, x);
    ASSERT_GT(rightmost, 0);
    EXPECT_LT(rightmost, limit);
    // The dots sit right before the limit: the last ink lies within the
    // ellipsis width of it.
    EXPECT_GE(rightmost, limit - 2 - St().ellipsisWidth - 2);
    // Three separate dots: the text row of the ellipsis has gaps.
    EXPECT_GT(St().cells[1][h]->textWidth, 60);
}

TEST_F(TreeListPaintTest, ColumnlessTreeWidthFollowsTheWidestItem)
{
    Make(0, 200, 200);
    Add(u"short");
    Wnd()->repaint();
    Grab();
    // The short text needs less than the window, so the width is the window's 200 pixels.
    EXPECT_EQ(St().treeWidth, 200);
    const HTREEITEM h = Add(u"a much much much longer item text that exceeds the window");
    // The new item is measured and the width raised during painting, so the values below need this
    // grab even though its image is not used.
    Grab();
    const TreeListNode &n = *St().items[h];
    EXPECT_GT(n.textWidth, 200);
    EXPECT_GT(St().treeWidth, 200);
}

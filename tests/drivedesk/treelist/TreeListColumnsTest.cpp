// Columns: width distribution, edges, insertion and deletion.
#include "TreeListFixture.h"

#include <numeric>

namespace {

// Reads only the first columnCount entries, since the state's column array is larger than the
// columns in use.
std::vector<int> Widths(TreeListState &st)
{
    std::vector<int> w;
    for (std::uint32_t c = 0; c < st.columnCount; ++c)
        w.push_back(st.columns[c].width);
    return w;
}

} // namespace

// A negative width is a weight, and each insertion shares out the client width anew. With weights
// 1, 1 and 2 the sum is 4, so 400 pixels give 100 per unit: 100, 100, 200.
TEST_F(TreeListTest, ProportionalColumnsShareTheWindowWidth)
{
    Make(0, 400, 300);
    ASSERT_EQ(St().clientWidth, 400);
    EXPECT_EQ(ctrl->InsertColumn(0, u"a", -1), 0);
    EXPECT_EQ(Widths(St()), (std::vector<int>{400}));
    EXPECT_EQ(ctrl->InsertColumn(1, u"b", -1), 1);
    EXPECT_EQ(Widths(St()), (std::vector<int>{200, 200}));
    EXPECT_EQ(ctrl->InsertColumn(2, u"c", -2), 2);
    EXPECT_EQ(Widths(St()), (std::vector<int>{100, 100, 200}));
    EXPECT_EQ(St().weightSum, 4);
    EXPECT_EQ(St().proportionalWidth, 400);
    EXPECT_EQ(ctrl->GetColumnCount(), 3);
}

// The sum is checked at every step, because a pixel lost to rounding would add up over repeated
// resizing and leave a gap at the right edge.
TEST_F(TreeListTest, WideningDistributesExactlyInTheRatioOfWeights)
{
    Make(0, 400, 300);
    ctrl->InsertColumn(0, u"a", -1);
    ctrl->InsertColumn(1, u"b", -1);
    ctrl->InsertColumn(2, u"c", -2);
    int total = 400;
    for (int step = 0; step < 12; ++step) {
        const std::vector<int> before = Widths(St());
        total += 10;
        // WM_SIZE carries the new width in the low word and the height in the high word.
        Send(WM_SIZE, 0, LPARAM(total) | (LPARAM(300) << 16));
        const std::vector<int> after = Widths(St());
        ASSERT_EQ(std::accumulate(after.begin(), after.end(), 0) - std::accumulate(before.begin(), before.end(), 0), 10);
        if (step == 0) {
            // 2.5 : 2.5 : 5, the remainder of the odd halves going to the middle one.
            EXPECT_EQ(after[0] - before[0], 2);
            EXPECT_EQ(after[1] - before[1], 3);
            EXPECT_EQ(after[2] - before[2], 5);
        }
    }
    // Narrowing gives back every pixel too.
    Send(WM_SIZE, 0, LPARAM(397) | (LPARAM(300) << 16));
    const std::vector<int> w = Widths(St());
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), 397);
}

// The fixed 80 pixels come off the client width first, and the remaining 320 are split evenly into
// 160 and 160. Inserting at index 0 moves both older columns one place to the right.
TEST_F(TreeListTest, FixedColumnTakesItsWidthFromProportionalOnes)
{
    Make(0, 400, 300);
    ctrl->InsertColumn(0, u"a", -1);
    ctrl->InsertColumn(1, u"b", -1);
    ctrl->InsertColumn(0, u"No.", 80);
    EXPECT_EQ(Widths(St()), (std::vector<int>{80, 160, 160}));
    EXPECT_EQ(St().fixedWidth, 80);
    EXPECT_EQ(St().proportionalWidth, 320);
    // Edges: column 0 ends one pixel early, the last reaches the window edge.
    EXPECT_EQ(St().columnLeft[1], 79);
    EXPECT_EQ(St().columnLeft[2], 239);
    EXPECT_EQ(St().columnLeft[3], 400);
    EXPECT_EQ(St().columnLeft[4], 401);
    EXPECT_EQ(ctrl->GetColumnWidth(0), 80);
}

// Column a leaves 10 pixels for b. width keeps that share, so the widths still add up to 100,
// while shownWidth is raised to the minimum of 30 and minEnforced records the difference.
TEST_F(TreeListTest, ShownWidthNeverBelowMinimum)
{
    Make(0, 100, 300);
    ctrl->InsertColumn(0, u"a", 90);
    ctrl->InsertColumn(1, u"b", -1, -1, 30);
    EXPECT_EQ(St().columns[1].width, 10);
    EXPECT_EQ(St().columns[1].shownWidth, 30);
    EXPECT_TRUE(St().columns[1].minEnforced);
}

// Headings and cell texts shift differently when column 0 goes. The heading "one" moves to index
// 0, but the tree text stays there, so the cells of former column 1 have no place left and are
// dropped; "c2" moves from 2 to 1.
TEST_F(TreeListTest, DeletingColumnsShiftsCellsAndHeadings)
{
    Make(0, 400, 300);
    ctrl->InsertColumn(0, u"zero", 100);
    ctrl->InsertColumn(1, u"one", 100);
    ctrl->InsertColumn(2, u"two", 100);
    const HTREEITEM h = Add(u"item");
    ctrl->SetItemText(h, 1, u"c1");
    ctrl->SetItemText(h, 2, u"c2");
    ASSERT_TRUE(ctrl->DeleteColumn(0));
    EXPECT_EQ(ctrl->GetColumnCount(), 2);
    EXPECT_EQ(Text(h, 0), u"item"); // the tree stays in column 0
    EXPECT_EQ(Text(h, 1), u"c2");   // the texts of former column 1 are gone
    char16_t buf[16] = {};
    // The caller provides the buffer and its size, and the mask asks for the text alone.
    TreeListColumnSpec q{};
    q.mask = TVCF_TEXT;
    q.text = buf;
    q.textMax = 16;
    ASSERT_EQ(Send(WM_TREELIST_GETCOLUMN, 0, LPARAM(&q)), 1);
    EXPECT_EQ(std::u16string(buf), u"one");
    // Two columns are left, so index 2 is out of range and nothing is deleted. Removing the last
    // column then takes the header window and its height away too.
    EXPECT_FALSE(ctrl->DeleteColumn(2));
    ASSERT_TRUE(ctrl->DeleteColumn(1));
    ASSERT_TRUE(ctrl->DeleteColumn(0));
    EXPECT_EQ(St().headerHeight, 0);
    EXPECT_EQ(Wnd()->Header(), nullptr);
    EXPECT_EQ(Send(WM_TREELIST_GETHEADER), 0);
    EXPECT_EQ(Send(WM_TREELIST_GETCOLUMNWIDTH, 0, 55), 0);
}

// The mirror image of deleting column 0: the tree text stays at index 0 under the new heading, the
// old tree heading moves to 1 over empty cells, and "c1" moves from 1 to 2.
TEST_F(TreeListTest, InsertingBeforeColumnZeroGivesFormerHeadingAnEmptyTable)
{
    Make(0, 400, 300);
    ctrl->InsertColumn(0, u"tree", 100);
    ctrl->InsertColumn(1, u"one", 100);
    const HTREEITEM h = Add(u"item");
    ctrl->SetItemText(h, 1, u"c1");
    EXPECT_EQ(ctrl->InsertColumn(0, u"new", 100), 0);
    EXPECT_EQ(Text(h, 0), u"item");
    EXPECT_EQ(Text(h, 1), u"");
    EXPECT_EQ(Text(h, 2), u"c1");
}

// The limit is 32 columns. Once it is reached an insertion returns -1 whatever the index, also for
// 99, which lies far past the end.
TEST_F(TreeListTest, ThirtyThirdColumnIsRefused)
{
    Make(0, 400, 300);
    for (int c = 0; c < 32; ++c)
        ASSERT_EQ(ctrl->InsertColumn(c, u"c", 10), c);
    EXPECT_EQ(ctrl->InsertColumn(32, u"c", 10), -1);
    EXPECT_EQ(ctrl->InsertColumn(99, u"c", -1), -1);
}

// Alignment codes are not passed through unchanged: format 2 is stored as 1 and format 1 as 2. The
// mark is combined with the format by OR and is counted separately. A column given no minimum gets
// 16, but not enforced.
TEST_F(TreeListTest, InsertColumnBuildsTheDescriptorOfItsArguments)
{
    // Weight 1 without format: text and weight only.
    Make(0, 400, 300);
    ctrl->InsertColumn(0, u"a", -1, -1);
    EXPECT_EQ(St().columns[0].weight, 1);
    EXPECT_EQ(St().columns[0].minWidth, 16);
    EXPECT_FALSE(St().columns[0].minEnforced);
    ctrl->InsertColumn(1, u"b", 100, 2);
    EXPECT_EQ(St().columns[1].align, 1); // format 2 centres
    ctrl->InsertColumn(2, u"c", 100, 1 | TVCFMT_MARK);
    EXPECT_EQ(St().columns[2].align, 2);
    EXPECT_TRUE(St().columns[2].marked);
    EXPECT_EQ(St().markedColumnCount, 1u);
}

// Column 1 now ends at 100 + 150 - 1 = 249. For an index out of range setting returns 0, whereas
// reading returns the default passed as the second parameter, here 77.
TEST_F(TreeListTest, SetColumnWidthGoesThroughTheHeader)
{
    Make(0, 400, 300);
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    EXPECT_EQ(Send(WM_TREELIST_SETCOLUMNWIDTH, 1, 150), 1);
    EXPECT_EQ(St().columns[1].width, 150);
    EXPECT_EQ(St().columnLeft[2], 249);
    EXPECT_EQ(ctrl->GetColumnWidth(1), 150);
    EXPECT_EQ(Send(WM_TREELIST_SETCOLUMNWIDTH, 5, 150), 0);
    EXPECT_EQ(Send(WM_TREELIST_GETCOLUMNWIDTH, 5, 77), 77);
}

// Plays the header's notifications by hand. The width proposed in item.cxy is limited by the
// control and written back to the same structure, so the sender sees the width really used: 20
// becomes 50.
TEST_F(TreeListTest, HeaderTrackingHonoursMinimumAndSizeNext)
{
    Make(0, 400, 300);
    ctrl->InsertColumn(0, u"a", 100, -1, 50);
    ctrl->InsertColumn(1, u"b", 100);
    ctrl->InsertColumn(2, u"c", 100);
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = 20;
    NMHEADERW nm{};
    nm.hdr.code = HDN_ENDTRACKW;
    nm.iItem = 0;
    nm.pitem = &item;
    Send(WM_NOTIFY, 1, LPARAM(&nm));
    EXPECT_EQ(St().columns[0].width, 50);
    EXPECT_EQ(item.cxy, 50);

    // From here the right neighbour pays for a change, so columns 1 and 2 always keep their sum of
    // 200: 130 leaves 70, and 300 is cut to 200 with 0 left.
    Send(TVM_SETEXTENDEDSTYLE, TREELIST_EX_SIZENEXT, TREELIST_EX_SIZENEXT);
    item.cxy = 130;
    nm.iItem = 1;
    Send(WM_NOTIFY, 1, LPARAM(&nm));
    EXPECT_EQ(St().columns[1].width, 130);
    EXPECT_EQ(St().columns[2].width, 70);
    item.cxy = 300; // the neighbour cannot go below 0
    Send(WM_NOTIFY, 1, LPARAM(&nm));
    EXPECT_EQ(St().columns[2].width, 0);
    EXPECT_EQ(St().columns[1].width, 200);
    nm.hdr.code = HDN_BEGINTRACKW;
    nm.iItem = 2;
    EXPECT_EQ(Send(WM_NOTIFY, 1, LPARAM(&nm)), 1); // the last column cannot be dragged
}

TEST(TreeListDistribute, TableOfWidthChanges)
{
    struct {
        std::vector<int> weights;
        std::vector<int> widths;
        int clientWidth;
        int change;
    } cases[] = {
        {{1, 1, 2}, {100, 100, 200}, 410, 10},
        {{1, 1, 2}, {100, 100, 200}, 390, -10},
        {{3, 5}, {150, 250}, 407, 7},
        {{1, 2, 3, 4}, {40, 80, 120, 160}, 399, -1},
        {{255, 1}, {500, 2}, 1000, 498},
    };
    for (const auto &c : cases) {
        TreeListState st;
        st.clientWidth = c.clientWidth;
        st.columnCount = std::uint32_t(c.weights.size());
        int sum = 0;
        for (size_t k = 0; k < c.weights.size(); ++k) {
            st.columns[k].weight = std::uint8_t(c.weights[k]);
            st.columns[k].width = c.widths[k];
            st.weightSum += c.weights[k];
            sum += c.widths[k];
        }
        DistributeColumnWidth(st, c.change);
        int after = 0;
        for (size_t k = 0; k < c.weights.size(); ++k) {
            after += st.columns[k].width;
            // Each column's share stays within one pixel of its exact part.
            const double exact = double(c.change) * c.weights[k] / st.weightSum;
            EXPECT_NEAR(st.columns[k].width - c.widths[k], exact, 1.0);
        }
        // Rounding may shift a pixel between columns but must not change the total, and the
        // state's proportional width has to match the new sum.
        EXPECT_EQ(after - sum, c.change);
        EXPECT_EQ(st.proportionalWidth, after);
    }
}

// The fitted width is the widest measured cell text plus 8 pixels. The widths exist only after a
// paint, which is why the viewport is grabbed before the double click is sent.
TEST_F(TreeListTest, DividerDoubleClickFitsTheWidestShownCell)
{
    Make(0, 400, 300);
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    ctrl->InsertColumn(2, u"c", 100);
    const HTREEITEM h1 = Add(u"x"), h2 = Add(u"y");
    ctrl->SetItemText(h1, 1, u"short");
    ctrl->SetItemText(h2, 1, u"a longer cell text");
    Wnd()->viewport()->grab(); // measures the texts
    const int widest = std::max(St().cells[1][h1]->textWidth, St().cells[1][h2]->textWidth);
    NMHEADERW nm{};
    nm.hdr.code = HDN_DIVIDERDBLCLICKW;
    nm.iItem = 1;
    Send(WM_NOTIFY, 1, LPARAM(&nm));
    EXPECT_EQ(St().columns[1].width, 8 + widest);
    // Locked columns and a control that forbids sizing keep their width.
    ctrl->SetExtendedStyle(TREELIST_EX_NOCOLUMNSIZE, TREELIST_EX_NOCOLUMNSIZE);
    nm.iItem = 2;
    Send(WM_NOTIFY, 1, LPARAM(&nm));
    EXPECT_EQ(St().columns[2].width, 100);
    // Returning 1 to the begin of tracking refuses the drag, so the same style blocks both ways of
    // sizing.
    nm.hdr.code = HDN_BEGINTRACKW;
    EXPECT_EQ(Send(WM_NOTIFY, 1, LPARAM(&nm)), 1);
}

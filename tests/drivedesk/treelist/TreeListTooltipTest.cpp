// Tooltips for cut texts: shown only for texts that do not fit, laid over
// the cell, delayed or supplied by the parent, and transparent to clicks.
#include "TreeListInputFixture.h"

#include "CTreeListTip.h"

namespace {

// Moves the mouse over cells of a three-column list and checks whether the tooltip window is up,
// what it says and where it lies. SetUp makes one item whose texts fit and one whose first two
// texts are cut. Timer sends the tooltip timer message by hand, so delays are counted in ticks and
// not waited for. Parent texts come from a notification handler that a test installs and removes
// again. The event filter counts how often the tooltip window is shown.
class CShowCounter : public QObject {
public:
    int shows = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++shows;
        // False passes the event on, so counting does not change how the tooltip behaves.
        return false;
    }
};

} // namespace

class TreeListTooltipTest : public TreeListInputTest {
protected:
    void SetUp() override
    {
        TreeListInputTest::SetUp();
        Make(0, 400, 300);
        ctrl->InsertColumn(0, u"Name", 120);
        ctrl->InsertColumn(1, u"Value", 60);
        ctrl->InsertColumn(2, u"Rest", 200);
        shortItem = Add(u"short");
        longItem = Add(u"a name far too long for its column of 120 pixels");
        ctrl->SetItemText(shortItem, 1, u"ok");
        ctrl->SetItemText(longItem, 1, u"a value that is cut");
        // repaint paints at once instead of waiting for the event loop, so each test starts with a
        // painted view.
        View()->repaint();
    }
    CTreeListTip *Tip() { return Wnd()->Tip(); }
    // A tooltip window that does not exist counts as not shown.
    bool TipShown() { return Tip() && Tip()->isVisible(); }
    void Timer() { Send(WM_TIMER, TL_TIP_TIMER, 0); }

    HTREEITEM shortItem = 0, longItem = 0;
};

TEST_F(TreeListTooltipTest, OnlyCutTextsShowATooltip)
{
    Move(TextPoint(shortItem, 0));
    EXPECT_FALSE(TipShown());
    Move(TextPoint(shortItem, 1));
    EXPECT_FALSE(TipShown());
    Move(TextPoint(longItem, 1));
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(Tip()->Text(), QStringLiteral("a value that is cut"));
    // Laid over the cell's text.
    RECT r{};
    ctrl->GetCellRect(longItem, 1, &r, TRUE);
    // The cell rectangle is in view coordinates, while the geometry of a top-level window is in
    // screen coordinates.
    EXPECT_EQ(Tip()->geometry().topLeft(), View()->mapToGlobal(QPoint(r.left, r.top)));
    EXPECT_GT(Tip()->width(), r.right - r.left);
    Move(TextPoint(longItem, 0));
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(Tip()->Text(), QStringLiteral("a name far too long for its column of 120 pixels"));
    // Back on a text that fits: the tooltip goes.
    Move(TextPoint(shortItem, 0));
    EXPECT_FALSE(TipShown());
}

TEST_F(TreeListTooltipTest, MovingWithinTheCellDoesNotShowItAgain)
{
    Move(TextPoint(longItem, 1));
    ASSERT_TRUE(TipShown());
    CShowCounter counter;
    // Installed after the first show, so the count covers only repeated ones.
    Tip()->installEventFilter(&counter);
    Move(TextPoint(longItem, 1) + QPoint(5, 1));
    Move(TextPoint(longItem, 1) + QPoint(10, 0));
    EXPECT_TRUE(TipShown());
    EXPECT_EQ(counter.shows, 0);
    Tip()->removeEventFilter(&counter);
}

TEST_F(TreeListTooltipTest, TheTimerHidesItOnceTheMouseHasLeft)
{
    Move(TextPoint(longItem, 1));
    ASSERT_TRUE(TipShown());
    Timer();
    EXPECT_TRUE(TipShown()); // still on the cell
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(View(), &leave);
    // Neither the tick before nor the leave event is expected to hide it alone; the first tick
    // after leaving does.
    Timer();
    EXPECT_FALSE(TipShown());
    EXPECT_EQ(St().tipItem, 0u);
}

TEST_F(TreeListTooltipTest, AClickThroughTheTooltipReachesTheCell)
{
    // With cell selection on, the selected column tells which cell the click reached.
    ctrl->SetExtendedStyle(TREELIST_EX_CELLSELECT, TREELIST_EX_CELLSELECT);
    Move(TextPoint(longItem, 1));
    ASSERT_TRUE(TipShown());
    // Drops what was recorded so far, so that the counts below cover only the clicks.
    parent->records.clear();
    // The position is relative to the tooltip, whose left edge is that of the cell, so x = 4 falls
    // into column 1.
    QTest::mouseClick(Tip(), Qt::LeftButton, Qt::NoModifier, QPoint(4, Tip()->height() / 2));
    EXPECT_EQ(ctrl->GetSelectedItem(), longItem);
    EXPECT_EQ(ctrl->GetSelectedColumn(), 1);
    EXPECT_EQ(Count(UINT(NM_CLICK)), 1u);
    // A second press through it within 700 ms is a double click.
    Advance(100);
    QTest::mouseClick(Tip(), Qt::LeftButton, Qt::NoModifier, QPoint(4, Tip()->height() / 2));
    EXPECT_EQ(Count(UINT(NM_DBLCLK)), 1u);
}

TEST_F(TreeListTooltipTest, ParentTextsWithADelay)
{
    ctrl->SetExtendedStyle(TREELIST_EX_TIPNOTIFY, TREELIST_EX_TIPNOTIFY);
    std::u16string text = u"from the parent";
    LPARAM delay = 0;
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        if (h->code != TLN_TOOLTIP)
            return 0;
        auto *nm = reinterpret_cast<NMTREEVIEWW *>(h);
        // Hands out a pointer into text, which therefore has to outlive the handler's use.
        nm->itemNew.pszText = text.data();
        if (delay) {
            nm->itemNew.mask |= TLTIP_DELAY;
            nm->itemNew.lParam = delay;
        }
        return 1;
    };
    // Even a text that fits gets the parent's tooltip.
    Move(TextPoint(shortItem, 1));
    ASSERT_TRUE(TipShown());
    EXPECT_EQ(Tip()->Text(), QStringLiteral("from the parent"));

    // The expected ticks are the delay divided by 500 and rounded up: 1000 needs 2, 1001 needs 3.
    struct {
        LPARAM delay;
        int ticks;
    } cases[] = {{1, 1}, {500, 1}, {1000, 2}, {1001, 3}};
    for (const auto &k : cases) {
        Move(TextPoint(shortItem, 2)); // no text: hidden
        // The columns end at 120 + 60 + 200 = 380, so this point is on no cell and the next move
        // enters one afresh.
        Move(QPoint(390, 290));
        EXPECT_FALSE(TipShown());
        delay = k.delay;
        Move(TextPoint(longItem, 2));
        // For 1001 the ticks 1 and 2 must leave it hidden; the third, after the loop, shows it.
        for (int t = 1; t < k.ticks; ++t) {
            Timer();
            EXPECT_FALSE(TipShown()) << k.delay << " tick " << t;
        }
        EXPECT_FALSE(TipShown());
        Timer();
        EXPECT_TRUE(TipShown()) << k.delay;
    }
    // An empty text from the parent shows nothing.
    delay = 0;
    text.clear();
    Move(QPoint(390, 290));
    Move(TextPoint(shortItem, 0));
    EXPECT_FALSE(TipShown());
    parent->onNotify = nullptr;
}

TEST_F(TreeListTooltipTest, TheEditedCellShowsNoTooltip)
{
    ctrl->ModifyStyle(0, TVS_EDITLABELS);
    ctrl->SetExtendedStyle(TREELIST_EX_CELLSELECT, TREELIST_EX_CELLSELECT);
    ASSERT_NE(ctrl->EditLabel(longItem, 1), nullptr);
    Move(TextPoint(longItem, 1));
    EXPECT_FALSE(TipShown());
    // Only the cell being edited is barred; its neighbour in the same item still gets a tooltip.
    Move(TextPoint(longItem, 0));
    EXPECT_TRUE(TipShown());
    ctrl->EndEditLabelNow(TRUE);
}

TEST_F(TreeListTooltipTest, NoTooltipsStyleAndDisabledControl)
{
    ctrl->ModifyStyle(0, TVS_NOTOOLTIPS);
    Move(TextPoint(longItem, 1));
    EXPECT_FALSE(TipShown());
    ctrl->ModifyStyle(TVS_NOTOOLTIPS, 0);
    // The same point shows a tooltip again once the style is removed.
    Move(TextPoint(longItem, 1));
    EXPECT_TRUE(TipShown());
    ctrl->EnableWindow(false);
    // Disabling hides a visible tooltip without any mouse move.
    EXPECT_FALSE(TipShown());
}

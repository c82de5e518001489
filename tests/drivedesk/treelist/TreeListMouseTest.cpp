// Mouse input with QTest events and the test clock: clicks, the control's
// own double clicks, check boxes, drags, the wheel, multi-selection and
// type-ahead.
#include "TreeListInputFixture.h"

#include <QWheelEvent>

// Drives the control with synthetic mouse, wheel and key events, then checks the outcome in two
// places: the control's own state, read through St() and the public getters, and the notifications
// recorded by the parent. Mouse and wheel events go to View(), typed keys to Wnd(). Time windows
// run on a test clock that Advance moves, so a test steps the clock before a click that must not
// pair with the one before it. Several tests clear the records after setup, so that their counts
// cover just the input that follows.
class TreeListMouseTest : public TreeListInputTest {
protected:
    // Delivery is synchronous, so the scroll position can be checked right after the call. The
    // pixel delta stays empty and the amount travels in the angle delta, where 120 is one notch
    // and a negative value moves towards later rows.
    void Wheel(int delta, Qt::KeyboardModifiers mods = Qt::NoModifier, Qt::MouseButtons buttons = Qt::NoButton)
    {
        const QPointF p(20, 20);
        QWheelEvent ev(p, View()->mapToGlobal(p), QPoint(), QPoint(0, delta), buttons, mods, Qt::NoScrollPhase,
                       false);
        QApplication::sendEvent(View(), &ev);
    }
    void Type(const char *text)
    {
        // One key click per character. A char holds a single byte, which is why the accented
        // letters further down go through QTest::keyClicks with a QString instead.
        for (const char *t = text; *t; ++t)
            QTest::keyClick(Wnd(), *t);
    }
};

TEST_F(TreeListMouseTest, ClickSelectsAndSecondClickOnTheCaretEditsOnRelease)
{
    auto &c = Make(TVS_EDITLABELS);
    Columns(2);
    c.SetExtendedStyle(TREELIST_EX_EDITCLICK, TREELIST_EX_EDITCLICK);
    c.SetColumnEdit(0, 1 << 8);
    auto items = Fill({u"one", u"two"});
    parent->records.clear();
    Click(items[1]);
    EXPECT_EQ(c.GetSelectedItem(), items[1]);
    EXPECT_EQ(Count(UINT(NM_CLICK)), 1u);
    EXPECT_EQ(Count(TLN_LBUTTONUP), 1u);
    // The edit control may not have been created yet, so a null pointer counts as not visible.
    EXPECT_EQ(c.GetEditControl() ? c.GetEditControl()->isVisible() : false, false);
    // Without this pause the next press would fall inside the 700 ms double-click window instead
    // of counting as a second single click on the caret.
    Advance(1000);
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, TextPoint(items[1]));
    EXPECT_EQ(St().editItem, 0u); // not on the press
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, TextPoint(items[1]));
    EXPECT_EQ(St().editItem, std::uint32_t(items[1]));
    ASSERT_NE(c.GetEditControl(), nullptr);
    EXPECT_TRUE(c.GetEditControl()->isVisible());
}

TEST_F(TreeListMouseTest, ClickNotificationCarriesItemColumnAndPoint)
{
    auto &c = Make();
    Columns(2);
    auto items = Fill({u"one"});
    c.SetItemText(items[0], 1, u"cell");
    parent->records.clear();
    const QPoint p = TextPoint(items[0], 1);
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_GE(parent->records.size(), 1u);
    // Ends up at the last NM_CLICK record. It points into parent->records, so the checks through
    // it must come before the right click below, which adds records and may move the existing
    // ones.
    const tagNotifyRecord *click = nullptr;
    for (const auto &r : parent->records)
        if (r.code == UINT(NM_CLICK))
            click = &r;
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->newItem, items[0]);
    EXPECT_EQ(click->newColumn, 1);
    EXPECT_EQ(click->pt.x, p.x());
    EXPECT_EQ(click->pt.y, p.y());
    QTest::mouseClick(View(), Qt::RightButton, Qt::NoModifier, p);
    EXPECT_EQ(Count(UINT(NM_RCLICK)), 1u);
    EXPECT_EQ(Count(TLN_RBUTTONUP), 1u);
}

TEST_F(TreeListMouseTest, DoubleClickTimingIsTheControlsOwn)
{
    auto &c = Make();
    HTREEITEM p = Add(u"parent");
    Add(u"child", p);
    // Time and distance limits from both sides. A gap of 699 ms pairs, 700 ms does not. Distance
    // is the sum of both offsets: 3+3 and 5+1 give 6 and pair, 4+3 gives 7 and does not, although
    // (5,1) is farther away in a straight line than (4,3).
    struct {
        std::uint32_t gap;
        int dx, dy;
        bool dbl;
    } cases[] = {{100, 0, 0, true}, {699, 3, 3, true}, {700, 0, 0, false}, {100, 4, 3, false}, {100, 5, 1, true}};
    for (const auto &k : cases) {
        // A recognised double click leaves the item expanded, so each case must start from the
        // collapsed state for the last check to mean anything.
        c.Expand(p, TVE_COLLAPSE);
        parent->records.clear();
        const QPoint at = TextPoint(p);
        // Keeps the first click of this case from pairing with the last click of the previous one.
        Advance(5000);
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, at);
        Advance(k.gap);
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, at + QPoint(k.dx, k.dy));
        EXPECT_EQ(Count(UINT(NM_DBLCLK)), k.dbl ? 1u : 0u) << k.gap << " " << k.dx << " " << k.dy;
        EXPECT_EQ(bool(c.GetItemState(p, TVIS_EXPANDED)), k.dbl);
    }
}

TEST_F(TreeListMouseTest, DoubleClickExpandsUnlessTheParentAnswers)
{
    auto &c = Make();
    HTREEITEM p = Add(u"parent");
    Add(u"child", p);
    DoubleClick(p);
    EXPECT_TRUE(c.GetItemState(p, TVIS_EXPANDED));
    // A nonzero answer to NM_DBLCLK suppresses the default action. The item is already expanded
    // here, so the second double click would otherwise collapse it.
    parent->onNotify = [](NMHDR *h) -> LRESULT { return h->code == UINT(NM_DBLCLK) ? 1 : 0; };
    Advance(5000);
    DoubleClick(p);
    EXPECT_TRUE(c.GetItemState(p, TVIS_EXPANDED));
}

TEST_F(TreeListMouseTest, CheckBoxClickTogglesBeforeTheClickNotification)
{
    auto &c = Make(TVS_CHECKBOXES);
    HTREEITEM a = Add(u"a");
    parent->records.clear();
    RECT r{};
    GetCellRect(&r, St(), std::uint32_t(a), 1);
    // The state image ends where the text rectangle begins, so half its width to the left hits its
    // middle: a width of 16 gives 8 pixels. With a width of 0 the point still moves one pixel off
    // the text. The hit test below confirms the spot before the click relies on it.
    const QPoint box(r.left - St().stateImageWidth / 2 - (St().stateImageWidth ? 0 : 1), (r.top + r.bottom) / 2);
    TVHITTESTINFO hit{{box.x(), box.y()}, 0, 0};
    ASSERT_EQ(c.HitTest(&hit), a);
    ASSERT_EQ(hit.flags, TVHT_ONITEMSTATEICON);
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_TRUE(c.GetCheck(a));
    auto codes = parent->Codes();
    // Both searches return the first match in the order of sending, so comparing the two iterators
    // compares the times of the notifications.
    auto check = std::find(codes.begin(), codes.end(), TLN_CHECKCHANGED);
    auto click = std::find(codes.begin(), codes.end(), UINT(NM_CLICK));
    ASSERT_NE(check, codes.end());
    ASSERT_NE(click, codes.end());
    EXPECT_LT(check, click);
}

TEST_F(TreeListMouseTest, DragStartsAfterThreePixels)
{
    auto &c = Make();
    auto items = Fill({u"drag me", u"other"});
    const QPoint p = TextPoint(items[0]);
    parent->records.clear();
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, p);
    // Two pixels on both axes add up to 4 but start nothing, while 3 pixels on one axis do. The
    // drag threshold is therefore not the summed distance that double clicks use.
    Move(p + QPoint(2, 2), Qt::LeftButton);
    EXPECT_EQ(Count(TVN_BEGINDRAGW), 0u);
    Move(p + QPoint(3, 0), Qt::LeftButton);
    EXPECT_EQ(Count(TVN_BEGINDRAGW), 1u);
    Move(p + QPoint(20, 0), Qt::LeftButton); // once per press
    EXPECT_EQ(Count(TVN_BEGINDRAGW), 1u);
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, p + QPoint(20, 0));
    for (const auto &r : parent->records)
        if (r.code == TVN_BEGINDRAGW) {
            EXPECT_EQ(r.newItem, items[0]);
            EXPECT_EQ(r.action, 2u);
        }
    (void)c;
}

TEST_F(TreeListMouseTest, WheelScrollsTwoSixOrEighteenRowsPerNotch)
{
    auto &c = Make(0, 300, 120);
    for (int k = 0; k < 100; ++k)
        Add(u"row");
    // One notch is two rows; Shift triples that to 6 and Control makes it 18. Two notches in one
    // event give 4, a positive delta goes back, and a held left button blocks scrolling.
    struct {
        int delta;
        Qt::KeyboardModifiers mods;
        Qt::MouseButtons buttons;
        int rows;
    } cases[] = {{-120, Qt::NoModifier, Qt::NoButton, 2},  {-120, Qt::ShiftModifier, Qt::NoButton, 6},
                 {-120, Qt::ControlModifier, Qt::NoButton, 18}, {-120, Qt::NoModifier, Qt::LeftButton, 0},
                 {-240, Qt::NoModifier, Qt::NoButton, 4},  {120, Qt::NoModifier, Qt::NoButton, -2}};
    for (const auto &k : cases) {
        // Row 40 of 100 leaves room for 18 rows either way, so neither end of the list cuts a step
        // short.
        c.Select(c.GetRowItem(40), TVGN_FIRSTVISIBLE);
        const int before = int(St().topRow);
        Wheel(k.delta, k.mods, k.buttons);
        EXPECT_EQ(int(St().topRow) - before, k.rows) << k.delta;
    }
}

TEST_F(TreeListMouseTest, SmallWheelDeltasAddUp)
{
    auto &c = Make(0, 300, 120);
    for (int k = 0; k < 50; ++k)
        Add(u"row");
    // At two rows per 120, one row costs 60. The first -30 is only stored, the second completes
    // the row.
    Wheel(-30);
    EXPECT_EQ(St().topRow, 0u);
    Wheel(-30);
    EXPECT_EQ(St().topRow, 1u);
    Wheel(-45);
    Wheel(20); // a turn back forgets the rest
    // Had the remainder survived the turn, -45+20-45 would make -70 and scroll another row. As it
    // is dropped, this last -45 stays below 60 and the top row remains 1.
    Wheel(-45);
    EXPECT_EQ(St().topRow, 1u);
    (void)c;
}

TEST_F(TreeListMouseTest, MultiSelectionWithControlAndAPlainClickOnASelectedItem)
{
    auto &c = Make();
    c.SetExtendedStyle(TREELIST_EX_MULTISELECT, TREELIST_EX_MULTISELECT);
    auto items = Fill({u"a", u"b", u"c", u"d"});
    Click(items[0]);
    Advance(1000);
    Click(items[1], 0, Qt::ControlModifier);
    Advance(1000);
    Click(items[2], 0, Qt::ControlModifier);
    EXPECT_EQ(St().selectedCount, 3u);
    // A press on one of them keeps the selection (a drag may follow) ...
    Advance(1000);
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, TextPoint(items[1]));
    EXPECT_EQ(St().selectedCount, 3u);
    // ... and the release leaves only that one.
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, TextPoint(items[1]));
    EXPECT_EQ(St().selectedCount, 1u);
    EXPECT_EQ(c.GetSelectedItem(), items[1]);
    Advance(1000);
    // The range runs from the caret left by the previous click, items[1], to items[3]. That makes
    // three rows, and items[0] stays out.
    Click(items[3], 0, Qt::ShiftModifier);
    EXPECT_EQ(St().selectedCount, 3u);
    EXPECT_FALSE(c.GetItemState(items[0], TVIS_SELECTED));
    EXPECT_EQ(c.GetSelectedItem(), items[3]);
}

TEST_F(TreeListMouseTest, TypeAheadFindsPrefixesWithinItsTimeWindows)
{
    auto &c = Make();
    auto items = Fill({u"alpha", u"beta", u"Bear", u"bell", u"echo", u"\u00e9t\u00e9", u"\u00f7x"});
    c.SelectItem(items[0]);
    Type("b");
    EXPECT_EQ(c.GetSelectedItem(), items[1]);
    Advance(700);
    Type("e");
    EXPECT_EQ(c.GetSelectedItem(), items[1]); // "be" matches the caret row itself
    // The search text is kept folded to capitals, which is how typed "be" can match both "beta"
    // and "Bear".
    EXPECT_EQ(c.GetISearchString(), QStringLiteral("BE"));
    Advance(100);
    Type("l");
    // "BEL" rules out beta and Bear, leaving bell.
    EXPECT_EQ(c.GetSelectedItem(), items[3]);
    // A single letter 800 ms later starts afresh.
    c.SelectItem(items[0]);
    Advance(1100);
    Type("b");
    Advance(800);
    Type("e");
    // Had the "b" still counted, "BE" would have stayed on beta; a fresh "E" goes to echo.
    EXPECT_EQ(c.GetSelectedItem(), items[4]);
    // The same letter again steps through the rows that begin with it.
    Advance(2000);
    c.SelectItem(items[0]);
    Type("b");
    Advance(100);
    Type("b");
    Advance(100);
    Type("b");
    // Three presses go beta, Bear, bell. Taken as the text "BBB" they would match no row.
    EXPECT_EQ(c.GetSelectedItem(), items[3]);
    // Accented small letters fold to capitals, the division sign does not.
    Advance(2000);
    QTest::keyClicks(Wnd(), QStringLiteral("\u00c9"));
    EXPECT_EQ(c.GetSelectedItem(), items[5]);
    Advance(2000);
    QTest::keyClicks(Wnd(), QStringLiteral("\u00d7"));
    // The small letters sit 0x20 above their capitals, and the division sign 0xF7 sits 0x20 above
    // the multiplication sign 0xD7. Blind folding would make this key find the last row, so the
    // caret must not move.
    EXPECT_EQ(c.GetSelectedItem(), items[5]);
    // The search text is gone 751 ms after its last key.
    Advance(751);
    EXPECT_TRUE(c.GetISearchString().isEmpty());
    EXPECT_EQ(Send(TVM_GETISEARCHSTRINGW, 0, 0), 0);
}

TEST_F(TreeListMouseTest, DisabledControlIgnoresTheMouse)
{
    auto &c = Make();
    auto items = Fill({u"a", u"b"});
    c.EnableWindow(false);
    parent->records.clear();
    Click(items[1]);
    // Nothing was selected before the click, so a handle of 0 shows that no selection took place.
    EXPECT_EQ(c.GetSelectedItem(), HTREEITEM(0));
    EXPECT_EQ(Count(UINT(NM_CLICK)), 0u);
}

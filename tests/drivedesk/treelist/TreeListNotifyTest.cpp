// Notification sequences, and parents that change the control inside them.
#include "TreeListFixture.h"

#include <random>

namespace {

// Checks which notifications the control sends, in what order and with what contents, and then
// what happens when the parent interferes. The parent records what it receives, and a test may
// install onNotify, whose return value goes back to the control: nonzero refuses a selection or
// expansion that is about to happen. Later callbacks delete items, destroy the window or delete
// the control object while the call that sent the notification is still running. That call must
// notice the change when it resumes, and its return value tells whether it completed. The last
// test mixes such actions at random and compares the row list with the tree links after each step.
constexpr UINT kSelChanging = TVN_SELCHANGINGW;
constexpr UINT kSelChanged = TVN_SELCHANGEDW;

} // namespace

TEST_F(TreeListTest, SelectionSendsChangingThenChangedWithOldAndNewCarets)
{
    Make();
    const HTREEITEM a = Add(u"a");
    const HTREEITEM b = Add(u"b");
    ctrl->SetItemData(b, 77);
    parent->records.clear();
    ASSERT_TRUE(ctrl->SelectItem(a));
    ASSERT_TRUE(ctrl->SelectItem(b));
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{kSelChanging, kSelChanged, kSelChanging, kSelChanged}));
    // Records 0 and 1 belong to selecting a, where there was no earlier caret. Records 2 and 3 are
    // the move from a to b, which has both an old and a new item.
    const auto &changing = parent->records[2];
    EXPECT_EQ(changing.oldItem, a);
    EXPECT_EQ(changing.newItem, b);
    EXPECT_EQ(changing.newMask, 0x801Cu);
    EXPECT_EQ(changing.newParam, 77);
    // The states are those at the moment of sending. Before the change a still carries the
    // selected bit and b does not; in the second notification it is the other way round.
    EXPECT_TRUE(changing.oldState & TVIS_SELECTED);
    EXPECT_FALSE(changing.newState & TVIS_SELECTED);
    const auto &changed = parent->records[3];
    EXPECT_FALSE(changed.oldState & TVIS_SELECTED);
    EXPECT_TRUE(changed.newState & TVIS_SELECTED);
    EXPECT_EQ(ctrl->GetSelectedItem(), b);
    EXPECT_EQ(St().selectedCount, 1u);

    // The caret again: nothing sent.
    parent->records.clear();
    // Selecting the present caret counts as success, although the parent hears nothing.
    EXPECT_TRUE(ctrl->SelectItem(b));
    EXPECT_TRUE(parent->records.empty());
}

TEST_F(TreeListTest, ParentRefusingSelChangingKeepsCaretAndState)
{
    Make();
    const HTREEITEM a = Add(u"a");
    const HTREEITEM b = Add(u"b");
    ctrl->SelectItem(a);
    parent->records.clear();
    // The callback lets everything but the request to change pass. The refusal must stop the
    // process before either item's state is touched, so no TVN_SELCHANGEDW follows.
    parent->onNotify = [](NMHDR *h) -> LRESULT { return h->code == TVN_SELCHANGINGW ? 1 : 0; };
    EXPECT_FALSE(ctrl->SelectItem(b));
    EXPECT_EQ(parent->Codes(), (std::vector<UINT>{kSelChanging}));
    EXPECT_EQ(ctrl->GetSelectedItem(), a);
    EXPECT_TRUE(ctrl->GetItemState(a, TVIS_SELECTED));
    EXPECT_FALSE(ctrl->GetItemState(b, TVIS_SELECTED));
}

TEST_F(TreeListTest, DeletingSubtreeNotifiesChildrenFirstAndTheCaret)
{
    Make();
    const HTREEITEM p = Add(u"p");
    const HTREEITEM c1 = Add(u"c1", p);
    const HTREEITEM c2 = Add(u"c2", p);
    const HTREEITEM g = Add(u"g", c1);
    ctrl->Expand(p, TVE_EXPAND);
    ctrl->SelectItem(p);
    parent->records.clear();
    ASSERT_TRUE(ctrl->DeleteItem(p));
    // Items go from the last child to the first, each after its own descendants: c2, then g, then
    // c1, and p at the end. The caret is given up just before p's own delete notification, and
    // without a TVN_SELCHANGINGW, so the parent gets no chance to refuse it.
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{TVN_DELETEITEMW, TVN_DELETEITEMW, TVN_DELETEITEMW,
                                                  kSelChanged, TVN_DELETEITEMW}));
    EXPECT_EQ(parent->records[0].oldItem, c2);
    EXPECT_EQ(parent->records[1].oldItem, g);
    EXPECT_EQ(parent->records[2].oldItem, c1);
    EXPECT_EQ(parent->records[3].oldItem, p);
    // No item is left to take over the caret, so the new item is 0.
    EXPECT_EQ(parent->records[3].newItem, 0u);
    EXPECT_FALSE(parent->records[3].oldState & TVIS_SELECTED);
    EXPECT_EQ(parent->records[4].oldItem, p);
    EXPECT_EQ(parent->records[4].oldMask, 0x1Cu);
    EXPECT_EQ(ctrl->GetSelectedItem(), 0u);
    EXPECT_EQ(ctrl->GetCount(), 0u);
    EXPECT_EQ(ctrl->GetRowCount(), 0u);
}

TEST_F(TreeListTest, ExpandNotifiesAndRefusalKeepsState)
{
    Make();
    const HTREEITEM p = Add(u"p");
    Add(u"c", p);
    parent->records.clear();
    EXPECT_TRUE(ctrl->Expand(p, TVE_EXPAND));
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
    EXPECT_EQ(parent->records[0].action, TVE_EXPAND);
    // The first notification shows the state before the change and the second the state after it,
    // as with selection.
    EXPECT_FALSE(parent->records[0].newState & TVIS_EXPANDED);
    EXPECT_TRUE(parent->records[1].newState & TVIS_EXPANDED);
    EXPECT_EQ(ctrl->GetRowCount(), 2u);
    // Collapsing asks through the same TVN_ITEMEXPANDINGW, so refusing that one code also keeps an
    // open item open, and both rows stay.
    parent->onNotify = [](NMHDR *h) -> LRESULT { return h->code == TVN_ITEMEXPANDINGW ? 1 : 0; };
    EXPECT_FALSE(ctrl->Expand(p, TVE_COLLAPSE));
    EXPECT_EQ(ctrl->GetRowCount(), 2u);
    EXPECT_EQ(Send(TVM_EXPAND, TVE_EXPANDNEXT | TVE_COLLAPSE, LPARAM(p)), 1); // a root item has no parent
}

TEST_F(TreeListTest, CollapsingTheCaretsParentMakesItTheCaret)
{
    Make();
    const HTREEITEM p = Add(u"p");
    const HTREEITEM c = Add(u"c", p);
    ctrl->Expand(p, TVE_EXPAND);
    ctrl->SelectItem(c);
    // The collapse hides c. The caret moves up to p so that it does not stay on an item without a
    // row.
    ctrl->Expand(p, TVE_COLLAPSE);
    EXPECT_EQ(ctrl->GetSelectedItem(), p);
}

TEST_F(TreeListTest, CheckToggleReportsOneCheckMoveBeforeClick)
{
    Make(TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    Send(TVM_SETEXTENDEDSTYLE, 0, TREELIST_EX_ONECHECK);
    const HTREEITEM a = Add(u"a");
    const HTREEITEM b = Add(u"b");
    EXPECT_EQ(ctrl->GetItemState(a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // First toggle: a goes from state image 1, unchecked, to checked. With no item checked before,
    // nothing has to be unchecked.
    ToggleItemCheck(St(), a, 3, 4);
    EXPECT_TRUE(ctrl->GetCheck(a));
    parent->records.clear();
    ToggleItemCheck(St(), a, 3, 4); // the checked item cannot be unchecked
    EXPECT_TRUE(parent->records.empty());
    ToggleItemCheck(St(), b, 5, 6);
    // Moving the check from a to b changes two items but sends a single notification, with a as
    // the old item and b as the new one. The point passed to the toggle comes back in the record.
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{TLN_CHECKCHANGED}));
    const auto &r = parent->records[0];
    EXPECT_EQ(r.action, 0x10000u);
    EXPECT_EQ(r.oldItem, a);
    EXPECT_EQ(r.newItem, b);
    EXPECT_EQ(r.pt.x, 5);
    EXPECT_FALSE(ctrl->GetCheck(a));
    EXPECT_TRUE(ctrl->GetCheck(b));
    // The remembered item must follow the check. The random test at the end also requires it to be
    // 0 or an existing item.
    EXPECT_EQ(St().checkedItem, b);
}

TEST_F(TreeListTest, ClickOnCheckBoxTogglesThenSendsClickWithColumn)
{
    Make(TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 400, 300);
    ctrl->InsertColumn(0, u"a", 150);
    ctrl->InsertColumn(1, u"b", 150);
    const HTREEITEM a = Add(u"a");
    ctrl->SetItemText(a, 1, u"cell");
    Wnd()->repaint();
    RECT r{};
    ASSERT_TRUE(ctrl->GetItemRect(a, &r, FALSE));
    const int y = (r.top + r.bottom) / 2;
    // The state image lies right after the root indent step.
    const int xCheck = St().indent + 4;
    UINT flags = 0;
    EXPECT_EQ(ctrl->HitTest(QPoint(xCheck, y), &flags), a);
    // Makes sure the computed point really lies on the state image; a miss would turn the press
    // below into an ordinary click on the row.
    ASSERT_EQ(flags, TVHT_ONITEMSTATEICON);
    parent->records.clear();
    // The position is packed as in Windows messages, x in the low word and y in the high word. The
    // button press alone triggers both notifications; no release is sent. The caret does not move
    // either, which is why the next click on the same item still sends the selection pair.
    Send(WM_LBUTTONDOWN, 0, LPARAM(xCheck) | (LPARAM(y) << 16));
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{TLN_CHECKCHANGED, NM_CLICK}));
    EXPECT_TRUE(ctrl->GetCheck(a));

    // A click on the cell's text: selection, then NM_CLICK carrying column 1.
    parent->records.clear();
    const int xCell = St().columnLeft[1] + 5;
    Send(WM_LBUTTONDOWN, 0, LPARAM(xCell) | (LPARAM(y) << 16));
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{kSelChanging, kSelChanged, NM_CLICK}));
    EXPECT_EQ(parent->records[2].newItem, a);
    EXPECT_EQ(parent->records[2].newColumn, 1);
    EXPECT_EQ(parent->records[2].newMask, 0x401Cu);

    // Below the rows: NM_CLICK without an item.
    parent->records.clear();
    // There is a single row below the header, so y = 250 in a window 300 high is empty space. The
    // parent still gets its click, and no selection notifications come with it.
    Send(WM_LBUTTONDOWN, 0, LPARAM(20) | (LPARAM(250) << 16));
    ASSERT_EQ(parent->Codes(), (std::vector<UINT>{NM_CLICK}));
    EXPECT_EQ(parent->records[0].newItem, 0u);
}

TEST_F(TreeListTest, ParentDeletingTheItemInsideDeleteNotificationIsSafe)
{
    Make();
    const HTREEITEM p = Add(u"p");
    Add(u"c", p);
    const HTREEITEM q = Add(u"q");
    ctrl->Expand(p, TVE_EXPAND);
    // The child c is reported first and passes through. For p the callback deletes p again while
    // its deletion is in progress. It has no guard of its own, so a second delete notification for
    // p would make it call itself without end.
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        auto *nm = reinterpret_cast<NMTREEVIEWW *>(h);
        if (h->code == TVN_DELETEITEMW && nm->itemOld.hItem == p) {
            EXPECT_EQ(ctrl->InsertItem(u"refused"), 0u); // no inserting while deleting
            ctrl->DeleteItem(p);
            ctrl->DeleteItem(q);
        }
        return 0;
    };
    EXPECT_EQ(ctrl->DeleteItem(p), 0); // finished by the nested call
    EXPECT_EQ(ctrl->GetCount(), 0u);
    EXPECT_EQ(ctrl->GetRowCount(), 0u);
    parent->onNotify = nullptr;
    // The handles 1 to 3 went to p, c and q. Getting 4 shows that the refused insertion used up no
    // handle and that those of deleted items are not handed out again.
    EXPECT_EQ(Add(u"again"), 4u);
    EXPECT_EQ(Rows(), (std::vector<HTREEITEM>{4}));
}

TEST_F(TreeListTest, ParentChangingTheTreeInsideSelectionNotifications)
{
    Make();
    const HTREEITEM a = Add(u"a");
    const HTREEITEM b = Add(u"b");
    const HTREEITEM c = Add(u"c");
    ctrl->SelectItem(a);
    int calls = 0;
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        // Deleting a, the present caret, may itself lead to further selection notifications. The
        // counter limits the change to the first one, so only one "d" is inserted.
        if (h->code == TVN_SELCHANGINGW && calls++ == 0) {
            ctrl->DeleteItem(a);
            ctrl->InsertItem(u"d");
        }
        return 0;
    };
    // The old caret has vanished by the time SelectItem resumes, yet the move to c must still
    // complete, with exactly one item selected.
    EXPECT_TRUE(ctrl->SelectItem(c));
    EXPECT_EQ(ctrl->GetSelectedItem(), c);
    EXPECT_EQ(St().selectedCount, 1u);
    EXPECT_EQ(Rows(), (std::vector<HTREEITEM>{b, c, 4}));

    // The new caret deleted by the parent: the selection stops.
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        if (h->code == TVN_SELCHANGINGW)
            ctrl->DeleteItem(b);
        return 0;
    };
    // Here the target itself is gone after the notification, so the call fails and the caret stays
    // on c.
    EXPECT_FALSE(ctrl->SelectItem(b));
    EXPECT_EQ(ctrl->GetSelectedItem(), c);
}

TEST_F(TreeListTest, ParentDestroyingTheControlInsideANotification)
{
    Make();
    for (int k = 0; k < 20; ++k)
        Add(u"x");
    const HTREEITEM p = Add(u"p");
    Add(u"c", p);
    // The QPointer turns null once the widget is really deleted, which lets the test tell
    // destroying the window from freeing the widget.
    QPointer<QWidget> widget = ctrl->GetWidget();
    int deletes = 0;
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        if (h->code == TVN_ITEMEXPANDINGW)
            ctrl->DestroyWindow();
        if (h->code == TVN_DELETEITEMW)
            ++deletes;
        return 0;
    };
    EXPECT_EQ(ctrl->Expand(p, TVE_EXPAND), 0);
    EXPECT_EQ(ctrl->GetSafeHwnd(), nullptr);
    // 20 rows named "x" plus p and c. The child counts too, although it was hidden under a
    // collapsed parent.
    EXPECT_EQ(deletes, 22); // the items went after the expansion ended
    // The widget's deletion is deferred to the event loop, which does not run here, so the pending
    // delete events are processed by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
    ctrl.reset();
}

TEST_F(TreeListTest, ControlObjectDeletedInsideANotification)
{
    Make();
    Add(u"a");
    const HTREEITEM b = Add(u"b");
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        if (h->code == TVN_SELCHANGINGW)
            ctrl.reset();
        return 0;
    };
    // After the callback this pointer refers to a deleted object. It serves for the one call below
    // and must not be used again; SelectItem itself has to return without relying on the object.
    CTreeListCtrl *raw = ctrl.get();
    EXPECT_EQ(raw->SelectItem(b), FALSE);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

// The rows as the tree links say they should be.
void ExpectedRows(CTreeListCtrl &c, HTREEITEM first, std::vector<HTREEITEM> &out)
{
    for (HTREEITEM h = first; h; h = c.GetNextSiblingItem(h)) {
        out.push_back(h);
        // Children follow their parent directly, and only when it is expanded. A collapsed item
        // therefore hides its whole subtree, even if items inside it still have the expanded bit.
        if (c.GetItemState(h, TVIS_EXPANDED))
            ExpectedRows(c, c.GetChildItem(h), out);
    }
}

} // namespace

TEST_F(TreeListTest, RandomParentActionsInsideNotificationsKeepTheControlConsistent)
{
    Make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES, 300, 200);
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", -1);
    // The fixed seed repeats the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(7);
    // Picks among the displayed rows, so items under a collapsed parent are not chosen. An empty
    // control gives 0, which the insertions replace with TVI_ROOT.
    auto anyItem = [&]() -> HTREEITEM {
        const UINT n = ctrl->GetRowCount();
        return n ? ctrl->GetRowItem(int(rng() % n)) : 0;
    };
    int depth = 0;
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        // Actions taken here send notifications that call this function again. Depths 0, 1 and 2
        // may act and anything deeper returns at once, which bounds the recursion. Requests for
        // display data are left alone.
        if (depth > 2 || h->code == TVN_GETDISPINFOW)
            return 0;
        ++depth;
        switch (rng() % 8) {
        case 0: ctrl->DeleteItem(anyItem()); break;
        case 1: ctrl->InsertItem(u"in", anyItem() ? anyItem() : TVI_ROOT); break;
        case 2: ctrl->Expand(anyItem(), TVE_TOGGLE); break;
        case 3: ctrl->SelectItem(anyItem()); break;
        default: break;
        }
        --depth;
        // About one notification in five is answered with a refusal.
        return rng() % 5 == 0 ? 1 : 0; // sometimes refuse
    };
    for (int k = 0; k < 40; ++k)
        ctrl->InsertItem(u"seed", anyItem() ? anyItem() : TVI_ROOT);
    for (int step = 0; step < 1500; ++step) {
        const HTREEITEM h = anyItem();
        switch (rng() % 7) {
        case 0: ctrl->InsertItem(u"x", h ? h : TVI_ROOT, rng() % 2 ? TVI_FIRST : TVI_LAST); break;
        case 1: ctrl->DeleteItem(h); break;
        case 2: ctrl->Expand(h, TVE_EXPAND); break;
        case 3: ctrl->Expand(h, TVE_COLLAPSE); break;
        case 4: ctrl->SelectItem(h); break;
        case 5: ToggleItemCheck(St(), std::uint32_t(h), 0, 0); break;
        default: ctrl->SetItemText(h, 1, u"cell"); break;
        }
        // Deleting an item takes its subtree along and could soon empty the tree; refilling keeps
        // the remaining steps meaningful.
        if (ctrl->GetCount() < 5)
            for (int k = 0; k < 10; ++k)
                ctrl->InsertItem(u"refill");
        std::vector<HTREEITEM> expect;
        ExpectedRows(*ctrl, ctrl->GetRootItem(), expect);
        // The control's row list is compared with a fresh walk over the tree links, so a row left
        // over or lost in a nested change shows up at the step that caused it.
        ASSERT_EQ(Rows(), expect) << "step " << step;
        ASSERT_LE(St().rowCount, St().itemCount);
        // The caret and the checked item may be 0, but must not keep the handle of a deleted item.
        ASSERT_TRUE(!St().caretItem || TL_Node(St(), St().caretItem));
        ASSERT_TRUE(!St().checkedItem || TL_Node(St(), St().checkedItem));
        // Painting at steps 0, 100 and so on up to 1400 runs the drawing code over the states
        // these changes leave behind.
        if (step % 100 == 0)
            Wnd()->viewport()->grab();
    }
    // The callback refers to rng, depth and anyItem, which end with this function. Destroying the
    // control sends delete notifications, so the callback must be gone before that happens.
    parent->onNotify = nullptr;
}

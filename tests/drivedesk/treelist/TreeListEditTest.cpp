// In-place editing driven by the mouse and the keyboard: every edit mode,
// the parent's part in it (begin, end, replacement text, TLN_EDITCELL) and
// the ways an edit ends.
#include "TreeListInputFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <list>

namespace {

// Opens, fills and ends in-place edits of a tree list with simulated keys and clicks, then checks
// the cell, the parent's log and the focus. MakeEditable comes first: it builds the control and a
// parent handler that logs the ends of edits in `ends` and answers from `replacement`,
// `refuseBegin`, `refuseEnd` and `onOther`, so a test steers the parent by setting these members
// before it sends a key. Mode then gives a column its way of editing and Caret picks the cell. Key
// goes to the control and starts an edit, while EditorKey goes to the editor and ends it.
struct tagEndRecord {
    UINT mask = 0;
    std::u16string text;
    bool hasText = false;
    HTREEITEM item = 0;
    int column = -1;
};

} // namespace

class TreeListEditTest : public TreeListInputTest {
protected:
    // Two columns, cell selection, three rows with a text in column 1.
    CTreeListCtrl &MakeEditable(DWORD style = TVS_EDITLABELS)
    {
        Make(style, 400, 300);
        Columns(2, 150);
        ctrl->SetExtendedStyle(TREELIST_EX_CELLSELECT, TREELIST_EX_CELLSELECT);
        rows = Fill({u"r0", u"r1", u"r2"});
        // The digit is a single character counted up from '0', so row k reads "v" and k: "v0",
        // "v1", "v2". This holds for at most ten rows. Several tests rely on "v1" being, or not
        // being, among a column's entries.
        for (size_t k = 0; k < rows.size(); ++k)
            ctrl->SetItemText(rows[k], 1, (u"v" + std::u16string(1, char16_t(u'0' + k))).c_str());
        // Installed after the rows are filled, so notifications from building the control are
        // recorded by the parent but don't reach this handler. It captures the fixture, which
        // outlives the parent because TearDown destroys the parent first.
        parent->onNotify = [this](NMHDR *h) -> LRESULT {
            if (h->code == TVN_ENDLABELEDITW) {
                auto *d = reinterpret_cast<NMTVDISPINFOW *>(h);
                tagEndRecord e;
                e.mask = d->item.mask;
                // A null text is kept apart from an empty one: a cancelled edit reports no text at
                // all, while a cleared editor would report a text of length 0.
                e.hasText = d->item.pszText != nullptr;
                if (d->item.pszText)
                    e.text = d->item.pszText;
                e.item = d->item.hItem;
                e.column = d->item.cChildren;
                ends.push_back(e);
                // The typed text is already logged at this point, so `ends` shows what the user
                // entered and the cell shows what the parent made of it. The buffer belongs to the
                // fixture and is still valid when the control reads it after the handler returns.
                if (!replacement.empty())
                    d->item.pszText = replacement.data();
                return refuseEnd;
            }
            if (h->code == TVN_BEGINLABELEDITW) {
                auto *d = reinterpret_cast<NMTVDISPINFOW *>(h);
                // For the start of an edit, cchTextMax carries the length of the text the editor
                // begins with. A value of -1 in beginLength means that no start was announced yet.
                beginLength = d->item.cchTextMax;
                return refuseBegin;
            }
            return onOther ? onOther(h) : 0;
        };
        return *ctrl;
    }
    // Sends the edit settings of one column, replacing those of an earlier call for it. A failed
    // check inside returns from this helper only, and the test goes on.
    void Mode(int column, int mode, int flags = 0, std::vector<const char16_t *> entries = {})
    {
        lists.push_back(entries);
        // The null goes into the stored copy and not into `entries`, so the count packed below
        // leaves the terminator out.
        lists.back().push_back(nullptr);
        // The mode sits in bits 8 to 10, the column starts at bit 11 and the entry count at bit
        // 25. Mode(1, 2, 0, three entries) gives 0x08 + 0x200 + 0x800 + 0x6000000 = 0x06000A08. A
        // mode above 7 would spill into the column.
        const UINT word = UINT(flags | 0x08) | (UINT(mode) << 8) | (UINT(column) << 11) |
                          (UINT(entries.size()) << 25);
        ASSERT_EQ(Send(WM_TREELIST_SETCOLUMNEDIT, word, reinterpret_cast<LPARAM>(lists.back().data())), 1);
    }
    QWidget *Editor() { return ctrl->GetEditControl(); }
    // An editable combo box is typed into through its inner line edit. For a plain drop-down list
    // the result is null, so tests of such lists use the combo box itself.
    QLineEdit *Line()
    {
        QWidget *e = Editor();
        if (auto *c = qobject_cast<QComboBox *>(e))
            return c->lineEdit();
        return qobject_cast<QLineEdit *>(e);
    }
    // The editor widget can outlive an edit as a hidden window, so a pointer to it proves nothing.
    // An edit counts as running only if the control also names an edited item and the widget is
    // visible.
    bool Editing() { return St().editItem != 0 && Editor() && Editor()->isVisible(); }
    void EditorKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *target = Editor();
        QTest::keyClick(target, Qt::Key(key), mods);
    }
    void Caret(HTREEITEM item, int column) { ctrl->SelectCell(item, column); }

    std::vector<HTREEITEM> rows;
    std::vector<tagEndRecord> ends;
    std::u16string replacement;
    LRESULT refuseBegin = 0, refuseEnd = 0;
    int beginLength = -1;
    std::function<LRESULT(NMHDR *)> onOther;
    // Keeps every entry array sent by Mode until the fixture goes, which is after TearDown has
    // destroyed the control. A list doesn't move its elements as it grows, so pointers handed out
    // earlier stay valid.
    std::list<std::vector<const char16_t *>> lists;
};

TEST_F(TreeListEditTest, DoubleClickOnAnArmedColumnOpensTheEditorAndReturnStores)
{
    [[maybe_unused]] auto &c = MakeEditable();
    // Flag 0x02 is what arms the column for the double click. The tests that start with Return
    // leave it out.
    Mode(1, 1, 0x02);
    DoubleClick(rows[1], 1);
    ASSERT_TRUE(Editing());
    EXPECT_EQ(Line()->text(), QStringLiteral("v1"));
    EXPECT_TRUE(Line()->hasFocus());
    Line()->setText(QStringLiteral("typed"));
    EditorKey(Qt::Key_Return);
    EXPECT_FALSE(Editing());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].text, u"typed");
    // The three parts add up to 0x3000801D. Bit 0 is TVIF_TEXT, which says that a text comes
    // along; the cancelled edit in the Escape test reports 0x1C in the low byte instead of 0x1D.
    EXPECT_EQ(ends[0].mask, 0x801Du | 0x20000000u | 0x10000000u);
    EXPECT_EQ(ends[0].column, 1);
    EXPECT_EQ(Text(rows[1], 1), u"typed");
    EXPECT_TRUE(Wnd()->hasFocus());
}

TEST_F(TreeListEditTest, ReturnStoresTheParentsReplacementText)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 1);
    Caret(rows[0], 1);
    // Set before the edit ends, since the handler looks at it only when the end is announced. The
    // log then holds "12.5" and the cell "12.50".
    replacement = u"12.50";
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    Line()->setText(QStringLiteral("12.5"));
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(ends.at(0).text, u"12.5");
    EXPECT_EQ(Text(rows[0], 1), u"12.50");
    // A parent that answers nonzero keeps the old text.
    replacement.clear();
    // The replacement is cleared first so that the refusal alone decides. The cell keeps "12.50"
    // from the first edit, neither the typed "dropped" nor the original "v0".
    refuseEnd = 1;
    Key(Qt::Key_Return);
    Line()->setText(QStringLiteral("dropped"));
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(Text(rows[0], 1), u"12.50");
}

TEST_F(TreeListEditTest, EscapeCancelsAndGivesTheFocusBack)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 1);
    Caret(rows[2], 1);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    Line()->setText(QStringLiteral("never"));
    EditorKey(Qt::Key_Escape);
    EXPECT_FALSE(Editing());
    ASSERT_EQ(ends.size(), 1u);
    // TVIF_TEXT is missing from this mask, in step with the null text checked next. The parent is
    // still told of the end exactly once.
    EXPECT_EQ(ends[0].mask, 0x0100801Cu);
    EXPECT_FALSE(ends[0].hasText);
    EXPECT_EQ(Text(rows[2], 1), u"v2");
    EXPECT_TRUE(Wnd()->hasFocus());
}

TEST_F(TreeListEditTest, LosingTheFocusStoresTheText)
{
    [[maybe_unused]] auto &c = MakeEditable();
    // A second focus target, placed at y 350 below the 300 pixel high control. As a local it is
    // destroyed before TearDown deletes the parent, and a child widget that goes first takes
    // itself off its parent's list.
    QLineEdit other(parent.get());
    other.setGeometry(0, 350, 100, 20);
    other.show();
    Mode(1, 1);
    Caret(rows[1], 1);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    Line()->setText(QStringLiteral("kept"));
    other.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].mask & 0x10000000u, 0u); // not ended by Return
    EXPECT_EQ(ends[0].mask & 0x801Du, 0x801Du);
    EXPECT_EQ(Text(rows[1], 1), u"kept");
    // After Return or Escape the control takes the focus back, but here it has to leave the focus
    // where the user put it.
    EXPECT_TRUE(other.hasFocus());
}

TEST_F(TreeListEditTest, TypingStartsTheEditBoxButNotASpaceOrWithFlag10)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 1);
    Caret(rows[0], 1);
    Key(Qt::Key_Space);
    EXPECT_FALSE(Editing());
    Key(Qt::Key_5);
    ASSERT_TRUE(Editing());
    // The typed character replaces the old text: the editor shows "5", not "v05".
    EXPECT_EQ(Line()->text(), QStringLiteral("5"));
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(Text(rows[0], 1), u"5");
    // The caret is still on the same cell, because without flag 0x01 the Return above doesn't move
    // it. Only flag 0x10 differs from the first half, so it alone keeps the digit from opening an
    // editor.
    Mode(1, 1, 0x10);
    Key(Qt::Key_7);
    EXPECT_FALSE(Editing());
}

TEST_F(TreeListEditTest, DropDownListAndComboSelectTheirEntries)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 2, 0, {u"A", u"v1", u"C"});
    Caret(rows[1], 1);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    auto *list = qobject_cast<QComboBox *>(Editor());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(list->count(), 3);
    // The cell's text picks the entry: row 1 holds "v1", which is entry 1 of A, v1, C. Choosing
    // entry 2 then stores "C".
    EXPECT_EQ(list->currentIndex(), 1);
    list->setCurrentIndex(2);
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(Text(rows[1], 1), u"C");
    EXPECT_EQ(ends.back().mask & 0x20000000u, 0x20000000u);

    Caret(rows[0], 1); // "v0" is no entry: a list selects none
    Key(Qt::Key_Return);
    EXPECT_EQ(qobject_cast<QComboBox *>(Editor())->currentIndex(), -1);
    EditorKey(Qt::Key_Escape);

    Mode(1, 3, 0, {u"A", u"B"});
    Caret(rows[0], 1); // a combo selects the first
    Key(Qt::Key_Return);
    auto *combo = qobject_cast<QComboBox *>(Editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->currentIndex(), 0);
    // A text outside the entries is accepted, since mode 3 offers them as suggestions only, unlike
    // the fixed list of mode 2.
    combo->setEditText(QStringLiteral("free text"));
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(Text(rows[0], 1), u"free text");
}

TEST_F(TreeListEditTest, CycleColumnsStepWithoutAnEditor)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 4, 0, {u"A", u"B", u"C"});
    // Starts on the last entry so that the first step has to wrap round: C to A, then A to B.
    c.SetItemText(rows[0], 1, u"C");
    Caret(rows[0], 1);
    // Drops the records made during setup, so that the count below is of this one step.
    parent->records.clear();
    Key(Qt::Key_Return);
    EXPECT_FALSE(Editing());
    EXPECT_EQ(Text(rows[0], 1), u"A");
    EXPECT_EQ(Count(TLN_VALUECYCLED), 1u);
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(rows[0], 1), u"B");
    Caret(rows[1], 1); // "v1" is no entry
    Key(Qt::Key_Return);
    EXPECT_EQ(Text(rows[1], 1), u"A");

    // Mode 5: Control+Return cycles, Return edits.
    Mode(1, 5, 0, {u"A", u"B"});
    // The cell holds "A" from the cycling above, so one step through A, B gives "B". Both keys act
    // on the same cell, and the modifier alone decides between stepping and editing.
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Text(rows[1], 1), u"B");
    EXPECT_FALSE(Editing());
    Key(Qt::Key_Return);
    EXPECT_TRUE(Editing());
    EditorKey(Qt::Key_Escape);
}

TEST_F(TreeListEditTest, CheckColumnsToggleTheCellsCheckBox)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 6);
    // Views give the cells of a check column the unchecked image first.
    c.SetItem(rows[0], 1, TVIF_STATE, nullptr, 0, 0, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK, 0);
    Caret(rows[0], 1);
    // The state image index sits in bits 12 to 15 of the cell's state, so
    // INDEXTOSTATEIMAGEMASK(1), which is 0x1000, reads back as 1. The cell record is used without
    // a null check; it exists because MakeEditable gave the cell a text.
    auto cellImage = [&]() { return (TL_Cell(St(), std::uint32_t(rows[0]), 1)->state >> 12) & 0xF; };
    parent->records.clear();
    Key(Qt::Key_Return);
    EXPECT_FALSE(Editing());
    EXPECT_EQ(cellImage(), 2u);
    EXPECT_EQ(Count(TLN_CHECKCHANGED), 1u);
    Key(Qt::Key_Return);
    EXPECT_EQ(cellImage(), 1u);
    EXPECT_EQ(Text(rows[0], 1), u"v0");
    // With this style the box toggles between images 1 and 0 instead of 1 and 2. The style is
    // taken off again before mode 7, which expects to go from 1 to 2.
    c.SetExtendedStyle(TREELIST_EX_CHECKZERO, TREELIST_EX_CHECKZERO);
    Key(Qt::Key_Return);
    EXPECT_EQ(cellImage(), 0u);
    Key(Qt::Key_Return);
    EXPECT_EQ(cellImage(), 1u);

    // Mode 7: Control+Return toggles, Return edits the text.
    c.SetExtendedStyle(TREELIST_EX_CHECKZERO, 0);
    Mode(1, 7);
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(cellImage(), 2u);
    Key(Qt::Key_Return);
    EXPECT_TRUE(Editing());
    EditorKey(Qt::Key_Escape);
}

TEST_F(TreeListEditTest, ReturnOnAColumnWithoutModeAsksTheParent)
{
    [[maybe_unused]] auto &c = MakeEditable();
    UINT key = 0;
    int column = -1;
    // No Mode call is made for column 1, so Return sends TLN_EDITCELL and the answer describes the
    // editor. The handler also gets other notifications, so it has to check the code before it
    // reads the record as NMTREELISTEDIT.
    onOther = [&](NMHDR *h) -> LRESULT {
        if (h->code != TLN_EDITCELL)
            return 0;
        auto *e = reinterpret_cast<NMTREELISTEDIT *>(h);
        key = e->uKey;
        column = e->item.cChildren;
        // TLE_FREEENTRIES in the answer hands this buffer to the control, so it has to be a fresh
        // allocation for each request. The control splits it at the bar into three entries, and
        // "v1" matches the cell.
        e->pEntries = TreeListAllocEntries(u"x|v1|z");
        return TLE_DROPDOWN | TLE_SEPARATOR(u'|') | TLE_FREEENTRIES;
    };
    Caret(rows[1], 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(key, 13u);
    EXPECT_EQ(column, 1);
    ASSERT_TRUE(Editing());
    auto *list = qobject_cast<QComboBox *>(Editor());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(2), QStringLiteral("z"));
    EXPECT_EQ(list->currentIndex(), 1);
    EditorKey(Qt::Key_Escape);

    // Zero-separated entries, freed by the control although the parent's
    // begin-edit refusal opens no editor.
    onOther = [&](NMHDR *h) -> LRESULT {
        if (h->code != TLN_EDITCELL)
            return 0;
        // The literal's own terminator follows the last written zero, so the text ends in two
        // zeros. The answer names no separator, and the zeros divide it into "p" and "q".
        reinterpret_cast<NMTREELISTEDIT *>(h)->pEntries = TreeListAllocEntries(u"p\0q\0", true);
        return TLE_DROPDOWN | TLE_FREEENTRIES;
    };
    refuseBegin = 1;
    Key(Qt::Key_Return);
    EXPECT_FALSE(Editing());
    refuseBegin = 0;
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    EXPECT_EQ(qobject_cast<QComboBox *>(Editor())->count(), 2);
    EXPECT_EQ(qobject_cast<QComboBox *>(Editor())->itemText(1), QStringLiteral("q"));
    EditorKey(Qt::Key_Escape);

    // An answer of 0: no editor, no further notification.
    onOther = [](NMHDR *) -> LRESULT { return 0; };
    // The cancelled edits above left records in `ends`, and the check for silence needs an empty
    // log.
    ends.clear();
    Key(Qt::Key_Return);
    EXPECT_FALSE(Editing());
    EXPECT_TRUE(ends.empty());
}

TEST_F(TreeListEditTest, ParentArrayOfEntriesAndABoxEditor)
{
    [[maybe_unused]] auto &c = MakeEditable();
    const char16_t *entries[] = {u"one", u"two", nullptr};
    onOther = [&](NMHDR *h) -> LRESULT {
        if (h->code != TLN_EDITCELL)
            return 0;
        auto *e = reinterpret_cast<NMTREELISTEDIT *>(h);
        // This form passes an array with a count. The array and its texts belong to the test, so
        // the answer must not contain TLE_FREEENTRIES.
        e->ppEntries = const_cast<char16_t **>(entries);
        e->iEntryCount = 2;
        return TLE_DROPDOWN | TLE_COMBO | TLE_BOX;
    };
    EXPECT_EQ(c.EditCell(rows[0], 1), TRUE);
    auto *combo = qobject_cast<QComboBox *>(Editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->count(), 2);
    RECT cell{};
    c.GetCellRect(rows[0], 1, &cell, FALSE);
    // The editor has to fill the cell's width, with 10 pixels of tolerance for borders.
    EXPECT_GE(combo->width(), cell.right - cell.left - 10);
    c.EndEditLabelNow(TRUE);
    EXPECT_FALSE(Editing());
}

TEST_F(TreeListEditTest, ReturnAfterAChangeMovesToTheNextRowWithFlag01)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 1, 0x01);
    Caret(rows[0], 1);
    Key(Qt::Key_Return);
    // Ending the edit is not enough to move on; the text has to differ. Had the caret moved here,
    // the next Return would edit row 1 and the checks on row 0 would fail.
    EditorKey(Qt::Key_Return); // unchanged: stays
    EXPECT_EQ(c.GetSelectedItem(), rows[0]);
    Key(Qt::Key_Return);
    Line()->setText(QStringLiteral("new"));
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(Text(rows[0], 1), u"new");
    EXPECT_EQ(c.GetSelectedItem(), rows[1]);
    EXPECT_EQ(c.GetSelectedColumn(), 1);
}

TEST_F(TreeListEditTest, StartWordSelectionsAndRefusals)
{
    [[maybe_unused]] auto &c = MakeEditable();
    c.SetItemText(rows[0], 1, u"abcdefgh");
    // The start is packed from bit 8 and the end from bit 17, with the end exclusive: 2 and 5
    // select characters 2, 3 and 4 of "abcdefgh", which are "cde".
    QWidget *e = c.EditLabel(rows[0], 1, TLSW_RANGE | (2u << 8) | (5u << 17));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Line()->selectedText(), QStringLiteral("cde"));
    c.EndEditLabelNow(TRUE);
    e = c.EditLabel(rows[0], 1, TLSW_CARET_AT | (3u << 8));
    EXPECT_EQ(Line()->cursorPosition(), 3);
    EXPECT_FALSE(Line()->hasSelectedText());
    c.EndEditLabelNow(FALSE);
    EXPECT_EQ(Text(rows[0], 1), u"abcdefgh");

    // The parent refuses the start.
    refuseBegin = 1;
    EXPECT_EQ(c.EditLabel(rows[1], 1), nullptr);
    EXPECT_FALSE(Editing());
    refuseBegin = 0;

    // A cell without a record starts with an empty text of length 0.
    HTREEITEM bare = Add(u"bare");
    ASSERT_NE(c.EditLabel(bare, 1), nullptr);
    // Earlier starts in this test have already set beginLength, so the 0 has to come from this
    // one.
    EXPECT_EQ(beginLength, 0);
    EXPECT_TRUE(Line()->text().isEmpty());
    c.EndEditLabelNow(TRUE);

    // No TVS_EDITLABELS, or no columns: nothing opens.
    c.ModifyStyle(TVS_EDITLABELS, 0);
    EXPECT_EQ(c.EditLabel(rows[0], 1), nullptr);
    // Make destroys the previous control, so `c` and the handles in `rows` must not be used from
    // here on. The new control has no columns, which leaves the label style alone insufficient to
    // open an editor.
    auto &d = Make(TVS_EDITLABELS);
    HTREEITEM only = Add(u"x");
    EXPECT_EQ(d.EditLabel(only, 0), nullptr);
}

TEST_F(TreeListEditTest, EndTextIsCutTo2051Characters)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 1);
    Caret(rows[0], 1);
    Key(Qt::Key_Return);
    // Raised before the text is set, because a line edit cuts what setText passes to its limit.
    // All 3000 characters get in, so the cut to 2051 happens when the edit ends.
    Line()->setMaxLength(5000);
    Line()->setText(QString(3000, QLatin1Char('x')));
    EditorKey(Qt::Key_Return);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].text.size(), 2051u);
}

TEST_F(TreeListEditTest, ArrowsLeaveTheEditorUnderEditArrows)
{
    [[maybe_unused]] auto &c = MakeEditable();
    c.SetExtendedStyle(TREELIST_EX_EDITARROWS, TREELIST_EX_EDITARROWS);
    Mode(0, 1);
    Mode(1, 1);
    Caret(rows[0], 0);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    Line()->setText(QStringLiteral("left"));
    // With the cursor behind the last character, Right has nowhere left to go in the text. The key
    // then stores "left" and moves the caret to column 1, without opening an editor there although
    // that column has mode 1 too.
    Line()->end(false);
    EditorKey(Qt::Key_Right);
    QApplication::processEvents();
    EXPECT_FALSE(Editing());
    EXPECT_EQ(Text(rows[0], 0), u"left");
    EXPECT_EQ(c.GetSelectedColumn(), 1);
    EXPECT_EQ(c.GetSelectedItem(), rows[0]);
}

TEST_F(TreeListEditTest, TextsFromTheParentGoBackThroughSetDispInfo)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(0, 1);
    // The item stores no text of its own. The editor's first text therefore comes from
    // TVN_GETDISPINFOW, and the result goes out through TVN_SETDISPINFOW, where the handler copies
    // it during the call.
    HTREEITEM cb = c.InsertItem(LPSTR_TEXTCALLBACKW);
    std::u16string stored;
    onOther = [&](NMHDR *h) -> LRESULT {
        auto *d = reinterpret_cast<NMTVDISPINFOW *>(h);
        if (h->code == TVN_GETDISPINFOW && (d->item.mask & TVIF_TEXT)) {
            d->item.pszText = const_cast<char16_t *>(u"from parent");
        } else if (h->code == TVN_SETDISPINFOW) {
            stored = d->item.pszText;
        }
        return 0;
    };
    c.SelectItem(cb);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    EXPECT_EQ(Line()->text(), QStringLiteral("from parent"));
    Line()->setText(QStringLiteral("back"));
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(stored, u"back");
}

TEST_F(TreeListEditTest, InsideADialogReturnAndEscapeOnlyEndTheEdit)
{
    RegisterTreeListClass();
    QDialog dialog(parent.get());
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    // The default button turns a Return that reaches the dialog into accept(), so a leaked key
    // shows up in the dialog's state.
    ok->setDefault(true);
    ok->setGeometry(0, 260, 80, 30);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.resize(400, 300);
    ctrl = std::make_unique<CTreeListCtrl>();
    // The control's window is a child of the dialog, but its notifications go to the recording
    // parent, which is passed as a separate handle.
    ASSERT_TRUE(ctrl->Create(TL_WS_CHILD | TL_WS_VISIBLE | TVS_EDITLABELS, QRect(0, 0, 400, 250), &dialog,
                             parent->GetSafeHwnd(), 77));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    (void)QTest::qWaitForWindowActive(&dialog, 2000);
    ctrl->InsertColumn(0, u"A", 100);
    ctrl->InsertColumn(1, u"B", 100);
    HTREEITEM a = ctrl->InsertItem(u"a");
    ctrl->SetColumnEdit(0, 1 << 8);
    ctrl->SelectItem(a);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        QTest::keyClick(Wnd(), Qt::Key_Return);
        ASSERT_NE(ctrl->GetEditControl(), nullptr);
        ASSERT_TRUE(ctrl->GetEditControl()->isVisible());
        // Sent to whatever holds the focus instead of to the editor directly, so the test also
        // covers that the editor took the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QApplication::processEvents();
        EXPECT_FALSE(ctrl->GetEditControl()->isVisible());
        // A leaked Escape rejects the dialog, and the result of that is 0 as well, so only the
        // visibility can reveal it. A leaked Return would also change the result to 1.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
    }
    // The dialog is a local and dies at the end of this body, before TearDown. The control has to
    // go first, while its parent window still exists.
    ctrl.reset();
}

TEST_F(TreeListEditTest, DeletingTheEditedItemClosesTheEditor)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 1);
    Caret(rows[1], 1);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    c.DeleteItem(rows[1]);
    QApplication::processEvents();
    EXPECT_EQ(St().editItem, 0u);
    // Either outcome will do: the editor is gone, or it is kept but hidden.
    EXPECT_TRUE(!Editor() || !Editor()->isVisible());
}

TEST_F(TreeListEditTest, ParentsThatDeleteOrDestroyDuringAnEditAreSafe)
{
    [[maybe_unused]] auto &c = MakeEditable();
    Mode(1, 1);
    // The item goes while the parent is asked how to edit it.
    onOther = [&](NMHDR *h) -> LRESULT {
        if (h->code == TLN_EDITCELL) {
            ctrl->DeleteItem(reinterpret_cast<NMTREELISTEDIT *>(h)->item.hItem);
            return TLE_DROPDOWN;
        }
        return 0;
    };
    // Mode 0 takes the column's own way of editing away again, so Return has to ask the parent.
    Mode(1, 0);
    Caret(rows[0], 1);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Editing());
    // Two of the three rows remain, which proves that the handler ran. The handle in rows[0] is
    // dead now, and the second half continues with rows[1].
    EXPECT_EQ(c.GetCount(), 2u);
    onOther = nullptr;

    // The control is destroyed while the parent hears the end of the edit.
    Mode(1, 1);
    Caret(rows[1], 1);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Editing());
    // A QPointer turns null when its widget is deleted, which may happen while the key below is
    // being handled.
    QPointer<QWidget> editor = Editor();
    // Replaces the whole handler of MakeEditable, so nothing is added to `ends` from here on.
    // DestroyWindow ends the window only; the CTreeListCtrl object lives on and can still be asked
    // for its handle.
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        if (h->code == TVN_ENDLABELEDITW)
            ctrl->DestroyWindow();
        return 0;
    };
    QTest::keyClick(editor.data(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ctrl->GetSafeHwnd(), nullptr);
    parent->onNotify = nullptr;
}

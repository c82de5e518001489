// In-place editing: an edit box or a combo box laid over a cell, cycling
// and check columns without an editor, and the end of an edit.
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QListView>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr int TL_EDIT_LIMIT = 2048;
// Longest text, in UTF-16 units, that the end of an edit takes from the editor. The buffer there
// has one unit more, which stays zero and so terminates even a text of full length.
constexpr int TL_END_TEXT_MAX = 2051;

QString ToQ(const std::u16string &s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// A combo box that is not editable has no line edit, so the result can be null for a valid editor
// too; callers must test it.
QLineEdit *LineOf(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e;
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->lineEdit();
    return nullptr;
}

// The combo box is tried first because a plain drop-down list has no line edit, while
// currentText() covers both the editable and the plain form.
QString EditorText(QWidget *w)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (QLineEdit *e = LineOf(w))
        return e->text();
    return {};
}

void SetEditorText(QWidget *w, const QString &text)
{
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        // A plain list can show nothing but its own entries, so they must be filled in before this
        // call. A text without an exact, case-sensitive match gives index -1 and leaves the list
        // with no current entry.
        if (c->isEditable())
            c->setEditText(text);
        else
            c->setCurrentIndex(c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else if (QLineEdit *e = LineOf(w)) {
        e->setText(text);
    }
}

void SetEditorSelection(QWidget *w, int start, int end)
{
    QLineEdit *e = LineOf(w);
    if (!e)
        return;
    // Both ends are limited to the present text, so positions worked out for a longer text cannot
    // run past it. Equal ends just place the cursor.
    const int n = int(e->text().size());
    start = std::clamp(start, 0, n);
    end = std::clamp(end, 0, n);
    if (start == end)
        e->setCursorPosition(start);
    else
        e->setSelection(start, end - start);
}

// Sends a typed character to the editor as if it had been typed there.
void TypeIntoEditor(QWidget *w, char16_t ch)
{
    // Control characters stop here, so a key of 13 for Return does not end up as text.
    if (!w || ch < 0x20)
        return;
    // The line edit inside an editable combo box has to receive the key itself. A plain list gets
    // the key directly and uses it to search its entries.
    QWidget *target = LineOf(w) ? static_cast<QWidget *>(LineOf(w)) : w;
    if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable())
        target = c;
    QKeyEvent ev(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(ch)));
    QApplication::sendEvent(target, &ev);
}

// The texts of a column's entries or of the parent's entry list.
std::vector<std::u16string> SplitEntries(const char16_t *s, char16_t separator, size_t limit, size_t maxLength)
{
    // Splitting "a||b" at '|' gives "a", "" and "b", while "a|" gives just "a", because the scan
    // ends at the terminator. With separator 0 the entries follow one another, each with its own
    // terminator, and an empty one ends the list, so that form needs two zeros at its end.
    // Characters beyond maxLength are skipped, not carried into the next entry.
    std::vector<std::u16string> out;
    if (!s)
        return out;
    while (out.size() < limit && *s) {
        std::u16string entry;
        while (*s && *s != separator) {
            if (entry.size() < maxLength)
                entry += *s;
            ++s;
        }
        out.push_back(std::move(entry));
        if (*s || separator == 0)
            ++s; // the separator, or the terminator of a zero-separated entry
    }
    return out;
}

// Snapshot of a cell. The text is a copy, so it stays usable after a notification in which the
// parent changes or deletes the item. An image of -2 means that no room is kept for one, and
// hasRecord stays false for a column whose cell has no record of its own.
struct CellView {
    std::u16string text;
    UINT state = 0;
    LPARAM param = 0;
    int image = -2;
    bool hasRecord = false;
    bool fromCallback = false;
    bool bold = false;
};

// Column 0 is read from the item itself, other columns from their cell record. With askParent, a
// callback text is requested from the parent, whose code may delete the item, so callers look the
// node up again afterwards. Without it the stored text is returned and no notification is sent.
CellView ReadCell(TreeListState &st, std::uint32_t item, std::uint32_t column, bool askParent)
{
    CellView v;
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return v;
    v.param = n->param;
    if (column == 0) {
        v.hasRecord = true;
        v.state = n->state;
        v.image = n->image;
        v.bold = n->state & TVIS_BOLD;
        if ((n->callbacks & TLC_TEXT) && askParent) {
            const char16_t *t = u"";
            const int len = AskItemCallback(st, item, TVIF_TEXT, nullptr, 0, &t);
            v.text.assign(t, size_t(len));
            v.fromCallback = true;
        } else {
            v.text = n->text;
        }
        return v;
    }
    // The bits in TL_ITEM_STATE_BITS belong to the whole item and come from the node; the
    // remaining bits come from the cell. A cell without a record therefore still reports the
    // item's part of the state, with an empty text.
    v.state = n->state & TL_ITEM_STATE_BITS;
    TreeListCell *c = TL_Cell(st, item, column);
    if (!c)
        return v;
    v.hasRecord = true;
    v.state |= c->state & ~TL_ITEM_STATE_BITS;
    v.image = c->image;
    v.bold = c->state & TVIS_BOLD;
    if ((c->callbacks & TLC_TEXT) && askParent) {
        const char16_t *t = u"";
        int len = 0;
        AskCellCallback(st, item, column, TVIF_TEXT, nullptr, &len, &t);
        v.text.assign(t, size_t(len));
        v.fromCallback = true;
    } else {
        v.text = c->text;
    }
    return v;
}

int TextLeft(TreeListState &st, std::uint32_t item, std::uint32_t column)
{
    RECT r{};
    GetCellRect(&r, st, item, TL_WithColumn(0x81, column));
    return r.left;
}

std::uint32_t ClickSelection(TreeListState &st, std::uint32_t item, std::uint32_t column, std::uint32_t key,
                             POINT pt)
{
    // Zero asks for no particular caret position. Just the click cause 0x10002 turns the mouse
    // position into one, and TREELIST_EX_NOCLICKCARET switches that off.
    if (key != 0x10002 || (st.exStyle & TREELIST_EX_NOCLICKCARET))
        return 0;
    // The distance is measured from the start of the text: a click at 150 on a text starting at
    // 110 gives 40, and a click left of the text gives 0. The upper limit keeps the value within
    // 18 bits of the edit word. Callers do this before TreeListStartEdit scrolls the cell into
    // view, while pt and the cell's rectangle still belong together.
    const int x = std::clamp(pt.x - TextLeft(st, item, column), 0, 0x3FFFF);
    return TLSW_SelectAtX(std::uint32_t(x));
}

void FillDropDown(QComboBox *combo, const std::vector<std::u16string> &entries)
{
    for (const auto &e : entries)
        combo->addItem(ToQ(e));
}

void OpenDropDown(TreeListState &st, QComboBox *combo, int width)
{
    // A width of 0 leaves the list as wide as Qt makes it.
    if (width > 0 && combo->view())
        combo->view()->setMinimumWidth(width);
    if (st.wnd)
        combo->showPopup();
}

int WidestEntry(QComboBox *combo)
{
    QFontMetrics fm(combo->font());
    int w = 0;
    for (int k = 0; k < combo->count(); ++k)
        w = std::max(w, fm.horizontalAdvance(combo->itemText(k)));
    // The scroll bar's width is added so that a long list does not cover the end of its widest
    // entry.
    return w + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
}

// Editor commands only count while this control's editor is open.
QWidget *OpenEditor(TreeListState &st) { return st.wnd ? st.wnd->Editor() : nullptr; }

} // namespace

// Returns a copy made with new[], which the caller owns; null gives null. TreeListEditByParent
// frees an entry string with delete[] when the parent answers TLE_FREEENTRIES, so a string from
// here fits that use.
char16_t *TreeListAllocEntries(const char16_t *text, bool zeroSeparated)
{
    if (!text)
        return nullptr;
    // Up to the terminator, or for zero-separated entries up to the empty
    // entry that ends them.
    size_t n = 0;
    if (zeroSeparated) {
        while (text[n]) {
            while (text[n])
                ++n;
            ++n;
        }
    } else {
        while (text[n])
            ++n;
    }
    // Room for the terminator at n and one more zero behind it. For the zero-separated entries
    // "ab" and "c", n is 5: six units are copied, up to the empty entry, and the seventh is set to
    // zero.
    auto *copy = new char16_t[n + 2];
    std::copy(text, text + n + 1, copy);
    copy[n + 1] = 0;
    return copy;
}

// Makes the cell the caret, scrolls it into view and opens the editor the
// word asks for over it (column, kind, box, selection); null when refused.
QWidget *TreeListStartEdit(TreeListState &st, std::uint32_t item, std::uint32_t word)
{
    const std::uint32_t column = TLSW_Column(word);
    if (column >= st.columnCount || !TL_Node(st, item) || !st.wnd)
        return nullptr;
    // Without cell selection the caret stays in column 0 even though another column is edited; the
    // edited column is kept apart in st.editColumn.
    const std::uint32_t caretColumn = (st.exStyle & TREELIST_EX_CELLSELECT) ? column : 0;
    if (item != st.caretItem || caretColumn != st.caretColumn)
        SelectTreeItem(st, item, caretColumn, 0);
    // Changing the selection can have consequences for the item or the control, so both are
    // checked again before they are used.
    if (!TL_Node(st, item) || st.destroyed || st.dying)
        return nullptr;
    EnsureCellVisible(st, item, int(column));

    // The kind field can hold a value above 2, which falls back to 0, the editor without a
    // drop-down.
    const int kind = TLSW_EditorKind(word) > 2 ? 0 : int(TLSW_EditorKind(word));
    const bool box = TLSW_IsBox(word);
    const bool dropDown = kind != 0;
    const TreeListColumnInfo &col = st.columns[column];
    QWidget *editor = st.wnd->CreateEditor(kind, box ? col.align : 0);
    if (!editor)
        return nullptr;
    st.editorKind = std::uint32_t(kind);
    // Set again below when the parent supplied the text. TreeListEndEdit then hands the new text
    // back to the parent and does not store it in the cell.
    st.editTextFromCallback = 0;

    RECT r{};
    CellView cell;
    int width = 0;
    if (column == 0) {
        GetCellRect(&r, st, item, 0x81);
        cell = ReadCell(st, item, 0, true);
        // ReadCell may have run the parent's code, so the node is looked up after it; a pointer
        // taken earlier could be stale.
        if (!TL_Node(st, item))
            return nullptr;
        TreeListNode *n = TL_Node(st, item);
        const QFont &font = cell.bold ? st.boldFont : st.font;
        if (cell.fromCallback)
            st.editTextFromCallback = 1;
        // A stored width is reused unless it is 0, which means not measured yet, or the text came
        // from the parent and may differ from what was measured.
        const int measured = (cell.fromCallback || !n->textWidth) ? TL_TextWidth(st, font, cell.text) : n->textWidth;
        width = measured + 10;
        // A box fills the column up to where column 1 begins, so columnLeft needs an entry 1 even
        // with a single column. With columnLeft[1] at 200, scrollX 30 and r.left 20 the width is
        // 148.
        if (box)
            width = (st.columnLeft[1] - st.scrollX) - r.left - 2;
    } else {
        GetCellRect(&r, st, item, TL_WithColumn(box ? 0x80u : 0x81u, column));
        // The check box stays uncovered beside the editor. In a very narrow column the left edge
        // stops one pixel short of the right one, so the rectangle does not turn inside out.
        if (box && TL_ModeHasChecks(col.editMode))
            r.left = std::min(r.left + st.cellCheckWidth, r.right - 1);
        cell = ReadCell(st, item, column, true);
        if (!TL_Node(st, item))
            return nullptr;
        if (cell.hasRecord) {
            if (cell.fromCallback)
                st.editTextFromCallback = 1;
            const QFont &font = cell.bold ? st.boldFont : st.font;
            TreeListCell *c = TL_Cell(st, item, column);
            const int measured = (cell.fromCallback || !c || !c->textWidth) ? TL_TextWidth(st, font, cell.text)
                                                                             : c->textWidth;
            width = measured + 10;
        } else {
            width = (r.right - r.left) + 10;
        }
        if (box) {
            // The box starts after the cell's image, and the width is taken from the rectangle
            // after that shift.
            if (cell.image != -2)
                r.left += st.imageWidth + 1;
            width = r.right - r.left - 2;
        }
    }
    const int minimum = dropDown ? 60 : 48;
    if (!box) {
        // An editor that is not a box grows with its text: a measured 70 pixels gives 80, and 12
        // characters add one pixel each, which makes 92. A drop-down also needs room for its
        // arrow.
        width = std::max(width, minimum) + int(cell.text.size()) +
                (dropDown ? editor->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, editor) : 0);
        if (column >= 1) {
            // An editor narrower than its column follows the column's alignment. With 200 pixels
            // of column and a width of 92 the room is 108, so a centred column (1) moves it by 54
            // and a right-aligned one (2) by 108. A wider editor keeps the left edge.
            const int room = (r.right - r.left) - width;
            if (room > 0 && col.align == 1)
                r.left += room / 2;
            else if (room > 0 && col.align == 2)
                r.left += room;
        }
    }

    // Decision of the parent; the text offered is the cell's (empty without a record).
    std::u16string startText = cell.text;
    NMTVDISPINFOW begin{};
    begin.hdr.code = TVN_BEGINLABELEDITW;
    begin.item.mask = 0x801D;
    begin.item.hItem = item;
    begin.item.state = cell.state;
    begin.item.stateMask = 0xFFFFFFFFu;
    // The parent sees startText itself, so characters it changes in place appear in the editor. A
    // different pointer put into pszText is not read back.
    begin.item.pszText = startText.data();
    begin.item.cchTextMax = int(startText.size());
    begin.item.lParam = cell.param;
    begin.item.cChildren = int(column);
    if (SendTreeListNotify(st, &begin.hdr)) {
        TreeListEndEdit(st, 0);
        return nullptr;
    }
    // The parent's code has run: it may have deleted the item, closed the control or caused
    // another editor to take this one's place.
    if (!TL_Node(st, item) || st.destroyed || st.dying || OpenEditor(st) != editor)
        return nullptr;

    TL_HideCellTip(st);
    const QFont &font = cell.bold ? st.boldFont : st.font;
    const int height = dropDown ? 20 : st.textHeight + 4;
    // The box widths have not been held to the minimum yet and can even be negative in a narrow
    // column.
    width = std::max(width, minimum);
    const int top = r.top + 1 - (dropDown ? 1 : 0);
    editor->setFont(font);
    editor->setGeometry(r.left + 2, top, width, height);
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    // Showing and focusing the editor can set off further handlers, so the item and the editor are
    // checked once more.
    if (!TL_Node(st, item) || OpenEditor(st) != editor)
        return nullptr;
    {
        // Filling the editor is not a change by the user. The signals are blocked and the flag is
        // put back, which also keeps the 1 that TreeListEditColumn sets for a typed character. A
        // combo box's line edit sends signals of its own and needs its own blocker.
        const std::uint8_t changed = st.editTextChanged;
        const QSignalBlocker quiet(editor);
        QLineEdit *line = LineOf(editor);
        std::unique_ptr<QSignalBlocker> quietLine(line ? new QSignalBlocker(line) : nullptr);
        // Kind 1 is left out because its entries are not there yet; the caller fills them in and
        // then chooses the current one.
        if (kind == 0 || kind == 2)
            SetEditorText(editor, ToQ(startText));
        st.editTextChanged = changed;
    }

    const QString text = ToQ(startText);
    const int n = int(text.size());
    int selStart = 0, selEnd = n;
    const std::uint32_t form = TLSW_Form(word);
    if (form == TLSW_SELECT_AT_X) {
        // The caret goes to the nearer edge of the clicked character. With ten characters of 8
        // pixels, x = 30 becomes 26, three characters fit, half a character makes it 30, and the
        // caret stays after the third. From x = 34 the same steps reach 34, four fit, and the
        // caret goes after the fourth.
        int x = int(TLSW_Position(word));
        if (x > 4)
            x -= 4;
        QFontMetrics fm(editor->font());
        auto fit = [&](int px) {
            int k = 0;
            while (k < n && fm.horizontalAdvance(text.left(k + 1)) <= px)
                ++k;
            return k;
        };
        int count = fit(x);
        if (count < n) {
            x += fm.horizontalAdvance(text.at(count)) / 2;
            count = fit(x);
        }
        // When the whole text fits and x lies beyond its end, the default stays and everything is
        // selected.
        if (count < n || x <= fm.horizontalAdvance(text))
            selStart = selEnd = count;
    } else if (form == TLSW_CARET_AT) {
        selStart = selEnd = std::min(n, int(TLSW_Position(word)));
    } else if (form == TLSW_RANGE) {
        selStart = std::min(n, int(TLSW_RangeFirst(word)));
        selEnd = std::min(n, int(TLSW_RangeLast(word)));
    }
    // An editable combo box shows its whole text selected whatever the word asked for; the
    // computed positions are still recorded in st.editSelection.
    if (kind == 0)
        SetEditorSelection(editor, selStart, selEnd);
    else if (kind == 2)
        SetEditorSelection(editor, 0, n);
    editor->update();
    st.editSelection = MakeWordPair(std::uint32_t(selStart), std::uint32_t(selEnd));
    // The edit counts as open from here on. With no earlier edit open, editItem is zero until now,
    // so TL_EditorCommand ignores text changes and focus losses during the setup.
    st.editItem = item;
    st.editColumn = column;
    return editor;
}

namespace {

// Modes that act without an editor: toggles the check box and/or puts the
// next entry, then tells the parent (TLN_CHECKCHANGED or TLN_VALUECYCLED).
int ToggleOrCycleCell(TreeListState &st, const TreeListColumnInfo &col, std::uint32_t item, std::uint32_t column,
                      std::uint32_t key, POINT pt)
{
    CellView cell = ReadCell(st, item, column, false);
    const bool check = TL_ModeHasChecks(col.editMode);
    UINT state = cell.state;
    if (check) {
        // The state image number sits above bit 12. With TREELIST_EX_CHECKZERO the pair is 0 and
        // 1, so the lowest bit is flipped. Otherwise the pair is 1 and 2: 1 becomes 2, while 2 and
        // also 0, no image yet, become 1.
        const UINT img = (state & TVIS_STATEIMAGEMASK) >> 12;
        UINT next;
        if (st.exStyle & TREELIST_EX_CHECKZERO)
            next = img ^ 1;
        else
            next = (img & 1) ? 2 : 1;
        state = (state & ~TVIS_STATEIMAGEMASK) | (next << 12);
        if (!(col.editFlags & TLEF_LOCK_BIT) && !(st.exStyle & TREELIST_EX_CHECKZERO))
            state &= ~TL_STATE_LOCKED;
        else
            state = (state & ~TL_STATE_LOCKED) | (cell.state & TL_STATE_LOCKED);
    }
    const auto &entries = col.editChoices;
    int index = -1;
    std::u16string text = cell.text;
    // A pure check column has no entries and goes on with its text unchanged; without a check box
    // either there is nothing to do.
    if (entries.empty()) {
        if (!check)
            return 0;
    } else {
        int match = -1;
        for (size_t k = 0; k < entries.size(); ++k)
            if (entries[k] == cell.text) {
                match = int(k);
                break;
            }
        // The last entry wraps to the first, and a text that is not in the list starts there as
        // well. The search takes the first match, so entries should be distinct: in A, B, A, C the
        // second A is found as the first one, B follows again and C is not reached.
        index = (match < 0 || match + 1 >= int(entries.size())) ? 0 : match + 1;
        text = entries[size_t(index)];
        if (!(col.editFlags & TLEF_CHOICE_POINTERS) && text.size() > 255)
            text.resize(255);
    }
    TreeListItemEx rec{};
    rec.mask = TVIF_TEXT | TVIF_COLUMN;
    rec.hItem = item;
    rec.pszText = text.data();
    rec.cchTextMax = 256;
    rec.cChildren = int(column);
    if (check) {
        rec.mask |= TVIF_STATE;
        rec.state = state;
        rec.stateMask = TVIS_STATEIMAGEMASK;
    }
    // The images of a column's entries are numbered in a row from editImageBase: with base 10 the
    // second entry gets image 11. Without an entry the cell's image is left alone.
    if (col.editImageBase >= 0 && index >= 0) {
        rec.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        rec.iImage = rec.iSelectedImage = col.editImageBase + index;
    }
    const int result = SetTreeItem(st, &rec);
    if (!TL_Node(st, item))
        return result;
    // The cell is read again so that the parent is told what is stored now, not what was
    // requested.
    CellView now = ReadCell(st, item, column, false);
    NMTREEVIEWW nm{};
    nm.hdr.code = check ? TLN_CHECKCHANGED : TLN_VALUECYCLED;
    nm.action = key;
    nm.itemNew.mask = 0x801D;
    nm.itemNew.hItem = item;
    nm.itemNew.state = now.state;
    nm.itemNew.stateMask = 0xFFFFFFFFu;
    nm.itemNew.pszText = now.text.data();
    nm.itemNew.cchTextMax = 256;
    nm.itemNew.cChildren = int(column);
    nm.itemNew.lParam = now.param;
    nm.ptDrag = pt;
    SendTreeListNotify(st, &nm.hdr);
    return result;
}

// Opens the column's edit box or drop-down on the caret item's cell, filled
// and selected as the mode asks; a typed character goes into it.
int OpenColumnEditor(TreeListState &st, const TreeListColumnInfo &col, std::uint32_t item, std::uint32_t column,
                     std::uint32_t key, POINT pt, bool typed)
{
    const int mode = col.editMode;
    // The editor kind is computed from the mode's value, so renumbering the drop-down modes would
    // change which editor opens.
    const int kind = (mode == TLEM_DROP_LIST || mode == TLEM_DROP_COMBO) ? mode - 1 : 0;
    std::uint32_t word = column | (std::uint32_t(kind) << 29);
    if (col.editFlags & TLEF_WHOLE_CELL)
        word |= TLSW_BOX;
    word |= ClickSelection(st, item, column, key, pt);
    QWidget *editor = TreeListStartEdit(st, item, word);
    if (!editor)
        return 0;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // Qt makes the first entry added to an empty plain combo box the current one and signals
        // it, which would pass for a choice by the user.
        const QSignalBlocker quiet(combo);
        FillDropDown(combo, col.editChoices);
        const std::u16string text = ReadCell(st, item, column, false).text;
        int select = -1;
        for (size_t k = 0; k < col.editChoices.size(); ++k)
            if (col.editChoices[k] == text)
                select = int(k);
        // A text that is not in the list leaves kind 1 without a current entry, while kind 2 falls
        // back to the first.
        if (select < 0 && kind == 2)
            select = 0;
        combo->setCurrentIndex(select);
        const std::uint8_t changed = st.editTextChanged;
        if (col.editFlags & TLEF_OPEN_AT_ONCE)
            OpenDropDown(st, combo, WidestEntry(combo));
        st.editTextChanged = changed;
    }
    // The character comes last, when the entries are in place for a drop-down list to search.
    if (typed)
        TypeIntoEditor(editor, char16_t(key));
    return 1;
}

} // namespace

// Starts editing the caret item's cell of a column by the column's edit
// mode; key is a typed character, 13 for Return or a 0x1000x click cause.
int TreeListEditColumn(TreeListState &st, std::uint32_t column, std::uint32_t key, POINT pt)
{
    // An edit that is still open has to be ended before another can start this way.
    if (st.editItem || column >= st.columnCount || !(st.style & TVS_EDITLABELS))
        return 0;
    const TreeListColumnInfo &col = st.columns[column];
    const int mode = col.editMode;
    if (mode == TLEM_NONE)
        return 0;
    const std::uint32_t item = st.caretItem;
    TreeListNode *n = TL_Node(st, item);
    if (col.editFlags & TLEF_LOCK_BIT) {
        if (!n)
            return 0;
        // Column 0 is locked through the item's state, other columns through their cell's; a cell
        // without a record counts as unlocked.
        if (column == 0 ? (n->state & TL_STATE_LOCKED) : (TL_Cell(st, item, column) && (TL_Cell(st, item, column)->state & TL_STATE_LOCKED)))
            return 0;
    }
    if (!n)
        return 0;
    const bool typed = key >= 32 && key <= 0xFFFF && key != 13;
    if (key == 13 || key >= 0x10000) {
        // This runs before the editor opens, and the setup keeps the value: an edit started by
        // Return or a click begins unchanged, one started by typing begins changed. A space counts
        // as typed but is refused below, and other keys under 32 start nothing.
        st.editTextChanged = 0;
    } else if (typed) {
        if (!TL_ModeTypingStarts(mode) || (col.editFlags & TLEF_NO_TYPING) || key <= 32)
            return 0;
        st.editTextChanged = 1;
    } else {
        return 0;
    }

    // The two mixed modes act at once for cause 0x10001 and open an editor for the other causes
    // and for Return.
    const bool direct = mode == TLEM_CYCLE || mode == TLEM_CHECK ||
                        ((mode == TLEM_CYCLE_OR_EDIT || mode == TLEM_CHECK_OR_EDIT) && key == 0x10001);
    if (direct)
        return ToggleOrCycleCell(st, col, item, column, key, pt);
    return OpenColumnEditor(st, col, item, column, key, pt, typed);
}

// Lets the parent decide about an edit through TLN_EDITCELL: an answer of 0 means no edit, and
// otherwise its bits choose the editor, the box and the way the entries are given. The column's
// own edit mode is not consulted.
int TreeListEditByParent(TreeListState &st, std::uint32_t item, std::uint32_t column, std::uint32_t key, POINT pt)
{
    if (!(st.style & TVS_EDITLABELS) || !TL_Node(st, item) || (column && column >= st.columnCount))
        return 0;
    if (key < 32 && key != 13)
        return 0;
    // Characters typed with Alt or Ctrl held are left to serve as commands.
    if (key >= 32 && key <= 0xFFFF && (TL_KeyHeld(st, VK_MENU_TL) || TL_KeyHeld(st, VK_CONTROL_TL)))
        return 0;
    CellView cell = ReadCell(st, item, column, false);
    NMTREELISTEDIT nm{};
    nm.hdr.code = TLN_EDITCELL;
    nm.item.mask = 0x801C;
    nm.item.hItem = item;
    nm.item.state = cell.state;
    nm.item.stateMask = 0xFFFFFFFFu;
    nm.item.pszText = cell.text.data();
    nm.item.cchTextMax = int(cell.text.size());
    nm.item.lParam = cell.param;
    nm.item.cChildren = int(column);
    nm.uKey = key;
    // The preset limit for an array of entries, which the parent may replace with its own count.
    // Reading ends at that count or at a null pointer, whichever comes first.
    nm.iEntryCount = 255;
    nm.x = pt.x;
    nm.y = pt.y;
    const LRESULT answer = SendTreeListNotify(st, &nm.hdr);
    // The entry string is the control's to free once the parent said so,
    // whatever happens to the edit.
    std::unique_ptr<char16_t[]> owned((answer & TLE_FREEENTRIES) ? nm.pEntries : nullptr);
    if (!answer || st.destroyed || st.dying || !TL_Node(st, item))
        return 0;
    // The parent has been told 13; from here on a key below 0x10000 means a typed character, so
    // Return moves up among the other causes.
    if (key == 13)
        key = 0x10000;
    int kind = 0;
    if (answer & TLE_DROPDOWN)
        kind = (answer & TLE_COMBO) ? 2 : 1;
    std::uint32_t word = column | (std::uint32_t(kind) << 29);
    if (answer & TLE_BOX)
        word |= TLSW_BOX;
    word |= ClickSelection(st, item, column, key, pt);
    QWidget *editor = TreeListStartEdit(st, item, word);
    if (!editor)
        return 0;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        const QSignalBlocker quiet(combo);
        std::vector<std::u16string> entries;
        // An array takes precedence over the entry string when the parent gives both.
        const bool fromArray = nm.ppEntries != nullptr;
        if (fromArray) {
            for (int k = 0; k < nm.iEntryCount && nm.ppEntries[k]; ++k)
                entries.emplace_back(nm.ppEntries[k]);
        } else {
            entries = SplitEntries(nm.pEntries, TLE_SeparatorOf(answer), 1024, 1023);
        }
        // The entries are copies by now, so the parent's string can go; nm.pEntries must not be
        // read after this.
        owned.reset();
        FillDropDown(combo, entries);
        const std::u16string text = ReadCell(st, item, column, false).text;
        // With an entry string and a typed character no entry is matched here. Otherwise the last
        // entry equal to the cell's text becomes current, or none.
        if (fromArray || key >= 0x10000) {
            int select = -1;
            for (size_t k = 0; k < entries.size(); ++k)
                if (entries[k] == text)
                    select = int(k);
            combo->setCurrentIndex(select);
        }
        if (nm.iDropWidth > 0 && combo->view())
            combo->view()->setMinimumWidth(nm.iDropWidth);
        if (!(answer & TLE_COMBO)) {
            SetEditorText(combo, ToQ(text));
            SetEditorSelection(combo, LowWord(st.editSelection), HighWord(st.editSelection));
        }
        const std::uint8_t changed = st.editTextChanged;
        if (answer & TLE_OPEN)
            OpenDropDown(st, combo, 0);
        st.editTextChanged = changed;
    }
    if (key < 0x10000) {
        st.editTextChanged = 1;
        TypeIntoEditor(editor, char16_t(key));
    } else if (key & 0x1000000) {
        TypeIntoEditor(editor, char16_t(key & 0xFFFF));
    } else {
        st.editTextChanged = 0;
    }
    return 1;
}

// Closes the open editor: how 0 cancels, 1 and 2 (Return) offer the text to
// the parent, store it unless refused and may move the caret a row down.
int TreeListEndEdit(TreeListState &st, int how)
{
    const std::uint32_t item = st.editItem, column = st.editColumn;
    const bool fromCallback = st.editTextFromCallback;
    // The edit is marked closed before anything else happens. Hiding the editor moves the focus,
    // and TL_EditorCommand would otherwise end the same edit a second time.
    st.editItem = st.editColumn = 0;
    st.editTextFromCallback = 0;
    QWidget *editor = OpenEditor(st);
    auto hide = [&]() {
        if (!editor || !st.wnd || st.wnd->Editor() != editor)
            return;
        // The focus goes back to the control, not to the next widget of
        // the window; the editor's loss of the focus then finds no edit open.
        if (editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus())
            st.wnd->TakeFocus();
        editor->hide();
    };
    if (!item || !TL_Node(st, item) || (column && column >= st.columnCount)) {
        if (item)
            hide();
        return 0;
    }
    std::array<char16_t, TL_END_TEXT_MAX + 1> buffer{};
    // The text has to be read before the parent is notified, since its code may reuse the editor.
    // A cancelled edit leaves pszText null.
    if (how && editor) {
        const QString text = EditorText(editor).left(TL_END_TEXT_MAX);
        std::copy(text.utf16(), text.utf16() + text.size(), buffer.begin());
    }
    CellView cell = ReadCell(st, item, column, false);
    NMTVDISPINFOW nm{};
    nm.hdr.code = TVN_ENDLABELEDITW;
    if (how) {
        // Two extra mask bits tell the parent how the edit went: 0x20000000 when the text was
        // changed, 0x10000000 when Return ended it.
        nm.item.mask = 0x801D | (st.editTextChanged ? 0x20000000u : 0u) | (how == 2 ? 0x10000000u : 0u);
        nm.item.pszText = buffer.data();
        nm.item.cchTextMax = TL_END_TEXT_MAX;
    } else {
        nm.item.mask = 0x0100801C;
    }
    nm.item.hItem = item;
    nm.item.state = cell.state;
    nm.item.stateMask = 0xFFFFFFFFu;
    nm.item.lParam = cell.param;
    nm.item.cChildren = int(column);
    hide();
    const LRESULT answer = SendTreeListNotify(st, &nm.hdr);
    // A nonzero answer refuses the text, as it refuses the edit in TVN_BEGINLABELEDITW. The
    // remaining tests cover what the parent's code may have done to the item, the columns or the
    // control.
    if (answer || !how || st.destroyed || st.dying || !TL_Node(st, item) || (column && column >= st.columnCount))
        return 0;
    // The parent may have pointed the text elsewhere to change what the cell keeps.
    const char16_t *given = nm.item.pszText;
    if (!given || given == LPSTR_TEXTCALLBACKW)
        return 0;
    std::u16string text;
    for (size_t k = 0; given[k] && k < TL_MAX_TEXT; ++k)
        text += given[k];

    // A text that came from the parent is kept by the parent, so it gets the new one in
    // TVN_SETDISPINFOW. The cell is not written and the caret does not move.
    if (fromCallback) {
        NMTVDISPINFOW set{};
        set.hdr.code = TVN_SETDISPINFOW;
        set.item.mask = 0x801D;
        set.item.stateMask = 0xFFFFFF1Du;
        set.item.hItem = item;
        set.item.pszText = text.data();
        set.item.cchTextMax = int(text.size());
        set.item.cChildren = int(column);
        SendTreeListNotify(st, &set.hdr);
        return 1;
    }
    const TreeListColumnInfo &col = st.columns[column];
    const bool moveOn = (col.editFlags & TLEF_RETURN_MOVES_DOWN) && how == 2 && col.editMode != TLEM_NONE &&
                        col.editMode != TLEM_CYCLE;
    // Return on an untouched, equal text ends here, without a store and without moving the caret.
    if (moveOn && !st.editTextChanged && text == ReadCell(st, item, column, false).text)
        return 1;

    TreeListItemEx rec{};
    rec.mask = TVIF_TEXT | TVIF_COLUMN;
    rec.hItem = item;
    rec.pszText = text.data();
    rec.cchTextMax = int(text.size()) + 1;
    rec.cChildren = int(column);
    if (col.editMode && col.editImageBase >= 0) {
        int index = -1;
        auto *combo = qobject_cast<QComboBox *>(editor);
        // The combo box's own index tells equal entries apart, but it counts only while its text
        // is still the one being stored, as the parent may have replaced that.
        if ((col.editMode == TLEM_DROP_LIST || col.editMode == TLEM_DROP_COMBO) && combo && combo->currentIndex() >= 0 &&
            combo->currentText() == ToQ(text)) {
            index = combo->currentIndex();
        } else {
            // With TLEF_CHOICE_POINTERS the last of several equal entries wins, otherwise the
            // first.
            const bool last = (col.editFlags & TLEF_CHOICE_POINTERS) != 0;
            for (size_t k = 0; k < col.editChoices.size(); ++k)
                if (col.editChoices[k] == text) {
                    index = int(k);
                    if (!last)
                        break;
                }
        }
        rec.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        rec.iImage = rec.iSelectedImage = index >= 0 ? col.editImageBase + index : -2;
        // A text outside the list keeps the cell's present image, because the mask no longer
        // covers the -2.
        if (index < 0)
            rec.mask &= ~(TVIF_IMAGE | TVIF_SELECTEDIMAGE);
    }
    SetTreeItem(st, &rec);
    if (moveOn) {
        TreeListNode *n = TL_Node(st, item);
        // The node counts its rows from 1, so its own number is the index of the row below: from
        // row 4 of 10, index 4 is the fifth row. A row of 0 or the last row leaves the caret where
        // it is.
        if (n && n->row && n->row < st.rowCount)
            SelectTreeItem(st, TL_RowItem(st, n->row), st.caretColumn, 0x8002);
    }
    return 1;
}

// Takes the editor's commands in the form of WM_COMMAND, with the control id in the low word and
// the code in the high word. Return and loss of focus both offer the text to the parent, as 2 and
// 1, while Escape cancels with 0.
void TL_EditorCommand(TreeListState &st, WPARAM wParam)
{
    if (LowWord(wParam) != TL_EDIT_ID)
        return;
    const UINT code = HighWord(wParam);
    switch (code) {
    case EN_CHANGE_TL:
    case CBN_EDITCHANGE_TL:
    case CBN_SELCHANGE_TL:
    case TL_EDIT_SETTEXT:
        if (st.editItem)
            st.editTextChanged = 1;
        return;
    case TL_EDIT_RETURN:
    case TL_EDIT_ESCAPE:
        if (!st.editItem)
            return;
        TreeListEndEdit(st, code == TL_EDIT_RETURN ? 2 : 0);
        // The parent may have closed the control while the edit ended, so the window is tested
        // before it takes the focus.
        if (st.wnd && !st.destroyed && !st.dying)
            st.wnd->TakeFocus();
        return;
    case EN_KILLFOCUS_TL:
    case CBN_KILLFOCUS_TL:
        if (st.editItem)
            TreeListEndEdit(st, 1);
        return;
    }
}

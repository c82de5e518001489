// What the control prepares before any row is painted: the shared default
// fonts, each window's metrics, its default colours and check boxes.
#include "TreeListState.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <atomic>
#include <optional>

namespace {

// The count is kept one below the number of users, so -1 means nobody holds the resources. The
// first acquire brings it to 0 and the last release back to -1.
std::atomic<int> g_WindowRefCount{-1};
std::optional<QFont> g_DefaultFont;
std::optional<QFont> g_DefaultBoldFont;

// Alpha is dropped, because a COLORREF holds just red, green and blue, with red in the lowest
// byte.
COLORREF FromQColor(const QColor &c)
{
    return RGB(c.red(), c.green(), c.blue());
}

// Lowers each channel by 16 on its own: 0xFFFFFF becomes 0xEFEFEF, while a channel below 16 keeps
// its value.
COLORREF Darken(COLORREF c)
{
    COLORREF out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        COLORREF part = (c >> shift) & 0xFF;
        // The high nibble is nonzero exactly when the channel is at least 16, so the subtraction
        // cannot go below zero and spill into other channels.
        if (part & 0xF0)
            part -= 16;
        out |= part << shift;
    }
    return out;
}

} // namespace

void AcquireTreeListResources()
{
    ++g_WindowRefCount;
}

void ReleaseTreeListResources()
{
    // With two users the count goes from 1 to 0 and the fonts stay. With the last one it goes from
    // 0 to -1 and both are dropped, to be built again on the next request.
    if (--g_WindowRefCount < 0) {
        g_DefaultFont.reset();
        g_DefaultBoldFont.reset();
    }
}

int TreeListResourceUsers()
{
    return g_WindowRefCount + 1;
}

// Builds the normal and bold fonts together on first use and returns a copy of the normal one.
// After any call the bold font is filled too, which UpdateTreeListFonts relies on.
QFont TreeListDefaultFont()
{
    if (!g_DefaultFont) {
        // Arial at a cell height of 15 pixels; fontconfig substitutes a
        // metric-compatible face where Arial itself is missing.
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(15);
        f.setWeight(QFont::Normal);
        g_DefaultFont = f;
        QFont b = f;
        b.setWeight(QFont::Bold);
        g_DefaultBoldFont = b;
    }
    return *g_DefaultFont;
}

// Returns the advance width in pixels of the text laid out on one line. The length is passed
// explicitly, so the text needs no terminator.
int TL_TextWidth(const TreeListState &, const QFont &font, const std::u16string &text)
{
    QFontMetrics fm(font);
    return fm.horizontalAdvance(QString::fromUtf16(text.data(), qsizetype(text.size())));
}

// Chooses the window's fonts and refreshes its metrics. Returns 1 when the normal font differs
// from the one last measured, which also discards the cached text widths, and 0 otherwise.
int UpdateTreeListFonts(TreeListState &st)
{
    // Called even when the window has its own font, because this call is what fills
    // g_DefaultBoldFont before it is dereferenced below.
    QFont def = TreeListDefaultFont();
    if (!st.fontSet) {
        st.font = def;
        st.boldFont = *g_DefaultBoldFont;
    } else {
        // A font set for the window serves bold items as well; no heavier variant is derived from
        // it.
        st.boldFont = st.font;
    }
    int changed = 0;
    // The measured flag forces the first pass, when measuredFont does not yet describe any real
    // measurement.
    if (!st.measured || !(st.font == st.measuredFont)) {
        st.measured = true;
        st.measuredFont = st.font;
        QFontMetrics fm(st.font);
        st.textHeight = fm.height();
        st.textAscent = fm.ascent() + 1;
        // QFontInfo describes the font actually matched on the system, which may differ from the
        // one requested. The result is stored as -1 for fixed pitch and 0 otherwise.
        st.fixedPitch = QFontInfo(st.font).fixedPitch() ? -1 : 0;
        // A width of 0 means not measured yet; MakeCellDragImage, for example, measures the text
        // itself when it finds 0.
        for (auto &n : st.items)
            if (n)
                n->textWidth = 0;
        // Column 0 keeps its text in the node, so the separate cells start at column 1.
        for (std::uint32_t c = 1; c < st.columnCount; ++c)
            for (auto &cell : st.cells[c])
                if (cell)
                    cell->textWidth = 0;
        changed = 1;
    }
    // Done on every call, since the bold font can change while the normal one compares equal, as
    // when a window is given its own font identical to the default.
    st.ellipsisWidth = QFontMetrics(st.font).horizontalAdvance(QStringLiteral("..."));
    st.ellipsisWidthBold = QFontMetrics(st.boldFont).horizontalAdvance(QStringLiteral("..."));
    return changed;
}

// Reads the application palette afresh on each call, always from the active group, so the result
// does not depend on window focus. An unknown index gives 0, which is black.
COLORREF TL_SysColor(int index)
{
    const QPalette pal = QApplication::palette();
    switch (index) {
    case TL_COLOR_WINDOW: return FromQColor(pal.color(QPalette::Active, QPalette::Base));
    case TL_COLOR_WINDOWTEXT: return FromQColor(pal.color(QPalette::Active, QPalette::Text));
    case TL_COLOR_BTNFACE: return FromQColor(pal.color(QPalette::Active, QPalette::Button));
    case TL_COLOR_BTNSHADOW: return FromQColor(pal.color(QPalette::Active, QPalette::Dark));
    case TL_COLOR_INFOBK: return FromQColor(pal.color(QPalette::Active, QPalette::ToolTipBase));
    case TL_COLOR_HIGHLIGHT: return FromQColor(pal.color(QPalette::Active, QPalette::Highlight));
    case TL_COLOR_HIGHLIGHTTEXT: return FromQColor(pal.color(QPalette::Active, QPalette::HighlightedText));
    case TL_COLOR_SCROLLBAR: return FromQColor(pal.color(QPalette::Active, QPalette::Midlight));
    }
    return 0;
}

// Fills every slot the owner has not set, in two passes. The first gives plain palette colours,
// the second replaces some of them with blends. Order matters, because the marked row colours are
// derived from the finished odd and even row colours.
void ResetTreeListColors(TreeListState &st)
{
    auto setDefault = [&](TreeListColorSlot k, COLORREF c) {
        if (!st.colorSet[k])
            st.colors[k] = c;
    };
    const COLORREF window = TL_SysColor(TL_COLOR_WINDOW);
    const COLORREF text = TL_SysColor(TL_COLOR_WINDOWTEXT);
    const COLORREF infoBk = TL_SysColor(TL_COLOR_INFOBK);
    const COLORREF highlight = TL_SysColor(TL_COLOR_HIGHLIGHT);
    const COLORREF scrollbar = TL_SysColor(TL_COLOR_SCROLLBAR);
    setDefault(TLCLR_BACKGROUND, window);
    setDefault(TLCLR_BUTTON_FRAME, TL_SysColor(TL_COLOR_BTNSHADOW));
    setDefault(TLCLR_EVEN_ROW, window);
    setDefault(TLCLR_TEXT, text);
    setDefault(TLCLR_TREE_LINES, text);
    setDefault(TLCLR_GRID, TL_SysColor(TL_COLOR_BTNFACE));
    // Inverts the blue channel only, so black text gives 0xFF0000, pure blue in COLORREF order.
    setDefault(TLCLR_DROP_TEXT, text ^ 0xFF0000);
    setDefault(TLCLR_INSERT_MARK, infoBk);
    setDefault(TLCLR_ODD_ROW, infoBk);
    setDefault(TLCLR_BUTTON_FILL, window);
    setDefault(TLCLR_MARKED, window);
    setDefault(TLCLR_MARKED_ODD, TL_SysColor(TL_COLOR_BTNSHADOW));
    setDefault(TLCLR_MARKED_EVEN, window);
    setDefault(TLCLR_DISABLED, scrollbar);

    // Changing any one of button fill, button frame or tree lines turns themed drawing off for the
    // window.
    st.themed = (!st.colorSet[TLCLR_BUTTON_FILL] && !st.colorSet[TLCLR_BUTTON_FRAME] && !st.colorSet[TLCLR_TREE_LINES]) ? 1 : 0;

    // Averages the two colours per channel. The mask removes the bit shifted in from the
    // neighbouring channel, and two halves reach at most 0xFE, so nothing carries. 0xE0E0E0 with
    // 0xFFFFFF gives 0x707070 + 0x7F7F7F = 0xEFEFEF.
    setDefault(TLCLR_DISABLED, ((scrollbar >> 1) & 0x7F7F7F) + ((window >> 1) & 0x7F7F7F));
    if (!st.colorSet[TLCLR_ODD_ROW]) {
        const COLORREF c1 = st.colors[TLCLR_ODD_ROW], c2 = st.colors[TLCLR_EVEN_ROW];
        const int dr = GetRValue(c1) - GetRValue(c2);
        const int dg = GetGValue(c1) - GetGValue(c2);
        const int db = GetBValue(c1) - GetBValue(c2);
        // Squared distance below 64 means the colours are less than 8 levels apart, too close to
        // tell rows apart. The odd row then takes the even colour with blue moved by 8: white rows
        // give 255, 255, 247. The mask keeps blue in a byte, so 3 becomes 251.
        if (dr * dr + dg * dg + db * db < 64)
            st.colors[TLCLR_ODD_ROW] = RGB(GetRValue(c2), GetGValue(c2), (GetBValue(c2) - 8) & 0xFF);
    }
    setDefault(TLCLR_MARKED, Darken(window));
    setDefault(TLCLR_MARKED_ODD, Darken(st.colors[TLCLR_ODD_ROW]));
    setDefault(TLCLR_MARKED_EVEN, Darken(window));
    // Mixes seven eighths of the row colour with one eighth of the highlight. Each channel is cut
    // to 0..31 first, so the sum is at most 7 * 31 + 31 = 248 and cannot carry. A row channel of
    // 255 with a highlight channel of 0 gives 217.
    setDefault(TLCLR_FULL_ROW_MARK, 7 * ((st.colors[TLCLR_ODD_ROW] >> 3) & 0x1F1F1F) + ((highlight >> 3) & 0x1F1F1F));
    setDefault(TLCLR_EVEN_ROW_MARK, 7 * ((st.colors[TLCLR_EVEN_ROW] >> 3) & 0x1F1F1F) + ((highlight >> 3) & 0x1F1F1F));
}

void MakeCheckImages(TreeListState &st, int forCells)
{
    // Check boxes are always drawn with the style, the way a themed system
    // draws them; the slot holds the marker value.
    HIMAGELIST &list = forCells ? st.cellCheckImages : st.stateImages;
    int &owned = forCells ? st.cellCheckImagesOwned : st.stateImagesOwned;
    int &w = forCells ? st.cellCheckWidth : st.stateImageWidth;
    int &h = forCells ? st.cellCheckHeight : st.stateImageHeight;
    // The marker is not a real list and must not reach the ImageList calls.
    if (list && list != TL_THEMED_CHECKS) {
        if (owned)
            ImageList_Destroy(list);
        ImageList_Release(list);
    }
    list = TL_THEMED_CHECKS;
    w = 16;
    h = 16;
    owned = 1;
}

// Paints the cell's icon and text into a pixmap and wraps it in a new one-image list, which is
// left to the caller. Returns null if the item is gone, the column is out of range or the list
// cannot be created.
HIMAGELIST MakeCellDragImage(TreeListState &st, std::uint32_t item, std::uint32_t column)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return nullptr;
    std::u16string text;
    int image = -2;
    int width = 0;
    UINT state = n->state;
    if (column == 0) {
        text = n->text;
        image = n->image;
        if (n->callbacks & (TLC_TEXT | TLC_IMAGE)) {
            const char16_t *t = nullptr;
            int asked = image;
            const int len = AskItemCallback(st, item, n->callbacks & (TLC_TEXT | TLC_IMAGE), &asked, 0, &t);
            // The callback runs owner code that may delete the item, so the earlier pointer is not
            // used again.
            n = TL_Node(st, item);
            if (!n)
                return nullptr;
            if (n->callbacks & TLC_TEXT)
                text = t ? std::u16string(t, size_t(len)) : std::u16string();
            if (n->callbacks & TLC_IMAGE)
                image = asked;
        }
        width = n->textWidth;
    } else if (column >= st.columnCount) {
        return nullptr;
    } else if (TreeListCell *c = TL_Cell(st, item, column)) {
        text = c->text;
        image = c->image;
        state = c->state;
        if (c->callbacks & (TLC_TEXT | TLC_IMAGE)) {
            const char16_t *t = nullptr;
            int len = 0, asked = image;
            AskCellCallback(st, item, column, c->callbacks & (TLC_TEXT | TLC_IMAGE), &asked, &len, &t);
            c = TL_Cell(st, item, column);
            if (!c)
                return nullptr;
            if (c->callbacks & TLC_TEXT)
                text = t ? std::u16string(t, size_t(len)) : std::u16string();
            if (c->callbacks & TLC_IMAGE)
                image = asked;
        }
        width = c->textWidth;
    } else {
        // A column without a cell record gets placeholder text and an estimated width, and keeps
        // the item's own state for the bold choice.
        text = u"????";
        width = 4 * st.textHeight;
    }
    const QFont &font = (state & TVIS_BOLD) ? st.boldFont : st.font;
    if (width == 0)
        width = TL_TextWidth(st, font, text);
    int height = st.textHeight;
    int textLeft = 0;
    const bool withImage = st.normalImages && image >= 0;
    if (withImage) {
        // The text starts two pixels after the icon: a 16 pixel icon and 50 pixels of text give
        // textLeft 18 and width 68.
        textLeft = st.imageWidth + 2;
        width += textLeft;
        height = std::max(height, st.imageHeight);
    }
    // Empty text without an icon has width 0, and a pixmap of zero size cannot be painted, hence
    // the lower limit of 1. Longer content is cut at the upper limits.
    width = std::clamp(width, 1, 240);
    height = std::clamp(height, 1, 32);
    QPixmap pm(width, height);
    pm.fill(Qt::transparent);
    {
        // The inner scope ends painting before the pixmap is handed to the image list.
        QPainter p(&pm);
        p.setFont(font);
        const COLORREF c = st.colors[TLCLR_TEXT];
        p.setPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        p.drawText(QRect(textLeft, (height - st.textHeight) / 2, width - textLeft, st.textHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromUtf16(text.data(), qsizetype(text.size())));
        if (withImage)
            ImageList_Draw(st.normalImages, image, p, 0, 0, ILD_TRANSPARENT);
    }
    HIMAGELIST list = ImageList_Create(width, height, 0, 1, 0);
    if (list)
        ImageList_Add(list, pm);
    return list;
}

/*
 * Keeps the column headings in a vector, paints them from left to right and turns mouse input into
 * notifications for the control. No item stores its position: painting and hit tests add up the
 * widths from x = 0. A drag runs through press, move and release, with m_Tracking holding the
 * dragged column in between. The drag itself changes no width here; it only reports the proposed
 * one, and a new width comes in through SetItem or SetWidthQuiet.
 */
#include "CTreeListHeader.h"
#include "CTreeListWnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

CTreeListHeader::CTreeListHeader(CTreeListWnd *owner)
    : QWidget(owner->viewport()), m_pOwner(owner)
{
    // Without this, moves would arrive only with a button held, and the split cursor would not
    // show over a divider.
    setMouseTracking(true);
}

int CTreeListHeader::InsertItem(int position, const HDITEMW &item)
{
    // A position out of range is clamped, so a large one appends; the index really used is
    // returned.
    position = std::clamp(position, 0, ItemCount());
    Item it;
    if (item.mask & HDI_TEXT)
        it.text = item.pszText ? QString::fromUtf16(item.pszText) : QString();
    if (item.mask & HDI_WIDTH)
        it.width = item.cxy;
    if (item.mask & HDI_FORMAT)
        it.format = item.fmt;
    if (item.mask & HDI_IMAGE)
        it.image = item.iImage;
    m_Items.insert(m_Items.begin() + position, it);
    update();
    return position;
}

bool CTreeListHeader::DeleteItem(int index)
{
    if (index < 0 || index >= ItemCount())
        return false;
    m_Items.erase(m_Items.begin() + index);
    update();
    return true;
}

bool CTreeListHeader::GetItem(int index, HDITEMW *item) const
{
    if (!item || index < 0 || index >= ItemCount())
        return false;
    const Item &it = m_Items[size_t(index)];
    if (item->mask & HDI_WIDTH)
        item->cxy = it.width;
    if (item->mask & HDI_FORMAT)
        item->fmt = it.format;
    if (item->mask & HDI_IMAGE)
        item->iImage = it.image;
    if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0) {
        // One place is kept for the closing zero: with cchTextMax 4, "Width" arrives as "Wid" and
        // 0.
        const qsizetype n = std::min<qsizetype>(it.text.size(), item->cchTextMax - 1);
        for (qsizetype k = 0; k < n; ++k)
            item->pszText[k] = it.text.at(k).unicode();
        item->pszText[n] = 0;
    }
    return true;
}

bool CTreeListHeader::SetItem(int index, const HDITEMW &item)
{
    if (index < 0 || index >= ItemCount())
        return false;
    Item &it = m_Items[size_t(index)];
    if (item.mask & HDI_TEXT)
        it.text = item.pszText ? QString::fromUtf16(item.pszText) : QString();
    if (item.mask & HDI_FORMAT)
        it.format = item.fmt;
    if (item.mask & HDI_IMAGE)
        it.image = item.iImage;
    update();
    // The width comes last, so the other fields are already stored when the control is told. The
    // reference must not be used after Notify, as a handler that inserts or deletes items would
    // leave it dangling.
    if (item.mask & HDI_WIDTH) {
        it.width = item.cxy;
        HDITEMW changed{};
        changed.mask = HDI_WIDTH;
        changed.cxy = item.cxy;
        Notify(HDN_ITEMCHANGEDW, index, &changed);
    }
    return true;
}

void CTreeListHeader::SetWidthQuiet(int index, int width)
{
    if (index < 0 || index >= ItemCount())
        return;
    m_Items[size_t(index)].width = width;
    update();
}

// The message is sent, not posted, so nm and the caller's item can live on the stack. The result
// is the control's answer; item is null for clicks.
LRESULT CTreeListHeader::Notify(UINT code, int index, HDITEMW *item)
{
    NMHEADERW nm{};
    nm.hdr.code = code;
    nm.hdr.idFrom = 1;
    nm.iItem = index;
    nm.pitem = item;
    return SendMessage(m_pOwner->GetSafeHwnd(), WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&nm));
}

// A divider reaches from 4 pixels left of a column's right edge to 3 pixels right of it: widths 50
// and 60 give 46..53 and 106..113. The first match wins, so a column of width 0 yields to the one
// before it.
int CTreeListHeader::DividerAt(int x) const
{
    int right = 0;
    for (int i = 0; i < ItemCount(); ++i) {
        right += m_Items[size_t(i)].width;
        if (x >= right - 4 && x <= right + 3)
            return i;
    }
    return -1;
}

int CTreeListHeader::ItemAt(int x) const
{
    int left = 0;
    for (int i = 0; i < ItemCount(); ++i) {
        const int w = m_Items[size_t(i)].width;
        // The right edge belongs to the next column: with widths 50 and 60, x = 50 is item 1. A
        // column of width 0 is never hit.
        if (x >= left && x < left + w)
            return i;
        left += w;
    }
    return -1;
}

void CTreeListHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    int left = 0;
    for (int i = 0; i < ItemCount(); ++i) {
        const Item &it = m_Items[size_t(i)];
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = QRect(left, 0, it.width, height());
        opt.section = i;
        opt.text = it.text;
        // The low two bits of the format choose the alignment: 1 is right, 2 is centred, anything
        // else left.
        const int a = it.format & 3;
        opt.textAlignment = Qt::AlignVCenter | (a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        // The image goes on top of the drawn section, centred in height: 16 pixels in a header of
        // 20 start at y = 2. An image of -1 means none.
        if (m_Images && it.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(m_Images, &cx, &cy);
            ImageList_Draw(m_Images, it.image, p, left + 2, (height() - cy) / 2, ILD_TRANSPARENT);
        }
        left += it.width;
    }
    if (left < width()) {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = QRect(left, 0, width() - left, height());
        style()->drawControl(QStyle::CE_HeaderEmptyArea, &opt, &p, this);
    }
}

void CTreeListHeader::mousePressEvent(QMouseEvent *event)
{
    const int x = int(event->position().x());
    // Dividers are tested first because their zones overlap the items; a press on one is never
    // also an item click.
    const int d = DividerAt(x);
    if (d >= 0 && event->button() == Qt::LeftButton) {
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = m_Items[size_t(d)].width;
        // Only the answer 0 starts the drag. Otherwise m_Tracking stays -1 and later moves just
        // set the cursor.
        if (Notify(HDN_BEGINTRACKW, d, &item) == 0) {
            m_Tracking = d;
            m_TrackStartX = x;
            m_TrackStartWidth = m_Items[size_t(d)].width;
        }
        return;
    }
    const int i = ItemAt(x);
    if (i >= 0 && event->button() == Qt::LeftButton)
        Notify(HDN_ITEMCLICKW, i, nullptr);
}

void CTreeListHeader::mouseMoveEvent(QMouseEvent *event)
{
    const int x = int(event->position().x());
    if (m_Tracking >= 0) {
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        // The width is worked out from the start of the drag, not from the last move, so errors do
        // not add up. A width of 80 pressed at x = 100 becomes 110 at x = 130; at x = 10 it would
        // be -10 and is held at 0.
        item.cxy = std::max(0, m_TrackStartWidth + x - m_TrackStartX);
        Notify(HDN_TRACKW, m_Tracking, &item);
        return;
    }
    setCursor(DividerAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void CTreeListHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_Tracking < 0)
        return;
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = std::max(0, m_TrackStartWidth + int(event->position().x()) - m_TrackStartX);
    // The drag is closed before the control hears of it, so mouse events caused by the handler
    // find no drag running.
    const int d = m_Tracking;
    m_Tracking = -1;
    Notify(HDN_ENDTRACKW, d, &item);
}

void CTreeListHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int x = int(event->position().x());
    const int d = DividerAt(x);
    // The first click of the pair has already gone through press and release, so the control may
    // have seen a begin and an end of tracking before this.
    if (d >= 0) {
        Notify(HDN_DIVIDERDBLCLICKW, d, nullptr);
        return;
    }
    const int i = ItemAt(x);
    if (i >= 0)
        Notify(HDN_ITEMDBLCLICKW, i, nullptr);
}

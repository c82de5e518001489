/*
 * Keeps image lists in one process-wide table keyed by handle, with a single mutex around each
 * access to it. Handles are counter values rather than addresses, so a stale one simply fails the
 * lookup and yields a failure value, zero or no effect. An entry depends on two things, the
 * creator's flag and the share count; destroying and releasing each give up one of them, and
 * whichever comes last erases the entry.
 */
#include "TreeListImageList.h"

#include <QPainter>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct tagImageList {
    int cx = 0;
    int cy = 0;
    std::vector<QPixmap> images;
    int shares = 0;          // controls that hold the list
    bool creatorAlive = true; // the creator has not destroyed it yet
};

std::mutex g_ListLock;
std::uintptr_t g_NextList = 16; // small values are marker values of the control

std::unordered_map<HIMAGELIST, tagImageList> &Lists()
{
    static std::unordered_map<HIMAGELIST, tagImageList> lists;
    return lists;
}

tagImageList *Find(HIMAGELIST h)
{
    auto it = Lists().find(h);
    return it == Lists().end() ? nullptr : &it->second;
}

// The caller must hold g_ListLock and must not touch `l` afterwards, because the erase ends its
// lifetime.
void DropWhenUnused(HIMAGELIST h, tagImageList &l)
{
    if (!l.creatorAlive && l.shares <= 0)
        Lists().erase(h);
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, unsigned, int, int)
{
    if (cx <= 0 || cy <= 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_ListLock);
    auto h = reinterpret_cast<HIMAGELIST>(g_NextList++);
    tagImageList &l = Lists()[h];
    l.cx = cx;
    l.cy = cy;
    return h;
}

bool ImageList_Destroy(HIMAGELIST list)
{
    std::lock_guard<std::mutex> lock(g_ListLock);
    tagImageList *l = Find(list);
    if (!l || !l->creatorAlive)
        return false;
    l->creatorAlive = false;
    DropWhenUnused(list, *l);
    return true;
}

int ImageList_Add(HIMAGELIST list, const QPixmap &image)
{
    std::lock_guard<std::mutex> lock(g_ListLock);
    tagImageList *l = Find(list);
    if (!l || image.isNull())
        return -1;
    QPixmap p = image;
    // The aspect ratio is not kept: a 32x16 image added to a 16x16 list is squeezed to half its
    // width.
    if (p.width() != l->cx || p.height() != l->cy)
        p = p.scaled(l->cx, l->cy);
    l->images.push_back(p);
    return int(l->images.size()) - 1;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    std::lock_guard<std::mutex> lock(g_ListLock);
    tagImageList *l = Find(list);
    return l ? int(l->images.size()) : 0;
}

bool ImageList_GetIconSize(HIMAGELIST list, int *cx, int *cy)
{
    std::lock_guard<std::mutex> lock(g_ListLock);
    tagImageList *l = Find(list);
    if (!l)
        return false;
    if (cx)
        *cx = l->cx;
    if (cy)
        *cy = l->cy;
    return true;
}

bool ImageList_Draw(HIMAGELIST list, int index, QPainter &painter, int x, int y, unsigned style)
{
    QPixmap p;
    {
        std::lock_guard<std::mutex> lock(g_ListLock);
        tagImageList *l = Find(list);
        if (!l || index < 0 || index >= int(l->images.size()))
            return false;
        // Copied under the lock so that painting can run without it, even if the list is erased
        // meanwhile.
        p = l->images[size_t(index)];
    }
    const double opacity = painter.opacity();
    // Blending multiplies the painter's own opacity, so 0.8 becomes 0.4, and the old value is put
    // back after drawing.
    if (style & ILD_BLEND50)
        painter.setOpacity(opacity * 0.5);
    painter.drawPixmap(x, y, p);
    painter.setOpacity(opacity);
    return true;
}

bool ImageList_IsValid(HIMAGELIST list)
{
    std::lock_guard<std::mutex> lock(g_ListLock);
    return Find(list) != nullptr;
}

void ImageList_AddRef(HIMAGELIST list)
{
    std::lock_guard<std::mutex> lock(g_ListLock);
    if (tagImageList *l = Find(list))
        ++l->shares;
}

void ImageList_Release(HIMAGELIST list)
{
    std::lock_guard<std::mutex> lock(g_ListLock);
    if (tagImageList *l = Find(list)) {
        --l->shares;
        DropWhenUnused(list, *l);
    }
}

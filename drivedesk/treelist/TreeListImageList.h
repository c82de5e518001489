// Image lists for the tree-list control: named by handles, reference counted.
//
// A list is alive while its creator has not destroyed it or a control still
// holds it. Destroying it twice, or through two controls, does nothing more;
// a destroyed handle is never reused.
#pragma once

#include <QPixmap>
#include <cstdint>

class QPainter;

using HIMAGELIST = struct HIMAGELIST__ *;

// The value 1 stands for "check boxes drawn with the style" in the
// state and cell check-box slots of the control.
inline HIMAGELIST const TL_THEMED_CHECKS = reinterpret_cast<HIMAGELIST>(std::uintptr_t(1));

constexpr unsigned ILD_NORMAL = 0x0000;
constexpr unsigned ILD_TRANSPARENT = 0x0001;
constexpr unsigned ILD_BLEND50 = 0x0004;

// A new list of images of cx x cy pixels.
HIMAGELIST ImageList_Create(int cx, int cy, unsigned flags = 0, int initial = 0, int grow = 0);
// Releases the creator's share; the list goes when no control holds it.
bool ImageList_Destroy(HIMAGELIST list);
// Appends an image (scaled to the list's size); its index, or -1.
int ImageList_Add(HIMAGELIST list, const QPixmap &image);
int ImageList_GetImageCount(HIMAGELIST list);
bool ImageList_GetIconSize(HIMAGELIST list, int *cx, int *cy);
// Draws image `index` with its top-left corner at x, y.
bool ImageList_Draw(HIMAGELIST list, int index, QPainter &painter, int x, int y, unsigned style);
// True while the list is alive.
bool ImageList_IsValid(HIMAGELIST list);

// A control's share of a list (taken when the list is handed to it).
void ImageList_AddRef(HIMAGELIST list);
void ImageList_Release(HIMAGELIST list);

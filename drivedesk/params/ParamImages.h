// Bitmap 324 of the parameter views: ten 16 x 16 images, drawn at run time.
// 0 closed group, 1 open group, 2 writable code, 3 code writable while
// stopped, 4 read-only code, 5 read-only code left out of block reads,
// 6 writable code left out of block reads, 7 not watched (not chosen), 8 watched
// (chosen), 9 a code that cannot be chosen for download.
#pragma once

#include "TreeListImageList.h"

#include <QPixmap>

QPixmap ParamImage(int index);
// A new image list of the ten images; the caller destroys it.
HIMAGELIST CreateParamImageList();

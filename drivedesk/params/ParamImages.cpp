/*
 * Paints the small pictures of the parameter views. ParamImage clears a square pixmap and lets the
 * helper for the index paint on it, and CreateParamImageList calls it for each index in turn. The
 * helpers share only the painter, and each sets its own pen and brush before drawing.
 */
#include "ParamImages.h"

#include "ParamTexts.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 16;

void DrawFolder(QPainter &p, bool open)
{
    p.setPen(QColor(150, 110, 20));
    p.setBrush(QColor(240, 200, 80));
    // Coordinates at half pixels put a one-pixel line on a single row or column; at whole ones
    // antialiasing would smear it over two.
    p.drawRect(QRectF(1.5, 4.5, 12, 9));
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
    if (open) {
        QPainterPath flap;
        // The top edge of the flap lies two pixels further right than its bottom edge, so it seems
        // to lean out of the folder.
        flap.moveTo(3.5, 7.5);
        flap.lineTo(15.5, 7.5);
        flap.lineTo(13.5, 13.5);
        flap.lineTo(1.5, 13.5);
        flap.closeSubpath();
        p.setBrush(QColor(255, 225, 130));
        p.drawPath(flap);
    }
}

// A code: a sheet with a coloured corner for its access, a dashed border
// when the code is left out of block reads.
void DrawCode(QPainter &p, QColor corner, bool unread)
{
    QPen border(QColor(90, 90, 110));
    if (unread)
        border.setStyle(Qt::DashLine);
    p.setPen(border);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 10, 13));
    // Without a pen the disc gets no outline; otherwise it would take the border's, dashed or not.
    p.setPen(Qt::NoPen);
    p.setBrush(corner);
    p.drawEllipse(QRectF(8, 8, 7, 7));
}

void DrawEye(QPainter &p, bool watched)
{
    p.setPen(QColor(60, 60, 90));
    p.setBrush(watched ? QColor(255, 255, 255) : QColor(235, 235, 235));
    QPainterPath lid;
    lid.moveTo(1, 8);
    lid.quadTo(8, 1, 15, 8);
    lid.quadTo(8, 15, 1, 8);
    p.drawPath(lid);
    if (watched) {
        p.setBrush(QColor(30, 110, 200));
        p.drawEllipse(QRectF(5, 5, 6, 6));
    } else {
        p.drawLine(3, 13, 13, 3);
    }
}

// A crossed-out grey box: nothing to choose.
void DrawBarred(QPainter &p)
{
    p.setPen(QColor(150, 150, 150));
    p.setBrush(QColor(225, 225, 225));
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    p.setPen(QPen(QColor(170, 60, 60), 1.5));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
}

} // namespace

QPixmap ParamImage(int index)
{
    QPixmap pm(kSize, kSize);
    // A new pixmap holds undefined pixels. Cleared first, an index without a picture gives a fully
    // transparent image.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case PARAM_IMAGE_GROUP_CLOSED: DrawFolder(p, false); break;
    case PARAM_IMAGE_GROUP_OPEN: DrawFolder(p, true); break;
    case 2: DrawCode(p, QColor(40, 160, 60), false); break;
    case 3: DrawCode(p, QColor(230, 150, 20), false); break;
    case 4: DrawCode(p, QColor(150, 150, 150), false); break;
    case 5: DrawCode(p, QColor(150, 150, 150), true); break;
    case 6: DrawCode(p, QColor(40, 160, 60), true); break;
    case PARAM_IMAGE_UNWATCHED: DrawEye(p, false); break;
    case PARAM_IMAGE_WATCHED: DrawEye(p, true); break;
    case 9: DrawBarred(p); break;
    default: break;
    }
    return pm;
}

HIMAGELIST CreateParamImageList()
{
    HIMAGELIST list = ImageList_Create(kSize, kSize);
    // Added in ascending order, so that a position in the list equals the index ParamImage takes.
    for (int i = 0; i < PARAM_IMAGE_COUNT; ++i)
        ImageList_Add(list, ParamImage(i));
    return list;
}

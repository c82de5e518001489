#include "ResourceImages.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

QStyle *Style()
{
    return QApplication::style();
}

// A rounded tile with a short label, for images no standard icon covers.
QPixmap Tile(int size, QColor fill, const QString &label, QColor ink = Qt::white)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(140));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.5, 1.5, size - 3, size - 3), 3, 3);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(label.size() > 1 ? size * 9 / 20 : size * 12 / 20);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, label);
    return pm;
}

QIcon StandardIcon(QStyle::StandardPixmap sp)
{
    return Style()->standardIcon(sp);
}

} // namespace

QIcon GetCommandIcon(int commandId)
{
    switch (commandId) {
    case 32841: return QIcon(Tile(20, QColor(46, 139, 87), "+"));        // add drives
    case 32840: return QIcon(Tile(20, QColor(178, 34, 34), "-"));        // delete drives
    case 32784: return QIcon(Tile(20, QColor(0, 128, 0), "On"));         // connect all
    case 32783: return QIcon(Tile(20, QColor(128, 128, 128), "Off"));    // disconnect all
    case 32813: return StandardIcon(QStyle::SP_FileIcon);                // new project
    case 32814: return StandardIcon(QStyle::SP_DialogOpenButton);        // open project
    case 32815: return StandardIcon(QStyle::SP_DialogCloseButton);       // close project
    case 32838: return StandardIcon(QStyle::SP_DialogSaveButton);        // save project as
    case 134: return QIcon(Tile(20, QColor(70, 110, 170), "Pj"));        // project pane
    case 149: return QIcon(Tile(20, QColor(70, 130, 180), "St"));        // status of all drives
    case 220: return QIcon(Tile(20, QColor(205, 92, 0), "!"));           // live alarms
    case 222: return QIcon(Tile(20, QColor(95, 95, 160), "W"));          // watched parameters
    case 225: return QIcon(Tile(20, QColor(0, 139, 139), "R"));          // run-time values pane
    case 150: return QIcon(Tile(20, QColor(100, 149, 237), "Hs"));       // state history
    case 223: return QIcon(Tile(20, QColor(160, 82, 45), "Hf"));         // fault history
    case 32816: return QIcon(Tile(20, QColor(112, 128, 144), "="));      // compare with defaults
    case 32812: return QIcon(Tile(20, QColor(72, 61, 139), "Fi"));       // find
    case 32785: return QIcon(Tile(20, QColor(30, 100, 200), "?"));       // help
    case 32839: return QIcon(Tile(20, QColor(139, 0, 0), "X"));          // exit
    default: return QIcon();
    }
}

QIcon GetProjectTreeImage(int index)
{
    static const struct {
        const char *label;
        QRgb colour;
    } images[PROJECT_TREE_IMAGE_COUNT] = {
        {"P", 0x2F4F8F}, // 0 project
        {"p", 0x5F6FA0}, // 1 parameters
        {"E", 0x4682B4}, // 2 parameter edit
        {"G", 0x6A8FBF}, // 3 a group
        {"W", 0x5F5FA0}, // 4 watched parameters
        {"D", 0x2E8B57}, // 5 drive
        {"U", 0x8B6914}, // 6 power units
        {"R", 0x008B8B}, // 7 run-time values
        {"S", 0x4682B4}, // 8 status of all drives
        {"!", 0xCD5C00}, // 9 alarms
        {"H", 0x6495ED}, // 10 state history
        {"F", 0xA0522D}, // 11 fault history
        {"", 0x808080},  // 12 not used
        {"C", 0x556B2F}, // 13 run control
        {"M", 0x708090}, // 14 modified parameters
    };
    if (index < 0 || index >= PROJECT_TREE_IMAGE_COUNT)
        return QIcon();
    return QIcon(Tile(16, QColor::fromRgb(images[index].colour), images[index].label));
}

QPixmap GetLinkPaneBitmap()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(3, 12, 7, 4);
    p.drawLine(7, 4, 9, 10);
    p.drawLine(9, 10, 13, 3);
    return pm;
}

QIcon GetAppIcon()
{
    return QIcon(Tile(32, QColor(30, 80, 150), "DD"));
}

QString GetIdleMessageText()
{
    return QStringLiteral("Ready");
}

// Images of the program: tool-bar buttons by command id, the project tree's
// image strip, the status bar's link-pane icon and the program icon. They are
// drawn at run time, so the program carries no image files of its own.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// Button image (20 x 20) of a main tool-bar command; a null icon for others.
QIcon GetCommandIcon(int commandId);
// Image n (0 to 14, 16 x 16) of the project tree; 0 is the project node.
inline constexpr int PROJECT_TREE_IMAGE_COUNT = 15;
QIcon GetProjectTreeImage(int index);
// The icon of the status bar's link pane (16 x 16).
QPixmap GetLinkPaneBitmap();
// The program's window icon.
QIcon GetAppIcon();

// Built-in texts the language file does not carry.
QString GetIdleMessageText();

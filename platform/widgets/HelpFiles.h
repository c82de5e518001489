// The help pages: HTML files under Help/ of the program folder, one folder
// per language code and one per topic (a model name, or "DriveDesk" for the
// program), a page per context id ("<id>.html") and "index.html" for the
// topic. Only a file inside Help/ with a known extension is ever opened, and
// with the desktop's own viewer.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// "<appPath>Help/<language>/<topic>/<contextId>.html", or the topic's
// "index.html" when that page is absent; empty when neither exists.
QString GetHelpPagePath(const QString &appPath, const QString &language, const QString &topic, int contextId);
// Opens the page GetHelpPagePath gives with the desktop's viewer; false
// when there is none or it may not be opened.
bool OpenHelpPage(const QString &appPath, const QString &language, const QString &topic, int contextId);
// The user manual: the file name (the program takes it from the language
// file) inside "<appPath>Help/<language>/"; empty when it is absent, not a
// plain file name or outside Help/.
QString GetUserManualPath(const QString &appPath, const QString &language, const QString &name);
// Where the user manual is looked for, whether it is there or not (to name
// it in a message).
QString UserManualLocation(const QString &appPath, const QString &language, const QString &name);
// True for an existing file inside <appPath>Help/ (links resolved) whose
// extension is html, htm, pdf or txt.
bool IsOpenableHelpFile(const QString &appPath, const QString &path);
// Opens the file with the desktop's viewer; false when it may not be opened
// or the viewer refused.
bool OpenHelpFile(const QString &appPath, const QString &path);
// OpenHelpFile, and where it fails a message box owned by parent with
// noViewerText, its "%s" the file's path: the user can open it by hand.
bool ShowHelpFile(QWidget *parent, const QString &appPath, const QString &path, const QString &noViewerText);
// The page GetHelpPagePath gives, shown by ShowHelpFile; false without a
// page (nothing is said then) or when it could not be opened.
bool ShowHelpPage(QWidget *parent, const QString &appPath, const QString &language, const QString &topic,
                  int contextId, const QString &noViewerText);

// Tests replace the viewer; an empty function restores the desktop's.
using HelpViewer = std::function<bool(const QString &path)>;
void SetHelpViewer(HelpViewer viewer);

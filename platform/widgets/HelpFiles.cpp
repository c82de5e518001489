/*
 * Finds help pages and manuals under the program's Help folder and passes them to a viewer.
 * Language, topic and file names are checked before they become part of a path, and OpenHelpFile
 * tests the finished path again before anything is opened. The ShowHelp functions add a message
 * box for the user when opening fails. The viewer is one shared function object; while it is empty
 * the desktop's viewer is used.
 */
#include "HelpFiles.h"

#include "MessageBox.h"
#include "TextFormat.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Returned by reference so that SetHelpViewer can assign to it; being a local static, it exists
// from the first call on.
HelpViewer &Viewer()
{
    static HelpViewer viewer;
    return viewer;
}

// Each name must stay a single path component: "manual.pdf" passes, while "../manual.pdf" or ".."
// would lead out of its folder.
bool SafeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

QString HelpRoot(const QString &appPath)
{
    return QDir(appPath).filePath(QStringLiteral("Help"));
}

} // namespace

QString GetHelpPagePath(const QString &appPath, const QString &language, const QString &topic, int contextId)
{
    if (!SafeName(language) || !SafeName(topic))
        return QString();
    // For context id 42 this tries 42.html, then index.html in the same topic folder.
    const QDir folder(HelpRoot(appPath) + QLatin1Char('/') + language + QLatin1Char('/') + topic);
    const QString page = folder.filePath(QString::number(contextId) + QStringLiteral(".html"));
    if (QFileInfo(page).isFile())
        return page;
    const QString index = folder.filePath(QStringLiteral("index.html"));
    return QFileInfo(index).isFile() ? index : QString();
}

bool OpenHelpPage(const QString &appPath, const QString &language, const QString &topic, int contextId)
{
    const QString page = GetHelpPagePath(appPath, language, topic, contextId);
    return !page.isEmpty() && OpenHelpFile(appPath, page);
}

QString GetUserManualPath(const QString &appPath, const QString &language, const QString &name)
{
    if (!SafeName(language) || !SafeName(name))
        return QString();
    const QString path = UserManualLocation(appPath, language, name);
    return IsOpenableHelpFile(appPath, path) ? path : QString();
}

QString UserManualLocation(const QString &appPath, const QString &language, const QString &name)
{
    return HelpRoot(appPath) + QLatin1Char('/') + language + QLatin1Char('/') + name;
}

bool IsOpenableHelpFile(const QString &appPath, const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    static const QStringList known = {"html", "htm", "pdf", "txt"};
    // Only the part after the last dot counts, in any case: "Guide.PDF" passes, "guide.pdf.exe"
    // does not.
    if (!known.contains(file.suffix().toLower()))
        return false;
    // Canonical paths have links and ".." resolved, so a link inside Help that points elsewhere is
    // refused.
    const QString root = QFileInfo(HelpRoot(appPath)).canonicalFilePath();
    const QString real = file.canonicalFilePath();
    // The root is empty when Help does not exist, and the prefix would then be a bare "/". The
    // added slash keeps a sibling such as "HelpOld" from matching "Help".
    return !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

bool OpenHelpFile(const QString &appPath, const QString &path)
{
    if (!IsOpenableHelpFile(appPath, path))
        return false;
    // The resolved path is opened, the same form the folder test compared.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (Viewer())
        return Viewer()(real);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(real));
}

bool ShowHelpFile(QWidget *parent, const QString &appPath, const QString &path, const QString &noViewerText)
{
    if (OpenHelpFile(appPath, path))
        return true;
    AfxMessageBox(FormatText(noViewerText, QDir::toNativeSeparators(path)), MB_OK, parent);
    return false;
}

bool ShowHelpPage(QWidget *parent, const QString &appPath, const QString &language, const QString &topic,
                  int contextId, const QString &noViewerText)
{
    const QString page = GetHelpPagePath(appPath, language, topic, contextId);
    // An empty page ends here, before ShowHelpFile could show a message without a path.
    return !page.isEmpty() && ShowHelpFile(parent, appPath, page, noViewerText);
}

void SetHelpViewer(HelpViewer viewer)
{
    Viewer() = std::move(viewer);
}

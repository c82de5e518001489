/*
 * Asks for a colour, a folder or a file, either through Qt's dialogs or through one process-wide
 * hook. Every request first takes a copy of the hook; if one is set it decides the outcome and no
 * dialog is created. The open and save requests share RunFileDialog, which first reduces the
 * wanted folder to one that exists. Results go out through a pointer, and the return value tells
 * whether there is one.
 */
#include "CommonDialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

namespace {

std::mutex g_HookLock;
CommonDialogHook g_Hook;

// Hands out a copy, so the hook runs with the mutex released and may itself call
// SetCommonDialogHook without a deadlock.
CommonDialogHook Hook()
{
    std::lock_guard<std::mutex> lock(g_HookLock);
    return g_Hook;
}

// The extension of a name filter's first pattern: "CSV files (*.csv)" gives "csv".
QString FilterSuffix(const QString &filter)
{
    // Only the first match counts: "Images (*.png *.jpg)" gives "png". "All files (*)" and "(*.*)"
    // have no word after the dot and give an empty string.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

void SetCommonDialogHook(CommonDialogHook hook)
{
    std::lock_guard<std::mutex> lock(g_HookLock);
    g_Hook = std::move(hook);
}

bool ChooseColorDialog(QWidget *parent, uint32_t initial, uint32_t *pChosen)
{
    if (const CommonDialogHook hook = Hook()) {
        // The hook works on a local value, so *pChosen stays unchanged when it declines.
        uint32_t color = initial;
        if (!hook(enCommonDialog::Color, &color, nullptr))
            return false;
        *pChosen = color;
        return true;
    }
    // Red is the lowest byte: 0x00FF8000 is red 0, green 128, blue 255. The return value is packed
    // in the same order.
    const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(start, parent);
    // Qt reports a cancelled colour dialog as an invalid colour.
    if (!c.isValid())
        return false;
    *pChosen = uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
    return true;
}

bool BrowseForFolderDialog(QWidget *parent, QString *pFolder)
{
    if (const CommonDialogHook hook = Hook())
        return hook(enCommonDialog::Folder, nullptr, pFolder);
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return false;
    *pFolder = folder;
    return true;
}

QString NearestExistingFolder(const QString &folder)
{
    // An empty folder stands for the current one. The path is made absolute and its ".." parts are
    // folded, so each step of the loop below really climbs one level.
    QString path = QDir::cleanPath(QFileInfo(folder.isEmpty() ? QDir::currentPath() : folder).absoluteFilePath());
    // With only /data present, /data/a/b is tried, then /data/a, then /data. A path naming a file
    // also fails isDir, so its folder is returned.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        // A root is its own parent; without this test a root that is not there, such as an absent
        // drive, would loop forever.
        if (parent == path)
            return QDir::currentPath();
        path = parent;
    }
    return path;
}

namespace {

// A file dialog started in a folder only: a start path naming a folder that
// does not exist would otherwise be offered as the file name.
bool RunFileDialog(QWidget *parent, const QString &folder, const QString &filter, const QString &defaultSuffix,
                   bool save, QString *pPath)
{
    const QString start = NearestExistingFolder(folder);
    if (const CommonDialogHook hook = Hook()) {
        QString path = start;
        if (!hook(save ? enCommonDialog::SaveFile : enCommonDialog::OpenFile, nullptr, &path))
            return false;
        *pPath = path;
        return true;
    }
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setDirectory(start);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet, while opening must not.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        dialog.setDefaultSuffix(defaultSuffix);
        // The filter the user picks gives a name typed without an extension
        // its extension, so the name says what the file holds.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, defaultSuffix](const QString &chosen) {
                             // A picked filter without an extension goes back to the caller's
                             // defaultSuffix, not to the suffix of the filter picked before. The
                             // lambda's reference to dialog is good because the connection ends
                             // with the dialog.
                             const QString suffix = FilterSuffix(chosen);
                             dialog.setDefaultSuffix(suffix.isEmpty() ? defaultSuffix : suffix);
                         });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *pPath = dialog.selectedFiles().first();
    return true;
}

} // namespace

bool GetOpenFileNameDialog(QWidget *parent, const QString &folder, const QString &filter, QString *pPath)
{
    return RunFileDialog(parent, folder, filter, QString(), false, pPath);
}

bool GetSaveFileNameDialog(QWidget *parent, const QString &folder, const QString &filter,
                           const QString &defaultSuffix, QString *pPath)
{
    return RunFileDialog(parent, folder, filter, defaultSuffix, true, pPath);
}

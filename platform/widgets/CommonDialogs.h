// The desktop's colour, folder and file dialogs, as the program uses them.
// Tests install a hook that answers instead of showing a dialog.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

enum class enCommonDialog { Color, Folder, OpenFile, SaveFile };

// A colour as 0x00BBGGRR; true when the user chose one.
bool ChooseColorDialog(QWidget *parent, uint32_t initial, uint32_t *pChosen);
// A folder; true when the user chose one.
bool BrowseForFolderDialog(QWidget *parent, QString *pFolder);
// The folder a file dialog starts in: folder itself, or its nearest parent
// that exists, so that no part of it is ever offered as a file name.
QString NearestExistingFolder(const QString &folder);
// A file to open in folder, with a Qt name filter ("Text (*.txt);;...").
bool GetOpenFileNameDialog(QWidget *parent, const QString &folder, const QString &filter, QString *pPath);
// A file to save; a name without an extension gets the extension of the
// filter the user picked, defaultSuffix until one is picked. The dialog asks
// before a file is overwritten.
bool GetSaveFileNameDialog(QWidget *parent, const QString &folder, const QString &filter,
                           const QString &defaultSuffix, QString *pPath);

// When set, no dialog is shown: the hook gets the kind, the colour or path
// to fill in, and returns whether the user chose. Empty shows dialogs again.
// For the file dialogs the path holds the folder the dialog would start in.
using CommonDialogHook = std::function<bool(enCommonDialog kind, uint32_t *pColor, QString *pPath)>;
void SetCommonDialogHook(CommonDialogHook hook);

// Numeric control ids and window texts on Qt widgets. A dialog's controls
// keep the ids of the original dialog layouts, so that language keys
// "IDD<dialog>_<control>" and id-based lookups still find them; in Qt they
// may sit inside group boxes or layouts, so lookups search all descendants.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

// Dialog button ids and results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

void SetDlgCtrlID(QWidget *control, int id);

// A control made in its dialog at its place, with its id (0: none): the
// arguments are those of the control's constructor before the parent
// (PlaceDlgControl<QLabel>(dialog, 1188, rect, text)).
template <typename T, typename... Args>
T *PlaceDlgControl(QWidget *parent, int id, const QRect &rect, Args &&...args)
{
    auto *control = new T(std::forward<Args>(args)..., parent);
    if (id)
        SetDlgCtrlID(control, id);
    control->setGeometry(rect);
    return control;
}
// The control's id, 0 when it has none.
int GetDlgCtrlID(const QWidget *control);

// The width a label, button or combo box needs to show its whole text (the
// longest entry of a combo box) in its own font; 0 for other controls and
// for a label that wraps or shows rich text.
int TextFitWidth(const QWidget *control);
// Widens the control, left edge kept, when its text does not fit: a layout's
// size is a least size, never a cut.
void GrowToText(QWidget *control);

// The first descendant of dialog (depth first, in child order) with the id,
// or null. Other top-level windows owned by the dialog are not searched.
QWidget *GetDlgItem(QWidget *dialog, int id);

// Calls f for every descendant with a nonzero id, depth first in child
// order, without entering other top-level windows.
void ForEachDlgControl(QWidget *dialog, const std::function<void(QWidget *)> &f);

// The text a window shows: the caption of a top-level window, the text of a
// button, label, group box title, line or text edit, or an editable combo
// box's edit text. Labels show the text as plain text.
void SetWindowText(QWidget *window, const QString &text);
QString GetWindowText(const QWidget *window);


// Sets the caption from "IDD<id>_Title" and the text of every control of the
// dialog that has an id from "IDD<id>_<control id>", read from section
// "String" of languageFile (the program passes g_LanguageFilePath), where the
// file has a nonempty text; other texts stay as built. Texts are used as
// they stand (backslash-n stays). Controls inside group boxes and layouts
// count.
void ApplyDialogTexts(QWidget *dialog, int dialogId, const QString &languageFile);

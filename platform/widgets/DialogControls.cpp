/*
 * Gives Qt widgets numeric ids, held as a dynamic property, and uses them to find, caption and
 * size a dialog's controls. Lookup and enumeration walk the child tree recursively and skip nested
 * top-level windows. ApplyDialogTexts builds on that walk: each id becomes a key in the language
 * file, and a text found there goes through SetWindowText. GrowToText is a separate step, to be
 * called once a control has its final text and geometry.
 */
#include "DialogControls.h"
#include "PrivateProfile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>

#include <algorithm>

namespace {
constexpr const char *kCtrlIdProperty = "ddDlgCtrlId";
}

void SetDlgCtrlID(QWidget *control, int id)
{
    if (control)
        control->setProperty(kCtrlIdProperty, id);
}

int GetDlgCtrlID(const QWidget *control)
{
    if (!control)
        return 0;
    // A widget never given an id has no such property; the invalid value is reported as 0, like a
    // null control.
    const QVariant v = control->property(kCtrlIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

QWidget *GetDlgItem(QWidget *dialog, int id)
{
    // Controls without an id report 0, so searching for 0 would return the first of those.
    if (!dialog || id == 0)
        return nullptr;
    const QObjectList children = dialog->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        // The child is tested before its own descendants, so with duplicate ids the earliest in
        // this order wins.
        if (GetDlgCtrlID(w) == id)
            return w;
        if (QWidget *found = GetDlgItem(w, id))
            return found;
    }
    return nullptr;
}

void ForEachDlgControl(QWidget *dialog, const std::function<void(QWidget *)> &f)
{
    if (!dialog)
        return;
    // This is a copy of the list, so siblings that f adds do not disturb the loop and are not
    // visited. f must not delete the control it is given, as the walk enters it afterwards.
    const QObjectList children = dialog->children();
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow())
            continue;
        if (GetDlgCtrlID(w) != 0)
            f(w);
        ForEachDlgControl(w, f);
    }
}

void SetWindowText(QWidget *window, const QString &text)
{
    if (!window)
        return;
    // Tested first, so any widget shown as a window of its own gets a caption, whatever its class.
    // GetWindowText uses the same order.
    if (window->isWindow()) {
        window->setWindowTitle(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(window)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(window)) {
        // Plain format makes a text such as "<b>" appear literally, and lets TextFitWidth measure
        // the label, which it refuses for rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(window)) {
        group->setTitle(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(window)) {
        edit->setText(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(window)) {
        plain->setPlainText(text);
    } else if (auto *rich = qobject_cast<QTextEdit *>(window)) {
        rich->setPlainText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(window)) {
        // A fixed list ignores the call, though GetWindowText still returns its current entry.
        if (combo->isEditable())
            combo->setEditText(text);
    } else {
        window->setWindowTitle(text);
    }
}

QString GetWindowText(const QWidget *window)
{
    if (!window)
        return QString();
    if (window->isWindow())
        return window->windowTitle();
    if (auto *button = qobject_cast<const QAbstractButton *>(window))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(window))
        return label->text();
    if (auto *group = qobject_cast<const QGroupBox *>(window))
        return group->title();
    if (auto *edit = qobject_cast<const QLineEdit *>(window))
        return edit->text();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(window))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<const QTextEdit *>(window))
        return rich->toPlainText();
    if (auto *combo = qobject_cast<const QComboBox *>(window))
        return combo->currentText();
    return window->windowTitle();
}

void ApplyDialogTexts(QWidget *dialog, int dialogId, const QString &languageFile)
{
    if (!dialog)
        return;
    const QLatin1String section("String");
    // Dialog 102 looks up "IDD102_Title", and its control 1188 looks up "IDD102_1188".
    const QString title =
        GetPrivateProfileString(section, QStringLiteral("IDD%1_Title").arg(dialogId), QString(), languageFile);
    // The fallback is empty, so an absent key and an empty value both keep the text the dialog was
    // built with.
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    ForEachDlgControl(dialog, [&](QWidget *control) {
        const QString key = QStringLiteral("IDD%1_%2").arg(dialogId).arg(GetDlgCtrlID(control));
        const QString text = GetPrivateProfileString(section, key, QString(), languageFile);
        if (!text.isEmpty())
            SetWindowText(control, text);
    });
}

namespace {

// Lines are measured one by one because the width needed is that of the longest line, not of the
// whole string.
int WidestLine(const QWidget *control, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, control->fontMetrics().horizontalAdvance(line));
    return widest;
}

} // namespace

int TextFitWidth(const QWidget *control)
{
    if (auto *label = qobject_cast<const QLabel *>(control)) {
        if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return 0;
        // Frame and margin count on both sides: a text 80 wide with frame 1, margin 3 and indent 0
        // needs 80 + 8 + 0 + 2 = 90. Qt's default indent of -1 makes that 89.
        return WidestLine(label, label->text()) + 2 * (label->frameWidth() + label->margin()) + label->indent() + 2;
    }
    if (auto *button = qobject_cast<const QPushButton *>(control)) {
        QString text = button->text();
        // An ampersand marks the shortcut letter and is not drawn, so "&Save" is measured as
        // "Save".
        text.remove(QLatin1Char('&'));
        if (text.isEmpty())
            return 0;
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        // A text 50 wide with margin 3 and a 16 pixel icon needs 50 + 6 + 20 + 4 = 80.
        return WidestLine(button, text) + 2 * margin + icon + 4;
    }
    if (auto *combo = qobject_cast<const QComboBox *>(control)) {
        int widest = 0;
        // All entries are measured, not just the current one, so the width still fits after
        // another choice.
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, WidestLine(combo, combo->itemText(i)));
        if (widest == 0)
            return 0;
        return widest + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo) + 14;
    }
    return 0;
}

void GrowToText(QWidget *control)
{
    if (!control)
        return;
    const int needed = TextFitWidth(control);
    // A result of 0, meaning not measurable, never exceeds the width, so such controls keep their
    // size.
    if (needed > control->width())
        control->resize(needed, control->height());
}

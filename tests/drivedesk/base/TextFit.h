// Whether the texts of a window's labels, buttons and combo boxes fit their
// controls in the window's own fonts: what the user would see cut off.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "DialogControls.h"

namespace textfit {

inline int TextWidth(const QWidget *w, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// The width a control needs to show its whole text; 0 when it has none to show.
inline int NeededWidth(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            !label->pixmap().isNull())
            return 0;
        const int frame = label->frameWidth() * 2 + label->margin() * 2 + label->indent();
        return TextWidth(label, label->text()) + frame;
    }
    if (auto *box = qobject_cast<const QCheckBox *>(w))
        return box->text().isEmpty() ? 0 : box->sizeHint().width();
    if (auto *radio = qobject_cast<const QRadioButton *>(w))
        return radio->text().isEmpty() ? 0 : radio->sizeHint().width();
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        if (text.isEmpty())
            return 0;
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return TextWidth(button, text) + margin + icon + 2;
    }
    if (auto *combo = qobject_cast<const QComboBox *>(w)) {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, TextWidth(combo, combo->itemText(i)));
        if (widest == 0)
            return 0;
        const int arrow = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
        return widest + arrow + 8;
    }
    return 0;
}

// "class id 'text': needs N, has M" for every shown control of root whose text is cut.
inline QStringList CutTexts(const QWidget *root)
{
    QStringList cut;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0)
            continue;
        const int needed = NeededWidth(w);
        if (needed > w->width()) {
            QString text;
            if (auto *label = qobject_cast<const QLabel *>(w))
                text = label->text();
            else if (auto *button = qobject_cast<const QAbstractButton *>(w))
                text = button->text();
            else if (auto *combo = qobject_cast<const QComboBox *>(w))
                text = combo->currentText();
            cut << QStringLiteral("%1 %2 '%3': needs %4, has %5")
                       .arg(QString::fromLatin1(w->metaObject()->className()), QString::number(GetDlgCtrlID(w)), text)
                       .arg(needed)
                       .arg(w->width());
        }
    }
    return cut;
}

} // namespace textfit

// Helpers for driving the project and drive dialogs offscreen: controls by
// id, clicks, list choices.
#pragma once

#include "BaseTestSupport.h"
#include "DialogControls.h"
#include "LanguageText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

inline QLineEdit *EditAt(QWidget *dialog, int id)
{
    return qobject_cast<QLineEdit *>(GetDlgItem(dialog, id));
}

inline QComboBox *ListAt(QWidget *dialog, int id)
{
    return qobject_cast<QComboBox *>(GetDlgItem(dialog, id));
}

inline QAbstractButton *ButtonAt(QWidget *dialog, int id)
{
    return qobject_cast<QAbstractButton *>(GetDlgItem(dialog, id));
}

inline void ClickAt(QWidget *dialog, int id)
{
    QAbstractButton *button = ButtonAt(dialog, id);
    ASSERT_NE(button, nullptr) << "control " << id;
    button->click();
}

// Chooses the item with the text as the user would (the list's activated
// signal fires).
inline void ChooseText(QWidget *dialog, int id, const QString &text)
{
    QComboBox *list = ListAt(dialog, id);
    ASSERT_NE(list, nullptr) << "control " << id;
    const int i = list->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    list->setCurrentIndex(i);
    emit list->activated(i);
}

inline QString ListText(QWidget *dialog, int id)
{
    QComboBox *list = ListAt(dialog, id);
    return list ? list->currentText() : QString();
}

/*
 * Fills a dialog with labelled, masked password rows and a button line, and hands back the edits
 * and buttons for the caller to connect and read. The widgets are children of the dialog, so the
 * returned pointers are valid only as long as it lives. The dialog must not have a layout yet.
 */
#include "PasswordForm.h"

#include "DialogControls.h"
#include "LoginPassword.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

tagPasswordForm BuildPasswordForm(QDialog *dlg, std::initializer_list<tagPasswordRow> rows, const QString &okText)
{
    tagPasswordForm form;
    auto *grid = new QGridLayout(dlg);
    int row = 0;
    for (const tagPasswordRow &r : rows) {
        auto *label = new QLabel(r.strLabel, dlg);
        SetDlgCtrlID(label, r.nLabelID);
        auto *edit = new QLineEdit(dlg);
        SetDlgCtrlID(edit, r.nEditID);
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(LOGIN_PASSWORD_MAX_CHARS);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        form.edits.push_back(edit);
        ++row;
    }
    form.pOK = new QPushButton(okText, dlg);
    SetDlgCtrlID(form.pOK, IDOK);
    form.pOK->setDefault(true);
    form.pCancel = new QPushButton(QStringLiteral("Cancel"), dlg);
    SetDlgCtrlID(form.pCancel, IDCANCEL);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(form.pOK);
    buttons->addWidget(form.pCancel);
    // row now equals the number of rows, so after two rows the buttons go into grid row 2, across
    // both columns.
    grid->addLayout(buttons, row, 0, 1, 2);
    return form;
}

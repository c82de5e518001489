// The layout the password dialogs share: rows of a label and a masked edit
// over a right-aligned OK and Cancel.
#pragma once

#include <QString>

#include <initializer_list>
#include <vector>

class QDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;

struct tagPasswordRow {
    int nLabelID;
    QString strLabel;
    int nEditID;
};

struct tagPasswordForm {
    std::vector<QLineEdit *> edits; // in row order
    QPushButton *pOK = nullptr;     // the default button, IDOK
    QPushButton *pCancel = nullptr; // IDCANCEL
};

// Builds the rows and the buttons into dlg; every edit takes at most
// LOGIN_PASSWORD_MAX_CHARS characters. Connects nothing.
tagPasswordForm BuildPasswordForm(QDialog *dlg, std::initializer_list<tagPasswordRow> rows, const QString &okText);

// Dialog 438: the login. Ends with IDOK only after the right password, and
// then g_bLoggedIn is 1; otherwise with IDCANCEL. No limit on attempts.
#pragma once

#include <QDialog>

class QLineEdit;

class CDlgLoading : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 438 };

    explicit CDlgLoading(QWidget *parent = nullptr);

    int DoModal() { return exec(); }
    void reject() override;

    QString m_strPassword;

private:
    void OnInitDialog();
    void OnOK();

    QLineEdit *m_pEdit = nullptr;
};

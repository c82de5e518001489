// Dialog 437: changes the login password. Ends with IDOK after the new
// password was written; an empty new password removes it.
#pragma once

#include <QDialog>

class QLineEdit;

class CDlgLoadPass : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 437 };

    explicit CDlgLoadPass(QWidget *parent = nullptr);

    int DoModal() { return exec(); }
    void reject() override;

    QString m_strNewPassword;
    QString m_strOldPassword;
    QString m_strConfirmPassword;

private:
    void OnInitDialog();
    void OnOK();

    QLineEdit *m_pOld = nullptr;
    QLineEdit *m_pNew = nullptr;
    QLineEdit *m_pConfirm = nullptr;
};

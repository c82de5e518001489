// Dialog 413: a prompt for a digit-only password. It compares nothing; the
// caller reads GetPassword after IDOK.
#pragma once

#include <QDialog>

class QLineEdit;

class CDlgPass : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 413 };

    explicit CDlgPass(QWidget *parent = nullptr);

    int DoModal() { return exec(); }
    QString GetPassword() const { return m_strPassword; }

    // Closing the window or Escape ends with IDCANCEL.
    void reject() override;

private:
    void OnInitDialog();
    void OnOK();

    QString m_strPassword;
    QLineEdit *m_pEdit = nullptr;
};

// The drive password dialog (template 418), opened on the drive's password
// code.
// An interim dialog: the parameter views open it for their drive; the
// dialog itself comes with the parameter dialogs (until then it ends with
// Cancel at once).
#pragma once

#include <QDialog>

class CMachine;

class CDlgSetPassWord : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 418;

    explicit CDlgSetPassWord(QWidget *parent = nullptr);

    int DoModal();

    CMachine *m_pMachine = nullptr;
};

// The modal compare-with-defaults dialog (template 331).
// An interim dialog: the frame constructs and runs it; its comparison comes
// with the parameter views.
#pragma once

#include <QDialog>

class CDlgCompareCode : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 331;

    explicit CDlgCompareCode(QWidget *parent = nullptr);

    int DoModal();
};

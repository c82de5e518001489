#include "CDlgCompareCode.h"

#include "DialogControls.h"

CDlgCompareCode::CDlgCompareCode(QWidget *parent) : QDialog(parent)
{
}

int CDlgCompareCode::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

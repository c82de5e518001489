#include "CDlgSetPassWord.h"

#include "DialogControls.h"

CDlgSetPassWord::CDlgSetPassWord(QWidget *parent) : QDialog(parent) {}

int CDlgSetPassWord::DoModal()
{
    return IDCANCEL;
}

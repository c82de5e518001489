#include "CDlgHex.h"

#include "DialogControls.h"

CDlgHex::CDlgHex(QWidget *parent) : QDialog(parent) {}

int CDlgHex::DoModal()
{
    m_nNewValue = m_nOrigValue;
    return IDCANCEL;
}

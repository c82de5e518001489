#include "CFormviewParaEdit.h"

CFormviewParaEdit *g_pFormviewParaEdit = nullptr;

CFormviewParaEdit::CFormviewParaEdit(QWidget *parent) : QWidget(parent)
{
    g_pFormviewParaEdit = this;
}

CFormviewParaEdit::~CFormviewParaEdit()
{
    if (g_pFormviewParaEdit == this)
        g_pFormviewParaEdit = nullptr;
}

void CFormviewParaEdit::RefreshValues(int /*nCodeCount*/)
{
}

void CFormviewParaEdit::OnHelp()
{
}

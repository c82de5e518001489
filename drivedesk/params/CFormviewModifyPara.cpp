#include "CFormviewModifyPara.h"

CFormviewModifyPara *g_pFormviewModifyPara = nullptr;

CFormviewModifyPara::CFormviewModifyPara(QWidget *parent) : QWidget(parent)
{
    g_pFormviewModifyPara = this;
}

CFormviewModifyPara::~CFormviewModifyPara()
{
    if (g_pFormviewModifyPara == this)
        g_pFormviewModifyPara = nullptr;
}

void CFormviewModifyPara::RebuildForDrive(CMachine* /*pMachine*/)
{
}

void CFormviewModifyPara::OnHelp()
{
}

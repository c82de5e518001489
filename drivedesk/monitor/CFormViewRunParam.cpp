#include "CFormViewRunParam.h"

CFormViewRunParam *g_pFormViewRunParam = nullptr;

CFormViewRunParam::CFormViewRunParam(QWidget *parent) : QWidget(parent)
{
    g_pFormViewRunParam = this;
}

CFormViewRunParam::~CFormViewRunParam()
{
    if (g_pFormViewRunParam == this)
        g_pFormViewRunParam = nullptr;
}

void CFormViewRunParam::RebuildForDrive(CMachine* /*pMachine*/)
{
}

void CFormViewRunParam::RefreshValues(int /*nCountRegister*/)
{
}

void CFormViewRunParam::ShowLinkState(CFormViewRunParam* /*pView*/, int /*nState*/)
{
}

void CFormViewRunParam::OnHelp()
{
}

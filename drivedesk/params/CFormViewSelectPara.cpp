#include "CFormViewSelectPara.h"

CFormViewSelectPara *g_pFormViewSelectPara = nullptr;

CFormViewSelectPara::CFormViewSelectPara(QWidget *parent) : QWidget(parent)
{
    g_pFormViewSelectPara = this;
}

CFormViewSelectPara::~CFormViewSelectPara()
{
    if (g_pFormViewSelectPara == this)
        g_pFormViewSelectPara = nullptr;
}

void CFormViewSelectPara::RefreshValues(int /*nCodeCount*/)
{
}

void CFormViewSelectPara::RebuildForDrive(CMachine* /*pMachine*/)
{
}

void CFormViewSelectPara::UpdateRows(CFormViewSelectPara* /*pView*/)
{
}

void CFormViewSelectPara::OnHelp()
{
}

void CFormViewSelectPara::AddWatchedCode(int /*nGroup*/, int /*nIndex*/)
{
}

void CFormViewSelectPara::RemoveWatchedCode(int /*nGroup*/, int /*nIndex*/)
{
}

void CFormViewSelectPara::MarkEditedCode(int /*nGroup*/, int /*nIndex*/)
{
}

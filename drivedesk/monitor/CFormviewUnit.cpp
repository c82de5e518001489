#include "CFormviewUnit.h"

CFormviewUnit *g_pFormviewUnit = nullptr;

CFormviewUnit::CFormviewUnit(QWidget *parent) : QWidget(parent)
{
    g_pFormviewUnit = this;
}

CFormviewUnit::~CFormviewUnit()
{
    if (g_pFormviewUnit == this)
        g_pFormviewUnit = nullptr;
}

void CFormviewUnit::RebuildForDrive(CMachine* /*pMachine*/)
{
}

void CFormviewUnit::RefreshValues(CFormviewUnit* /*pView*/)
{
}

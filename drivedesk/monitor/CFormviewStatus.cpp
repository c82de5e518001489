#include "CFormviewStatus.h"

CFormviewStatus *g_pFormviewStatus = nullptr;

CFormviewStatus::CFormviewStatus(QWidget *parent) : QWidget(parent)
{
    g_pFormviewStatus = this;
}

CFormviewStatus::~CFormviewStatus()
{
    if (g_pFormviewStatus == this)
        g_pFormviewStatus = nullptr;
}

void CFormviewStatus::AddMachine(CMachine* /*pMachine*/)
{
}

void CFormviewStatus::Rebuild(void* /*pMachineList*/)
{
}

void CFormviewStatus::UpdateRunState(CMachine* /*pMachine*/)
{
}

void CFormviewStatus::UpdateFaults(CMachine* /*pMachine*/)
{
}

void CFormviewStatus::UpdateMachineRow(CFormviewStatus* /*pView*/, CMachine* /*pMachine*/, int /*nState*/)
{
}

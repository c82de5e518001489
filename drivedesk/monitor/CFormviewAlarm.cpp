#include "CFormviewAlarm.h"

CFormviewAlarm *g_pFormviewAlarm = nullptr;

CFormviewAlarm::CFormviewAlarm(QWidget *parent) : QWidget(parent)
{
    g_pFormviewAlarm = this;
}

CFormviewAlarm::~CFormviewAlarm()
{
    if (g_pFormviewAlarm == this)
        g_pFormviewAlarm = nullptr;
}

void CFormviewAlarm::RebuildForDrive(CMachine* /*pMachine*/)
{
}

void CFormviewAlarm::RefreshFaultValues()
{
}

void CFormviewAlarm::ShowLinkState(int /*nState*/)
{
}

void CFormviewAlarm::OnHelp()
{
}

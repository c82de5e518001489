#include "CFormviewAlarmHandle.h"

CFormviewAlarmHandle *g_pFormviewAlarmHandle = nullptr;

CFormviewAlarmHandle::CFormviewAlarmHandle(QWidget *parent) : QWidget(parent)
{
    g_pFormviewAlarmHandle = this;
}

CFormviewAlarmHandle::~CFormviewAlarmHandle()
{
    if (g_pFormviewAlarmHandle == this)
        g_pFormviewAlarmHandle = nullptr;
}

void CFormviewAlarmHandle::RebuildForDrive(CMachine* /*pMachine*/)
{
}

void CFormviewAlarmHandle::RefreshAlarmState()
{
}

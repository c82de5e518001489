#include "CFormViewHistoryAlarm.h"

CFormViewHistoryAlarm *g_pFormViewHistoryAlarm = nullptr;

CFormViewHistoryAlarm::CFormViewHistoryAlarm(QWidget *parent) : QWidget(parent)
{
    g_pFormViewHistoryAlarm = this;
}

CFormViewHistoryAlarm::~CFormViewHistoryAlarm()
{
    if (g_pFormViewHistoryAlarm == this)
        g_pFormViewHistoryAlarm = nullptr;
}

void CFormViewHistoryAlarm::RebuildForDrive(CMachine* /*pMachine*/)
{
}

void CFormViewHistoryAlarm::AppendNewFaults()
{
}

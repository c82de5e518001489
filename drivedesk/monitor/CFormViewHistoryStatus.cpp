#include "CFormViewHistoryStatus.h"

CFormViewHistoryStatus *g_pFormViewHistoryStatus = nullptr;

CFormViewHistoryStatus::CFormViewHistoryStatus(QWidget *parent) : QWidget(parent)
{
    g_pFormViewHistoryStatus = this;
}

CFormViewHistoryStatus::~CFormViewHistoryStatus()
{
    if (g_pFormViewHistoryStatus == this)
        g_pFormViewHistoryStatus = nullptr;
}

void CFormViewHistoryStatus::BuildColumns(CFormViewHistoryStatus* /*pView*/)
{
}

void CFormViewHistoryStatus::OnToday(CFormViewHistoryStatus* /*pView*/)
{
}

void CFormViewHistoryStatus::RebuildForDrive(CMachine* /*pMachine*/)
{
}

void CFormViewHistoryStatus::AppendNewStates()
{
}

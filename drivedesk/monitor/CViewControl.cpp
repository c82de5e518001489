#include "CViewControl.h"

CViewControl *g_pViewControl = nullptr;

CViewControl::CViewControl(QWidget *parent) : QWidget(parent)
{
    g_pViewControl = this;
}

CViewControl::~CViewControl()
{
    if (g_pViewControl == this)
        g_pViewControl = nullptr;
}

void CViewControl::SetCurrentDrive(CMachine* /*pMachine*/, CViewControl* /*pView*/)
{
}

void CViewControl::FillCabinetCombo()
{
}

void CViewControl::RebuildDriveList()
{
}

void CViewControl::ExportParameters()
{
}

void CViewControl::ImportParameters()
{
}

void CViewControl::UploadAllParameters()
{
}

#include "CAllParaTabPane.h"

CAllParaTabPane *g_pAllParaTabPane = nullptr;
QString g_ParaTabModel;
QString g_ParaTabVariant;

void SetParaTabModel(const QString &model, const QString &variant)
{
    g_ParaTabModel = model;
    g_ParaTabVariant = variant;
}

CAllParaTabPane::CAllParaTabPane(QWidget *parent) : QTabWidget(parent)
{
    g_pAllParaTabPane = this;
}

CAllParaTabPane::~CAllParaTabPane()
{
    if (g_pAllParaTabPane == this)
        g_pAllParaTabPane = nullptr;
}

void CAllParaTabPane::RebuildForDrive(CMachine * /*pMachine*/) {}

int CAllParaTabPane::GetViewTab(int /*n*/) const
{
    return -1;
}

void CAllParaTabPane::UpdateGroupTabs() {}

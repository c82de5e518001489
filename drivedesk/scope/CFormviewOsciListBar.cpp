#include "CFormviewOsciListBar.h"

CFormviewOsciListBar *g_pFormviewOsciListBar = nullptr;

CFormviewOsciListBar::CFormviewOsciListBar(QWidget *parent) : QWidget(parent)
{
    g_pFormviewOsciListBar = this;
}

CFormviewOsciListBar::~CFormviewOsciListBar()
{
    if (g_pFormviewOsciListBar == this)
        g_pFormviewOsciListBar = nullptr;
}

void CFormviewOsciListBar::OnStatusWordsRead(CMachine * /*pMachine*/, intptr_t /*lParam*/) {}

void CFormviewOsciListBar::OnLinkStateChanged(CMachine * /*pMachine*/, int /*nState*/) {}

void CFormviewOsciListBar::ResyncChannelsWithProject() {}

void CFormviewOsciListBar::RemoveMachineChannels(CMachine * /*pMachine*/) {}

void CFormviewOsciListBar::OnFullScreen() {}

void CFormviewOsciListBar::UpdateListRows() {}

void CFormviewOsciListBar::RefreshChannelValues() {}

void CFormviewOsciListBar::RebuildChannelList() {}

void CFormviewOsciListBar::OnOsciListChanged() {}

void CFormviewOsciListBar::OnScaleRadixChanged(int /*nChoice*/, int /*nColumn*/, int /*k*/) {}

void CFormviewOsciListBar::OnChannelPropertiesChanged(int /*nRow*/) {}

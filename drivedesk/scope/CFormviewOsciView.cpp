#include "CFormviewOsciView.h"

CFormviewOsciView *g_pFormviewOsciView = nullptr;

CFormviewOsciView::CFormviewOsciView(QWidget *parent) : QWidget(parent)
{
    g_pFormviewOsciView = this;
}

CFormviewOsciView::~CFormviewOsciView()
{
    if (g_pFormviewOsciView == this)
        g_pFormviewOsciView = nullptr;
}

void CFormviewOsciView::DetachMachine(CFormviewOsciView * /*pView*/, uint8_t /*nPosition*/) {}

void CFormviewOsciView::StopMachine(int /*nPosition*/, CFormviewOsciView * /*pView*/) {}

void CFormviewOsciView::OnOsciWriteDone(uintptr_t /*wParam*/, intptr_t /*lParam*/) {}

void CFormviewOsciView::CloseOscilloscope() {}

void CFormviewOsciView::StopOscilloscope(CFormviewOsciView * /*pView*/) {}

void CFormviewOsciView::RemoveMachineSlot(int /*nPosition*/) {}

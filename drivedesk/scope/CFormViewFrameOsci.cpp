#include "CFormViewFrameOsci.h"

CFormViewFrameOsci *g_pFormViewFrameOsci = nullptr;

CFormViewFrameOsci::CFormViewFrameOsci(QWidget *parent) : QWidget(parent)
{
    g_pFormViewFrameOsci = this;
}

CFormViewFrameOsci::~CFormViewFrameOsci()
{
    if (g_pFormViewFrameOsci == this)
        g_pFormViewFrameOsci = nullptr;
}

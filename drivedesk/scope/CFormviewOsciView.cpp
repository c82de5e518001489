#include "CFormviewOsciView.h"

#include "CFormviewOsciListBar.h"
#include "COsciSettingsFiles.h"

#include "MessageBox.h"

CFormviewOsciView *g_pFormviewOsciView = nullptr;

CFormviewOsciView::CFormviewOsciView(QWidget *parent) : QWidget(parent), m_Capture(this)
{
    g_pFormviewOsciView = this;
    COsciSettingsFiles::LoadColorSet(COsciSettingsFiles::ProjectFolder());
    OnColorsChanged();
    m_Capture.OnInitialUpdate();
}

CFormviewOsciView::~CFormviewOsciView()
{
    if (g_pFormviewOsciView == this)
        g_pFormviewOsciView = nullptr;
}

void CFormviewOsciView::DetachMachine(CFormviewOsciView *pView, uint8_t nPosition)
{
    if (pView)
        pView->m_Capture.DetachMachine(nPosition);
}

void CFormviewOsciView::StopMachine(int nPosition, CFormviewOsciView *pView)
{
    if (pView)
        pView->m_Capture.StopMachine(nPosition);
}

void CFormviewOsciView::StopOscilloscope(CFormviewOsciView *pView)
{
    if (pView)
        pView->m_Capture.StopOscilloscope();
}

void CFormviewOsciView::OnOsciWriteDone(uintptr_t wParam, intptr_t lParam)
{
    m_Capture.OnOsciWriteDone(reinterpret_cast<CMachine *>(wParam), uint32_t(lParam));
}

void CFormviewOsciView::UpdateListRows()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->UpdateListRows();
}

void CFormviewOsciView::RefreshChannelValues()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->RefreshChannelValues();
}

void CFormviewOsciView::InvalidateLabels()
{
    update();
}

void CFormviewOsciView::OnChannelListChanged()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->OnOsciListChanged();
}

void CFormviewOsciView::ResyncChannelsWithProject()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->ResyncChannelsWithProject();
}

CMachine *CFormviewOsciView::CurrentDrive()
{
    return g_pFormviewOsciListBar ? g_pFormviewOsciListBar->m_pMachine : nullptr;
}

void CFormviewOsciView::ShowMessage(const QString &text)
{
    AfxMessageBox(text, MB_OK, this);
}

void CFormviewOsciView::ShowStatusText(const QString &text)
{
    SendMessage(g_hMainWnd, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(&text));
}

#include "CFormViewFrameOsci.h"

#include "CFormviewOsciListBar.h"
#include "CFormviewOsciView.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

CFormViewFrameOsci *g_pFormViewFrameOsci = nullptr;

CFormViewFrameOsci::CFormViewFrameOsci(QWidget *parent) : QWidget(parent)
{
    g_pFormViewFrameOsci = this;
    OnCreateClient();
}

CFormViewFrameOsci::~CFormViewFrameOsci()
{
    // The panes go before the frame's pointer does, so nothing reaches a
    // half-destroyed frame through it.
    delete m_pSplitter;
    if (g_pFormViewFrameOsci == this)
        g_pFormViewFrameOsci = nullptr;
}

bool CFormViewFrameOsci::OnCreateClient()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pView = new CFormviewOsciView(m_pSplitter);
    m_pListBar = new CFormviewOsciListBar(m_pSplitter);
    m_pSplitter->addWidget(m_pView);
    m_pSplitter->addWidget(m_pListBar);
    layout->addWidget(m_pSplitter);
    m_pListBar->OnInitialUpdate(m_pView);
    return true;
}

void CFormViewFrameOsci::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_bSplitSet)
        return;
    // The chart takes 6/7 of the height the frame has when it first shows.
    const int h = height();
    m_pSplitter->setSizes({h * 6 / 7, std::max(0, h - h * 6 / 7 - m_pSplitter->handleWidth())});
    m_bSplitSet = true;
}

void CFormViewFrameOsci::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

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
    // A frame that grows or shrinks changes the chart; the list keeps its rows.
    m_pSplitter->setStretchFactor(0, 1);
    m_pSplitter->setStretchFactor(1, 0);
    m_pListBar->OnInitialUpdate(m_pView);
    return true;
}

void CFormViewFrameOsci::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_bSplitSet)
        return;
    // The chart takes 6/7 of the height the frame has when it first shows,
    // as long as the list keeps three rows in sight (a small screen's frame
    // leaves 1/7 too little for them) and the chart half the height.
    const int h = height();
    const int seventh = h - h * 6 / 7 - m_pSplitter->handleWidth();
    const int list = std::min(std::max(seventh, m_pListBar->HeightForRows(3)), h / 2);
    m_pSplitter->setSizes({std::max(0, h - list - m_pSplitter->handleWidth()), list});
    m_bSplitSet = true;
}

void CFormViewFrameOsci::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

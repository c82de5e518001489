#include "CChildFrame.h"

#include "CVelkStudioDoc.h"

#include <QCloseEvent>
#include <QMdiArea>

CChildFrame::CChildFrame(QWidget *parent) : QMdiSubWindow(parent)
{
    // Caption and maximise box only: no system menu, no close, no minimise.
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
}

void CChildFrame::ActivateFrame(bool maximised)
{
    QMdiArea *area = mdiArea();
    const bool first = area && !area->subWindowList().isEmpty() && area->subWindowList().first() == this;
    if (first || maximised)
        showMaximized();
    else
        show();
    if (area)
        area->setActiveSubWindow(this);
}

void CChildFrame::SetDocument(CVelkStudioDoc *pDoc)
{
    m_pDoc = pDoc;
    if (pDoc) {
        setWindowTitle(pDoc->GetTitle());
        connect(pDoc, &CVelkStudioDoc::TitleChanged, this, &QWidget::setWindowTitle);
    }
}

void CChildFrame::closeEvent(QCloseEvent *event)
{
    // The drive windows stay for the project; only closing the project removes them.
    event->ignore();
}

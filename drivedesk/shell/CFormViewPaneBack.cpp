#include "CFormViewPaneBack.h"

#include "CFormViewPane.h"

CFormViewPaneBack::CFormViewPaneBack(const QString &caption, QWidget *parent) : QDockWidget(caption, parent)
{
    // The tab view fills the pane and follows its size.
    setWidget(new CFormViewPane(this));
}

#include "CPaneRunParam.h"

#include "CFormViewRunParam.h"

CPaneRunParam::CPaneRunParam(const QString &caption, QWidget *parent) : QDockWidget(caption, parent)
{
    auto *view = new CFormViewRunParam(this);
    g_pFormViewRunParam = view;
    setWidget(view);
    // Neither the pane nor the frame behind it offers a menu here.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

/*
 * Sets the tree up as a single headerless column on a light blue background and gives tooltip
 * events their own path through the viewport's event handling.
 */
#include "CViewTree.h"

#include "DialogControls.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPalette>
#include <QToolTip>

CViewTree::CViewTree(QWidget *parent) : QTreeWidget(parent)
{
    SetDlgCtrlID(this, IDC_TREE);
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    // Qt then measures one row and uses its height for the rest, so all nodes must be equally
    // high.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(true);
    QPalette pal = palette();
    // Item views paint their background with the Base role.
    pal.setColor(QPalette::Base, QColor(220, 235, 255));
    setPalette(pal);
    setAutoFillBackground(true);
}

bool CViewTree::viewportEvent(QEvent *event)
{
    // A node's tooltip (a text wider than the pane) shows above the docks.
    if (event->type() == QEvent::ToolTip) {
        const bool handled = QTreeWidget::viewportEvent(event);
        if (QWidget *tip = QApplication::activePopupWidget(); tip && tip->inherits("QTipLabel"))
            tip->raise();
        return handled;
    }
    return QTreeWidget::viewportEvent(event);
}

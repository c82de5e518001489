// The bottom docking pane; it hosts the tab view of the seven monitoring views.
#pragma once

#include <QDockWidget>

class CFormViewPaneBack : public QDockWidget {
    Q_OBJECT
public:
    CFormViewPaneBack(const QString &caption, QWidget *parent = nullptr);
};

// The tree control of the project pane.
#pragma once

#include <QTreeWidget>

class CViewTree : public QTreeWidget {
    Q_OBJECT
public:
    enum { IDC_TREE = 1029 };
    explicit CViewTree(QWidget *parent = nullptr);

protected:
    bool viewportEvent(QEvent *event) override;
};

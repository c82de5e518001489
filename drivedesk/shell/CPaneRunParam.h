// The right docking pane; it hosts the run-time values view. It has no
// context menu of its own.
#pragma once

#include <QDockWidget>

class CPaneRunParam : public QDockWidget {
    Q_OBJECT
public:
    CPaneRunParam(const QString &caption, QWidget *parent = nullptr);
};

// The power-unit view, tab 6 of the bottom pane.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

class CMachine;

class CFormviewUnit : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewUnit(QWidget *parent = nullptr);
    ~CFormviewUnit() override;

    CMachine *m_pMachine = nullptr;
    // What the frame clears when it closes the project.
    unsigned short m_nLastValue = 0;
    bool m_bRowsBuilt = false;

    void RebuildForDrive(CMachine *pMachine);
    static void RefreshValues(CFormviewUnit *pView);
};

extern CFormviewUnit *g_pFormviewUnit;

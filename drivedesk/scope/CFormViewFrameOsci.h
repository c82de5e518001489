// The child frame of the oscilloscope window.
// An interim frame: it publishes itself; its splitter and views come with
// the oscilloscope.
#pragma once

#include <QWidget>

class CFormViewFrameOsci : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewFrameOsci(QWidget *parent = nullptr);
    ~CFormViewFrameOsci() override;
};

extern CFormViewFrameOsci *g_pFormViewFrameOsci;

// The oscilloscope window: the chart view above, the channel list bar
// below, split 6 to 1. The user cannot close it; it goes with the project.
#pragma once

#include <QWidget>

class QSplitter;
class CFormviewOsciView;
class CFormviewOsciListBar;

class CFormViewFrameOsci : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewFrameOsci(QWidget *parent = nullptr);
    ~CFormViewFrameOsci() override;

    // Creates the split and both panes; their heights follow the frame's.
    bool OnCreateClient();
    QSplitter *Splitter() const { return m_pSplitter; }
    CFormviewOsciView *View() const { return m_pView; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QSplitter *m_pSplitter = nullptr;
    CFormviewOsciView *m_pView = nullptr;
    CFormviewOsciListBar *m_pListBar = nullptr;
    bool m_bSplitSet = false;
};

extern CFormViewFrameOsci *g_pFormViewFrameOsci; // writer: user-interface thread only

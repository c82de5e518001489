// The oscilloscope chart view.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

#include <cstdint>

class CFormviewOsciView : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewOsciView(QWidget *parent = nullptr);
    ~CFormviewOsciView() override;

    static void DetachMachine(CFormviewOsciView *pView, uint8_t nPosition);
    static void StopMachine(int nPosition, CFormviewOsciView *pView);
    void OnOsciWriteDone(uintptr_t wParam, intptr_t lParam);
    void CloseOscilloscope();
    static void StopOscilloscope(CFormviewOsciView *pView);
    void RemoveMachineSlot(int nPosition);

    bool m_bRunning = false;
    int m_nSavedEthTimeOut = 0;
    int m_nSavedEthRetry = 0;
};

extern CFormviewOsciView *g_pFormviewOsciView;

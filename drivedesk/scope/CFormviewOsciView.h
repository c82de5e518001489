// The oscilloscope chart view: the upper pane of the oscilloscope window.
// It owns the capture (COsciCapture, with the trend engine) and answers
// what the capture asks of the windows; its chart comes with the drawing.
#pragma once

#include "COsciCapture.h"
#include "IOsciCaptureHost.h"

#include <QWidget>

#include <cstdint>

class CFormviewOsciView : public QWidget, public IOsciCaptureHost {
    Q_OBJECT
public:
    explicit CFormviewOsciView(QWidget *parent = nullptr);
    ~CFormviewOsciView() override;

    // The capture operations; the static ones take a view that may be null.
    void RegisterOscilloCallbacks() { m_Capture.RegisterOscilloCallbacks(); }
    void StartOscilloscope() { m_Capture.StartOscilloscope(); }
    static void DetachMachine(CFormviewOsciView *pView, uint8_t nPosition);
    static void StopMachine(int nPosition, CFormviewOsciView *pView);
    static void StopOscilloscope(CFormviewOsciView *pView);
    // wParam the drive, lParam register << 16 | result of WM_OSCI_COMMAND_REPLY.
    void OnOsciWriteDone(uintptr_t wParam, intptr_t lParam);
    void CloseOscilloscope() { m_Capture.CloseOscilloscope(); }
    void RemoveMachineSlot(int nPosition) { m_Capture.RemoveMachineSlot(nPosition); }
    bool IsRunning() const { return m_Capture.m_bRunning != 0; }

    // IOsciCaptureHost
    void UpdateListRows() override;
    void RefreshChannelValues() override;
    void InvalidateLabels() override;
    void OnChannelListChanged() override;
    void ResyncChannelsWithProject() override;
    void SaveChannelSnapshot() override;
    void SaveCaptureToReplay() override;
    CMachine *CurrentDrive() override;
    void ShowMessage(const QString &text) override;
    void ShowStatusText(const QString &text) override;

    COsciCapture m_Capture;
};

extern CFormviewOsciView *g_pFormviewOsciView;

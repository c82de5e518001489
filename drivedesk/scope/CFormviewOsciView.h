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

    // Replay and history records (CFormviewOsciViewRecords.cpp).
    int LoadTrendRecord(const QString &path);
    int OpenHistoryFile(const QString &path);
    void OnPreviousWave();
    void OnNextWave();
    void OnOpenHistory();
    void OnSaveRecord();
    void OnSaveWave();
    // Copies the old file to the new path and deletes the old one; an
    // empty new path only deletes it. False when the copy failed.
    static bool MoveReplayFile(const QString &oldPath, const QString &newPath);
    void RebindFileChannels();
    void RestoreChannelSnapshot();
    void ReadScaleHexFiles();
    void ReadMaxMinFiles();
    void OnChannelsDeleted();
    void ResetOscilloscope();
    // The colour dialog stored new colours: the trend takes them.
    void OnColorsChanged();

    COsciCapture m_Capture;
    QString m_strRecordFile;
    int m_nReadError = 0;
    int m_bForceRead = 0;

private:
    void StepRecord(int step);
    // Writes the shown record back into its file; false when that failed.
    bool WriteBackRecord();
    void ApplyFileSpan();
    void RebuildChannelList();
    // A per-drive settings file of every drive, read into its signal table.
    static void ReadDriveFiles(const char *name, bool (*read)(const QString &, tagSignalTable *));
};

extern CFormviewOsciView *g_pFormviewOsciView;

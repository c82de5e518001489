// The oscilloscope chart view: the upper pane of the oscilloscope window.
// It owns the capture (COsciCapture, with the trend engine) and answers
// what the capture asks of the windows; it draws the trend, moves its two
// cursors by mouse and arrow keys, zooms to a dragged box and prints.
//
// Split by concern: CFormviewOsciView.cpp (construction, the capture's
// host, commands and their states), CFormviewOsciViewPaint.cpp (geometry
// and the three paint paths), CFormviewOsciViewInput.cpp (mouse, keys,
// timers, zoom), CFormviewOsciViewPrint.cpp (printing and preview).
#pragma once

#include "COsciCapture.h"
#include "IOsciCaptureHost.h"

#include "WinGeometry.h"

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class QPainter;
class QPrinter;

// The view's commands (menu, toolbar and the list bar's buttons).
enum enOsciCommand {
    ID_OSCI_RUN = 32797,
    ID_OSCI_PAUSE = 32798,
    ID_OSCI_STOP = 32799,
    ID_OSCI_PREVIOUS = 32800,
    ID_OSCI_QUARTER_BACK = 32801,
    ID_OSCI_QUARTER_FORWARD = 32802,
    ID_OSCI_NEXT = 32803,
    ID_OSCI_BOX_ZOOM = 32804,
    ID_OSCI_TIME_AXIS = 32805,
    ID_OSCI_INVERT = 32806,
    ID_OSCI_ADD = 32807,
    ID_OSCI_DELETE = 32808,
    ID_OSCI_MOVE_UP = 32809,
    ID_OSCI_MOVE_DOWN = 32810,
    ID_OSCI_FAULT_WAVE = 32811,
    ID_OSCI_OPEN = 32844,
    ID_OSCI_SAVE = 32845,
    ID_OSCI_FULL_SCREEN = 32846,
    ID_OSCI_PRINT = 32906,
    ID_OSCI_PRINT_PREVIEW = 32907,
    ID_OSCI_COLORS = 32908,
};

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
    CTrend &Trend() { return m_Capture.m_Trend; }

    // IOsciCaptureHost
    void UpdateListRows() override;
    void RefreshChannelValues() override;
    void InvalidateLabels() override;
    void InvalidateChart() override;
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
    // A record shown from a file whose settings changed goes back into its file.
    void WriteBackShownRecord();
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

    // The chart.
    void InvalidatePlot();
    void ResetCursors();
    void CancelZoom();
    void OnTimeAxis();
    // Commands: true when the view handled it.
    bool OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    // One tick of timer 0 (redraw), 1 (values) or 2 (drives and requests).
    void OnTimer(int timer);
    int TimerPeriod(int timer) const { return m_Timers[timer].interval(); }
    // Some channel's drive is on line.
    bool AnyChannelDriveOnline() const;

    // Printing: the page of a printer or a preview; a PDF file without a
    // printer. Nothing is drawn while a run is in progress.
    void DrawPage(QPainter &painter, const RECT &page, bool fromView);
    bool PrintToPdf(const QString &path);
    void OnFilePrint();
    void OnFilePrintPreview();
    // The legend's top on a page of height and channel count as laid out.
    static int LegendTop(const RECT &page, int visibleChannels, int lineHeight);

    // The chart as the screen shows it (the cached image).
    const QImage &ChartImage() const { return m_Chart; }

    COsciCapture m_Capture;
    int m_bZoomBoxMode = 1;
    RECT m_rcPlotCopy{};
    RECT m_rcPrint{};
    QString m_strRecordFile;
    int m_bDraggingCursor = 0;
    int m_bKeyCursorMove = 0;
    POINT m_ptDown{};
    int m_bBoxDrawing = 0;
    RECT m_rcBox{};    // end x, end y, start x, start y
    RECT m_rcOldBox{};
    int m_bValueUnderPointer = 0;
    int m_nReadError = 0;
    int m_bForceRead = 0;
    int m_bLabelsDirty = 1;
    int m_nLastPacketsSeen = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void StepRecord(int step);
    // Writes the shown record back into its file; false when that failed.
    bool WriteBackRecord();
    void ApplyFileSpan();
    void RebuildChannelList();
    // A per-drive settings file of every drive, read into its signal table.
    static void ReadDriveFiles(const char *name, bool (*read)(const QString &, tagSignalTable *));
    void OnSize(int width, int height);
    void RenderChart();
    void PaintCursorsOnly();
    void PaintBox(QPainter &painter);
    void RearmRedrawTimer();
    void SetTimerPeriod(int timer, int ms);
    void OnLButtonDown(POINT pt);
    void OnMouseMove(POINT pt, bool leftDown);
    void OnLButtonUp(POINT pt);
    void OnRButtonDown();
    bool OnArrowKey(bool left);
    RECT HandleRect(bool cursorA) const;
    void InvalidateRect(const RECT &rc);
    void InvalidateTimeLabels();
    bool AnyProjectDriveOnline() const;
    void QuarterPage(bool forward);

    QTimer m_Timers[3];
    QImage m_Chart;
    // The cached image holds no chart yet: the next paint draws it whole.
    bool m_bChartStale = true;
    // The time texts of the cached image, and those the screen shows.
    QStringList m_RenderedTimeTexts;
    QStringList m_ShownTimeTexts;
};

extern CFormviewOsciView *g_pFormviewOsciView; // writer: user-interface thread only

/*
 * Joins the oscilloscope's chart to its capture and its list bar: it owns the capture, which in
 * turn holds the trend with the samples and the visible window. Requests about channel rows are
 * passed on to the list bar through its global pointer and dropped while there is none. Commands
 * are answered in two halves, with the view doing the paging, record and time axis work and merely
 * acknowledging those that belong to the list bar. Redrawing is requested through dirty flags and
 * invalidated areas.
 */
#include "CFormviewOsciView.h"

#include "CDlgTimeAxis.h"
#include "CFormviewOsciListBar.h"
#include "COsciSettingsFiles.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "MessageBox.h"

CFormviewOsciView *g_pFormviewOsciView = nullptr;

CFormviewOsciView::CFormviewOsciView(QWidget *parent) : QWidget(parent), m_Capture(this)
{
    // Set first, so that code reached from the rest of the constructor already finds the view.
    g_pFormviewOsciView = this;
    // The view paints its whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    COsciSettingsFiles::LoadColorSet(COsciSettingsFiles::ProjectFolder());
    // Has to follow the loading, so that the view takes over the loaded colours.
    OnColorsChanged();
    m_Capture.OnInitialUpdate();
    for (int k = 0; k < 3; ++k) {
        // All three timers start at 200 ms, and the captured k tells OnTimer which one fired.
        // OnTimeAxis later changes the period of timer 0.
        m_Timers[k].setInterval(200);
        connect(&m_Timers[k], &QTimer::timeout, this, [this, k] { OnTimer(k); });
        m_Timers[k].start();
    }
}

CFormviewOsciView::~CFormviewOsciView()
{
    for (QTimer &timer : m_Timers)
        timer.stop();
    // Cleared only if it still points here; a view created later keeps its own entry.
    if (g_pFormviewOsciView == this)
        g_pFormviewOsciView = nullptr;
}

// Static with the view as a parameter, like the two stop functions below, so callers may pass null
// when no view exists.
void CFormviewOsciView::DetachMachine(CFormviewOsciView *pView, uint8_t nPosition)
{
    if (pView)
        pView->m_Capture.DetachMachine(nPosition);
}

void CFormviewOsciView::StopMachine(int nPosition, CFormviewOsciView *pView)
{
    if (pView)
        pView->m_Capture.StopMachine(nPosition);
}

void CFormviewOsciView::StopOscilloscope(CFormviewOsciView *pView)
{
    if (pView)
        pView->m_Capture.StopOscilloscope();
}

void CFormviewOsciView::OnOsciWriteDone(uintptr_t wParam, intptr_t lParam)
{
    m_Capture.OnOsciWriteDone(reinterpret_cast<CMachine *>(wParam), uint32_t(lParam));
}

void CFormviewOsciView::UpdateListRows()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->UpdateListRows();
}

void CFormviewOsciView::RefreshChannelValues()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->RefreshChannelValues();
}

// Marks the labels for renewal but repaints only the two margins, which is cheaper than
// InvalidateChart and enough when the curves stay the same.
void CFormviewOsciView::InvalidateLabels()
{
    m_bLabelsDirty = 1;
    InvalidateRect(Trend().m_rcLeftMargin);
    InvalidateRect(Trend().m_rcRightMargin);
}

void CFormviewOsciView::InvalidateChart()
{
    m_bLabelsDirty = 1;
    m_bChartStale = true;
    update();
}

void CFormviewOsciView::OnChannelListChanged()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->OnOsciListChanged();
}

void CFormviewOsciView::ResyncChannelsWithProject()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->ResyncChannelsWithProject();
}

CMachine *CFormviewOsciView::CurrentDrive()
{
    return g_pFormviewOsciListBar ? g_pFormviewOsciListBar->m_pMachine : nullptr;
}

void CFormviewOsciView::ShowMessage(const QString &text)
{
    AfxMessageBox(text, MB_OK, this);
}

void CFormviewOsciView::ShowStatusText(const QString &text)
{
    // The address of the caller's text is passed, so the message has to be sent and not posted: a
    // posted one could be read after the text is gone.
    SendMessage(g_hMainWnd, WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(&text));
}

// Link state 0 means online. Only drives with a channel in use count, which is what Run needs; the
// fault waveform needs no channel and asks AnyProjectDriveOnline.
bool CFormviewOsciView::AnyChannelDriveOnline() const
{
    for (const tagOsciChannel &c : g_OsciChannel) {
        const CMachine *drive = c.bInUse ? OsciDriveOfNumber(c.nDriveNo) : nullptr;
        if (drive && drive->m_nLinkState == 0)
            return true;
    }
    return false;
}

bool CFormviewOsciView::AnyProjectDriveOnline() const
{
    for (const CMachine *drive : g_ProjectManage.m_MachineList)
        if (drive->m_nLinkState == 0)
            return true;
    return false;
}

bool CFormviewOsciView::IsCommandEnabled(int id) const
{
    const bool running = IsRunning(), paused = m_Capture.m_bPaused != 0;
    const bool channels = g_OsciChannelCount > 0;
    const CTrend &trend = m_Capture.m_Trend;
    switch (id) {
    // A paused capture counts as startable, so Run also serves to leave the pause.
    case ID_OSCI_RUN: return channels && AnyChannelDriveOnline() && (paused || !running);
    case ID_OSCI_PAUSE: return running && !paused;
    case ID_OSCI_STOP: return running;
    case ID_OSCI_PREVIOUS: return !running && m_Capture.m_nRecord != 1;
    case ID_OSCI_NEXT: return !running && m_Capture.m_nRecord < m_Capture.m_nRecordCount;
    // Stepping back needs a full span before the newest visible sample: with a span of 400,
    // position 400 is allowed and 399 is not.
    case ID_OSCI_QUARTER_BACK: return !running && trend.m_nSpan > 0 && trend.m_nSpan <= trend.m_nNewest;
    // The fill count is one past the last sample: with 1000 samples, position 998 can still go
    // forward and 999 cannot.
    case ID_OSCI_QUARTER_FORWARD: return !running && trend.m_nNewest + 1 < trend.m_nFillCount;
    case ID_OSCI_BOX_ZOOM: return true;
    case ID_OSCI_DELETE:
    case ID_OSCI_MOVE_UP:
    case ID_OSCI_MOVE_DOWN: return channels;
    case ID_OSCI_FAULT_WAVE: return !running && AnyProjectDriveOnline();
    case ID_OSCI_OPEN:
    case ID_OSCI_PRINT:
    case ID_OSCI_PRINT_PREVIEW: return !running;
    // A command without a case above is reported as disabled.
    default: return false;
    }
}

bool CFormviewOsciView::IsCommandChecked(int id) const
{
    return id == ID_OSCI_BOX_ZOOM && m_bZoomBoxMode;
}

// Moves the visible window by a quarter of its span. Going forward stops at the last sample: with
// 1000 samples, position 950 and a quarter of 100, only 49 remain, so it lands on 999. Going back
// has no limit of its own and relies on IsCommandEnabled having allowed it.
void CFormviewOsciView::QuarterPage(bool forward)
{
    CTrend &trend = Trend();
    {
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        const int quarter = trend.m_nSpan / 4;
        // The fill count is one past the last sample; on a full ring it is
        // no index at all.
        const int last = trend.m_nFillCount - 1;
        if (!forward)
            trend.m_nNewest -= quarter;
        else if (last < 0)
            return;
        else if (last - trend.m_nNewest < quarter)
            trend.m_nNewest = last;
        else
            trend.m_nNewest += quarter;
    }
    // Outside the block, so the trend's lock is already released when the redraw is requested.
    InvalidatePlot();
}

bool CFormviewOsciView::OnCommand(int id)
{
    switch (id) {
    // Only registers the call-backs; the capture itself is started by the list bar's OnRun.
    case ID_OSCI_RUN: RegisterOscilloCallbacks(); return true;
    case ID_OSCI_PREVIOUS: OnPreviousWave(); return true;
    case ID_OSCI_QUARTER_BACK: QuarterPage(false); return true;
    case ID_OSCI_QUARTER_FORWARD: QuarterPage(true); return true;
    case ID_OSCI_NEXT: OnNextWave(); return true;
    case ID_OSCI_BOX_ZOOM:
        // The list bar owns the box-zoom button; the view keeps a copy.
        UpdateListRows();
        if (g_pFormviewOsciListBar)
            m_bZoomBoxMode = g_pFormviewOsciListBar->m_bZoomBoxMode;
        return true;
    case ID_OSCI_TIME_AXIS: OnTimeAxis(); return true;
    case ID_OSCI_OPEN: OnOpenHistory(); return true;
    case ID_OSCI_SAVE: OnSaveRecord(); return true;
    case ID_OSCI_PRINT: OnFilePrint(); return true;
    case ID_OSCI_PRINT_PREVIEW: OnFilePrintPreview(); return true;
    // The list bar carries these out. Returning true merely marks them as known.
    case ID_OSCI_PAUSE:
    case ID_OSCI_STOP:
    case ID_OSCI_INVERT:
    case ID_OSCI_ADD:
    case ID_OSCI_DELETE:
    case ID_OSCI_MOVE_UP:
    case ID_OSCI_MOVE_DOWN:
    case ID_OSCI_FAULT_WAVE:
    case ID_OSCI_FULL_SCREEN:
    case ID_OSCI_COLORS: return true;
    default: return false;
    }
}

void CFormviewOsciView::OnTimeAxis()
{
    CDlgTimeAxis dialog(this);
    dialog.m_fValue = m_Capture.m_fSpanSeconds;
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Kept before the overwrite, as the comparison below needs it.
    const float old = m_Capture.m_fSpanSeconds;
    const float seconds = dialog.m_fValue;
    m_Capture.m_fSpanSeconds = seconds;
    m_bLabelsDirty = 1;
    CTrend &trend = Trend();
    // The span is converted from seconds to samples: 10 s with packets of 32 ms give 640000 / 32 =
    // 20000. The packet time must not be 0.
    trend.SetVisibleSpan(int(seconds * 1000 * 64) / m_Capture.m_nPacketMs);
    trend.m_fSpanSeconds = seconds;
    // Whole seconds are compared, so going from 2.2 to 2.8 changes the span but neither the timer
    // nor the unsaved mark.
    if (int(seconds) != int(old)) {
        // Up to 10 s the timer keeps 200 ms; beyond that it slows with the span, 20 s giving 220
        // ms.
        SetTimerPeriod(0, seconds <= 10.0f ? 200 : int(seconds + 200));
        if (!IsRunning())
            g_bOsciUnsaved = 1;
    }
    InvalidateRect(m_rcPlotCopy);
}

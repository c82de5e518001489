// CFormviewOsciListBar: the commands it carries out itself (run, pause,
// invert, add, delete, move, fault waveform, full screen), the drives'
// status words and link states, and the scale and base switches of a row.
#include "CFormviewOsciListBar.h"

#include "CDlgAddSingal.h"
#include "CDlgColorSet.h"
#include "CFormViewFrameOsci.h"
#include "CFormviewOsciView.h"
#include "COsciSettingsFiles.h"
#include "CReportCtrl.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"

#include <QSplitter>

#include <algorithm>

namespace {

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// One walk of the list: every status reply of every drive asks.
int PositionOf(const CMachine *pMachine)
{
    // Gives the place counted from 0. A drive at or beyond OSCI_MAX_DRIVES gets -1, just like one
    // that is not in the project, so callers need only test for a negative value.
    int i = 0;
    for (const CMachine *m : g_ProjectManage.m_MachineList) {
        if (i >= OSCI_MAX_DRIVES)
            break;
        if (m == pMachine)
            return i;
        ++i;
    }
    return -1;
}

} // namespace

// Returns true only when the save was started. With no view, no samples or a cancelled question it
// returns false, and the callers here carry on in either case: Cancel skips the saving, not the
// command.
bool CFormviewOsciListBar::AskSaveWave()
{
    CFormviewOsciView *view = View();
    int fill = 0;
    if (view)
        view->Trend().GetCounters(&fill, nullptr, nullptr);
    if (fill <= 0)
        return false;
    if (AfxMessageBox(Text("IDS_CFormviewOsciListBar_str8"), MB_OKCANCEL, this) != IDOK)
        return false;
    // The view cannot be null here: without one the fill count stays 0 and the method has already
    // returned.
    view->OnSaveWave();
    return true;
}

void CFormviewOsciListBar::OnRun()
{
    CFormviewOsciView *view = View();
    // Up to 20 channels can be shown, but a capture takes at most 10.
    if (g_bOsciFaultMode || g_OsciChannelCount > 10) {
        AfxMessageBox(Text("IDS_CFormviewOsciView_str21"), MB_OK, this);
        return;
    }
    if (!view)
        return;
    // A shown record's changed settings would be lost with the new capture.
    view->WriteBackShownRecord();
    // Channels whose drive was exchanged or moved are dropped before the start, so the capture is
    // set up only for drives that still match.
    ResyncChannelsWithProject();
    view->RegisterOscilloCallbacks();
    view->StartOscilloscope();
}

// Only sets flags; the capture itself is not stopped. Because the paused flag is set, the chart
// view offers Run again although the capture still counts as running.
void CFormviewOsciListBar::OnPause()
{
    CFormviewOsciView *view = View();
    if (!view)
        return;
    view->m_Capture.m_bPaused = 1;
    view->Trend().m_bLive = view->m_Capture.m_bRunning.load();
    view->Trend().m_bPaused = 1;
}

// Flips a display flag of the record and redraws; the samples and the scale are left alone.
// Without a selected row nothing happens, and the recording is not marked as unsaved.
void CFormviewOsciListBar::OnInvert()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    {
        tagOsciChannel &c = g_OsciChannel[RecordOfRow(row)];
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        c.bInverted = c.bInverted ? 0 : 1;
    }
    if (View())
        View()->InvalidatePlot();
    g_bOsciUnsaved = 1;
}

void CFormviewOsciListBar::OnAddChannels()
{
    CFormviewOsciView *view = View();
    if (!view)
        return;
    // Exactly 10 channels may still open the dialog directly; 11, or a fault waveform, must first
    // be given up.
    if (g_bOsciFaultMode || g_OsciChannelCount > 10) {
        if (AfxMessageBox(Text("IDS_CFormviewOsciView_str16"), MB_YESNO, this) != IDYES)
            return;
        AskSaveWave();
        g_bOsciFaultMode = 0;
        view->ResetOscilloscope();
    }
    CDlgAddSingal dialog(this);
    if (dialog.DoModal() == IDOK) {
        g_bOsciFaultMode = 0;
        // Channels loaded from a file are first tied to the project's drives, then those without a
        // matching drive are dropped, and the scaling is computed for the rest.
        if (g_bOsciFromFile) {
            view->CancelZoom();
            view->RebindFileChannels();
            ResyncChannelsWithProject();
            view->m_Capture.RecomputeChannelScaling();
            // Has to be cleared before the rebuild: with the flag set, RebuildChannelList would
            // rebuild from the records and pass over the selections just made in the dialog.
            g_bOsciFromFile = 0;
        }
        RebuildChannelList();
        if (!g_bOsciFaultMode)
            view->SaveChannelSnapshot();
    }
    // Repainted after Cancel as well, since the reset above may already have changed what is
    // shown.
    update();
    view->InvalidatePlot();
}

// Looks at every drive with channels, not just the one owning the selected row. One model makes
// the command ask first, at most once however many such drives there are; another model on link
// kind 0 starts the delete lock-out.
void CFormviewOsciListBar::OnDelete()
{
    bool ask = false;
    for (CMachine *drive : g_ProjectManage.m_MachineList) {
        if (drive->m_nOsciChannels <= 0)
            continue;
        const QString model = drive->GetModelName();
        if (model == QLatin1String("KQ6600"))
            ask = true;
        if (model == QLatin1String("KQ45") && drive->GetLinkKind() == 0) {
            m_bDeleteLock = 1;
            // Counting starts again from 0, so a second delete during the lock-out gets the full
            // time.
            m_nDeleteTicks = 0;
        }
    }
    if (ask && AfxMessageBox(Text("IDS_CFormviewOsciView_str24"), MB_YESNO, this) != IDYES)
        return;
    DeleteSelectedChannel();
    if (View())
        View()->OnChannelsDeleted();
}

void CFormviewOsciListBar::DeleteSelectedChannel()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Signal and record are taken from the row's value now, because the row is deleted further
    // down while both are still needed.
    const uint32_t value = uint32_t(m_pList->GetRowValue(row));
    const int k = ChannelRowRecord(int(value)), s = ChannelRowSignal(int(value));
    const int d = g_OsciChannel[k].nDriveNo - 1;
    CMachine *drive = OsciDriveOfNumber(d + 1);
    if (drive) {
        const tagSignalTable *table = drive->m_pSignalTable;
        const int bit = table && s < table->nRows ? table->items[s].nValue10 : 0;
        // The selection is found by its key, so the key has to be rebuilt from the same three
        // parts: drive number, bit number from the signal table, and signal row. The entry's index
        // cannot be used, as records and selections are numbered independently.
        const uint32_t key = MakeOsciSelectKey(uint32_t(d + 1), uint32_t(bit), uint32_t(s));
        for (tagOsciSelect &entry : g_OsciSelect) {
            if (entry.nKey == key) {
                entry = tagOsciSelect();
                break;
            }
        }
        drive->m_nOsciChannels = std::max(0, drive->m_nOsciChannels - 1);
    }
    // The counter is lowered before the zoom entry is cleared, as the flag is lost with it; a
    // channel that was not zoomed must not lower it.
    if (g_OsciZoomRange[k].bZoomed)
        --g_nZoomedChannels;
    g_OsciZoomRange[k] = tagOsciZoomRange();
    m_pList->DeleteRow(row, true);
    ResetOsciChannel(g_OsciChannel, k);
    g_OsciChannelCount = g_OsciChannelCount - 1;
    if (m_nRowCount > 0)
        --m_nRowCount;
    CFormviewOsciView *view = View();
    if (view) {
        view->InvalidateLabels();
        // During a capture the drive has to learn of the change: a drive without channels left is
        // stopped, any other gets a new block and drops the slots that changed. The drive's count
        // was lowered above, so it already excludes this channel.
        if (view->IsRunning() && drive) {
            if (drive->m_nOsciChannels <= 0)
                CFormviewOsciView::StopMachine(d, view);
            else
                SendDriveBlock(d, true);
        } else if (!view->IsRunning()) {
            view->m_Capture.m_bHaveRecord = 0;
        }
        if (g_OsciChannelCount <= 0)
            view->Trend().ClearAll();
    }
    // With the last channel gone the fault display ends, so Add no longer asks about giving it up.
    if (g_OsciChannelCount <= 0)
        g_bOsciFaultMode = 0;
    // Rows below the deleted one moved up by one, so their records need new row numbers.
    UpdateListRows();
}

void CFormviewOsciListBar::OnMove(int step)
{
    // While this is set, OnListItemChanged ignores the list's reports. The check boxes that travel
    // with a moved row would otherwise flip the channels' visibility.
    m_bMoving = 1;
    const int row = SelectedRow();
    const int last = m_pList->GetItemCount() - 1;
    // The first row cannot go up nor the last one down; with 4 rows, row 3 and step 1 is refused.
    // The flag has to be cleared on this way out too, or check box changes would stay ignored.
    if (row < 0 || (step < 0 && row == 0) || (step > 0 && row == last)) {
        m_bMoving = 0;
        return;
    }
    m_pList->MoveRow(row, row + step);
    g_bOsciUnsaved = 1;
    UpdateListRows();
    m_bMoving = 0;
    if (View())
        View()->InvalidateLabels();
}

// Acts only on a change of the check box and flips the stored visibility instead of copying the
// box. A row going from no state image to checked therefore also counts as a change, which is why
// the code that builds rows sets the visibility again afterwards.
void CFormviewOsciListBar::OnListItemChanged(int nRow, unsigned nOldState, unsigned nNewState)
{
    if (nOldState == 0 && nNewState == 0)
        return;
    if (m_bMoving)
        return;
    // State images: 1 unchecked, 2 checked; none counts as unchecked.
    const auto checked = [](unsigned state) {
        // The state image number sits in bits 12 to 15: 0x2000 gives 2 and so 1, 0x1000 gives 0,
        // and no image gives -1, raised to 0.
        return std::max(0, int((state & CReportCtrl::LVIS_STATEIMAGEMASK) >> 12) - 1);
    };
    const int before = checked(nOldState), after = checked(nNewState);
    // Changes of selection or focus end here, because the state image is the same before and
    // after.
    if (before == after || nRow < 0 || nRow >= m_pList->GetItemCount())
        return;
    {
        tagOsciChannel &c = g_OsciChannel[RecordOfRow(nRow)];
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        c.bVisible = c.bVisible ? 0 : 1;
    }
    if (View())
        View()->InvalidateLabels();
}

// Clears the rows and the recording, then asks the current drive for its stored fault waveform.
// The new rows do not come from here: they follow when the upload announces its channel set and
// OnOsciListChanged rebuilds the list from the records.
void CFormviewOsciListBar::OnFaultWaveform()
{
    CFormviewOsciView *view = View();
    AskSaveWave();
    ClearRows();
    if (view)
        view->Trend().ResetRecording();
    if (view && g_pOsciViewReady) {
        view->ResetOscilloscope();
        g_bOsciFaultMode = 1;
        // The drive's own fault register, from its model's handshake table.
        if (!view->m_Capture.RequestFaultWaveform(m_pMachine)) {
            AfxMessageBox(Text("IDS_CFormviewOsciListBar_str9"), MB_OK, this);
            // If the request fails, the mode goes back, so the next rebuild uses the selections
            // again. The rows cleared above stay cleared.
            g_bOsciFaultMode = 0;
        }
    }
    // The lock-out starts after a failed request as well.
    m_bFaultRequestLock = 1;
    m_nFaultTicks = 0;
}

void CFormviewOsciListBar::OnColors()
{
    CDlgColorSet dialog(this);
    dialog.DoModal();
}

void CFormviewOsciListBar::OnOsciListChanged()
{
    // The mutex is recursive, so an announcement that arrives on this thread while a rebuild is
    // still under way does not block itself.
    std::lock_guard<std::recursive_mutex> lock(m_ListLock);
    RebuildChannelList();
}

// Turns a status reply into a sample for drives that are online, active in the capture and on link
// kind 0. Other replies only refresh the value columns.
void CFormviewOsciListBar::OnStatusWordsRead(CMachine *pMachine, intptr_t lParam)
{
    if (!pMachine || g_bMachineListChanging)
        return;
    CFormviewOsciView *view = View();
    // The drive's place is looked up only for a drive that samples.
    const bool sampling = view && pMachine->m_nLinkState == 0 && pMachine->GetLinkKind() == 0 &&
                          pMachine->m_bOsciActive && pMachine->m_nOsciChannels > 0;
    const int i = sampling ? PositionOf(pMachine) : -1;
    if (i >= 0) {
        const int start = RegisterSpanFirst(uint32_t(uintptr_t(lParam)));
        int row = 0, run = 0;
        pMachine->FindStatusRow(start, &row, &run);
        if (row > 1000)
            return;
        // A sample is taken only if some channel of this drive watches the register the reply
        // starts with.
        const auto own = [&](const tagOsciChannel &c) { return c.nDriveNo == i + 1 && c.nSignalId == start; };
        if (std::any_of(std::begin(g_OsciChannel), std::end(g_OsciChannel), own)) {
            COsciCapture &capture = view->m_Capture;
            capture.AppendPolledSample(row, i, capture.m_nSerialPacket[i], row + run);
            // During a drive's first 50 packets the cursors are set anew with each sample.
            if (capture.m_nSerialPacket[i] < 50)
                view->ResetCursors();
        }
    }
    // A fault waveform is a finished recording, so status replies leave its rows alone.
    if (!g_bOsciFaultMode)
        RefreshChannelValues();
}

void CFormviewOsciListBar::OnLinkStateChanged(CMachine *pMachine, int nState)
{
    if (!pMachine || g_bMachineListChanging)
        return;
    const int i = PositionOf(pMachine);
    if (i < 0)
        return;
    // Only state 1 takes the drive out of the capture, detaching it before the stop; any other
    // state just refreshes the texts.
    if (nState == 1) {
        CFormviewOsciView::DetachMachine(View(), uint8_t(i));
        CFormviewOsciView::StopMachine(i, View());
    }
    RefreshChannelValues();
}

void CFormviewOsciListBar::OnScaleRadixChanged(int nChoice, int nColumn, int nRecord)
{
    if (nRecord < 0 || nRecord >= OSCI_CHANNEL_COUNT)
        return;
    tagOsciChannel &c = g_OsciChannel[nRecord];
    if (nColumn == 13) {
        const int16_t scale = c.nScale;
        // Choice 0 makes the scale negative and choice 1 positive, so repeating a choice changes
        // nothing: 100 with choice 0 becomes -100 and then stays. A scale of 0 has no sign to
        // switch.
        if ((nChoice == 0 && scale > 0) || (nChoice == 1 && scale < 0))
            c.nScale = int16_t(-scale);
    } else if (nColumn == 14) {
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        if (nChoice == 0 && c.nRadix == 16)
            c.nRadix = 10;
        else if (nChoice == 1 && c.nRadix == 10)
            c.nRadix = 16;
    }
    if (nColumn == 13 || nColumn == 14) {
        // The new setting is carried into the signal table of every drive with the channel's
        // identity, and each match rewrites the scale file and the snapshot, so channels added
        // later start with it.
        const int count = std::min(g_ProjectManage.GetMachineCount(), OSCI_MAX_DRIVES);
        for (int i = 0; i < count; ++i) {
            CMachine *drive = g_ProjectManage.GetMachineAt(i);
            tagSignalTable *table = drive->m_pSignalTable;
            // Drives of one model share the table; the drive number is not compared.
            if (!table || c.nSignalIndex < 0 || c.nSignalIndex >= table->nRows || !IsChannelOf(c, drive))
                continue;
            tagSignalItem *row = table->items.Row(c.nSignalIndex);
            if (row && nColumn == 13)
                row->nScale = c.nScale;
            else if (row)
                row->nRadix = c.nRadix;
            WriteScaleHexFile(nRecord, i);
            if (View())
                View()->SaveChannelSnapshot();
        }
    }
    RefreshChannelValues();
    if (View())
        View()->InvalidatePlot();
}

void CFormviewOsciListBar::WriteScaleHexFile(int nRecord, int nDrive)
{
    const CMachine *drive = g_ProjectManage.GetMachineAt(nDrive);
    const tagSignalTable *table = drive ? drive->m_pSignalTable.load() : nullptr;
    if (!table || nRecord < 0 || nRecord >= OSCI_CHANNEL_COUNT)
        return;
    const QString path = COsciSettingsFiles::FileIn(COsciSettingsFiles::DriveFolder(OsciChannelDrivePart(g_OsciChannel[nRecord])),
                                                    COsciSettingsFiles::SCALE_FILE);
    // A file that cannot be written is skipped: the table holds the values.
    if (!path.isEmpty())
        COsciSettingsFiles::WriteScaleHex(path, *table);
}

void CFormviewOsciListBar::OnChannelPropertiesChanged(int nRow)
{
    if (nRow < 0 || nRow >= m_pList->GetItemCount())
        return;
    m_pList->SetSwatchColor(nRow, g_OsciChannel[RecordOfRow(nRow)].clrColor);
    RefreshChannelValues();
    if (View())
        View()->InvalidatePlot();
}

// Without a main frame nothing toggles, but the panes are still laid out. The height is read after
// the switch.
void CFormviewOsciListBar::OnFullScreen()
{
    if (g_pfnOsciToggleFullScreen)
        g_pfnOsciToggleFullScreen();
    CFormViewFrameOsci *frame = g_pFormViewFrameOsci;
    if (!frame || !frame->Splitter())
        return;
    const int h = frame->height();
    frame->Splitter()->resize(frame->width(), h);
    // Four sevenths go to the chart and three to the list: a height of 700 gives 400 and 300.
    // Where the division leaves a remainder, the splitter hands out the missing pixel itself.
    frame->Splitter()->setSizes({h * 4 / 7, h * 3 / 7});
}

// CFormviewOsciView: the replay file of the captures stopped in this
// session, the records of history files, saving the shown data under a new
// name (trend file or CSV), the channel-set snapshot between runs and the
// per-drive settings files read at start.
//
// A record that cannot be read or written leaves the shown data as they
// were. The history folder is kept in g_OsciHistoryFolder; the current
// directory of the program never changes.
#include "CFormviewOsciView.h"

#include "CFormviewOsciListBar.h"
#include "COsciSettingsFiles.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "CommonDialogs.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Moves captured data between the trend and the numbered records of a trend file. The shown record
// m_nRecord, the count m_nRecordCount and the path m_strRecordFile belong together, so a failed
// read or write puts the numbers back. A load reads the data, applies their time span, ties the
// channels to the project's drives and then has the list rebuilt. While g_bOsciHistoryBusy is set
// around a load, paintEvent draws nothing. g_bOsciUnsaved marks changes to be written back into a
// record, m_bCaptureUnsaved a capture not yet saved under a name of its own.
constexpr const char *REPLAY_FILE = "ReplayOsc.osc";
constexpr const char *SNAPSHOT_FILE = "OscChSave.ods";

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

QString ProjectFile(const char *name)
{
    return COsciSettingsFiles::FileIn(COsciSettingsFiles::ProjectFolder(), name);
}

bool HasSuffix(const QString &path, const char *suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

int FillCount(CTrend &trend)
{
    int fill = 0;
    trend.GetCounters(&fill, nullptr, nullptr);
    return fill;
}

} // namespace

void CFormviewOsciView::SaveCaptureToReplay()
{
    if (g_OsciChannelCount <= 0)
        return;
    UpdateListRows();
    COsciCapture &c = m_Capture;
    // The first record of a replay list starts the file anew.
    if (c.m_nRecordCount == 0)
        m_strRecordFile = ProjectFile(REPLAY_FILE);
    // The count goes up before the write because the new record's number is passed to it; the
    // failure branch takes it back.
    c.m_nRecordCount += 1;
    c.m_nRecord = c.m_nRecordCount;
    int newest = 0;
    c.m_Trend.GetCounters(nullptr, nullptr, &newest);
    if (m_strRecordFile.isEmpty() || c.m_Trend.WriteTrendFile(0, m_strRecordFile, c.m_nRecordCount, newest, 0) != 0) {
        ShowMessage(Text("IDS_CFormviewOsciView_str4"));
        c.m_nRecordCount -= 1;
        // When the very first write fails the count is 0 again, but m_nRecord stays at 1, the same
        // value ResetOscilloscope gives it.
        c.m_nRecord = std::max(1, c.m_nRecordCount);
        return;
    }
    c.m_bHaveRecord = 1;
}

void CFormviewOsciView::ApplyFileSpan()
{
    COsciCapture &c = m_Capture;
    // The capture takes over the file's span, which RearmRedrawTimer later compares with the
    // trend's to notice a zoom.
    c.m_fSpanSeconds = c.m_Trend.m_fSpanSeconds;
    // Without a known packet time 32 ms is used, which also keeps the division below from dividing
    // by zero. A span of 10 s then gives 10000 * 64 / 32 = 20000.
    const int packetMs = c.m_nPacketMs > 0 ? c.m_nPacketMs : 32;
    c.m_Trend.SetVisibleSpan(int(c.m_fSpanSeconds * 1000.0f * 64.0f) / packetMs);
}

// Reads the record whose number the caller has put into m_nRecord. Returns 1 on success; on
// failure it returns 0, leaves the reason in m_nReadError and skips the span and channel steps.
int CFormviewOsciView::LoadTrendRecord(const QString &path)
{
    COsciCapture &c = m_Capture;
    c.m_bHaveRecord = 1;
    const int result = m_bForceRead ? c.m_Trend.ReadTrendSegment(path, c.m_nRecord)
                                    : c.m_Trend.ReadTrendFile(path, c.m_nRecord);
    // A forced read holds for one attempt only, whether it succeeds or not.
    m_bForceRead = 0;
    if (result != 0) {
        m_nReadError = result;
        return 0;
    }
    g_bOsciFromFile = 1;
    ApplyFileSpan();
    RebindFileChannels();
    c.m_bNewReplay = 1;
    return 1;
}

int CFormviewOsciView::OpenHistoryFile(const QString &path)
{
    COsciCapture &c = m_Capture;
    // Kept so that a file that cannot be read leaves the number of the record still shown.
    const int previous = c.m_nRecord;
    c.m_nRecord = 1;
    g_bOsciHistoryBusy = 1;
    const int ok = LoadTrendRecord(path);
    if (ok) {
        c.m_nRecordCount = c.m_Trend.m_nSegmentCount;
        RebuildChannelList();
        InvalidateChart();
        c.m_bHaveRecord = 1;
        g_OsciHistoryFolder = QFileInfo(path).absolutePath();
        // The path changes only after a successful load; until then a write-back must still reach
        // the file of the data on show.
        m_strRecordFile = path;
    } else {
        c.m_nRecord = previous;
    }
    g_bOsciHistoryBusy = 0;
    return ok;
}

// Rewrites the shown record under its own number, up to its last filled point: a fill of 20000
// passes 19999. The final argument is 1 here, while the calls that write a new record pass 0.
bool CFormviewOsciView::WriteBackRecord()
{
    COsciCapture &c = m_Capture;
    return c.m_Trend.WriteTrendFile(0, m_strRecordFile, c.m_nRecord, FillCount(c.m_Trend) - 1, 1) == 0;
}

void CFormviewOsciView::WriteBackShownRecord()
{
    if (!g_bOsciFromFile || !g_bOsciUnsaved || m_strRecordFile.isEmpty())
        return;
    UpdateListRows();
    // After a failed write g_bOsciUnsaved stays set, so a later call tries again.
    if (WriteBackRecord())
        g_bOsciUnsaved = 0;
    else
        ShowMessage(Text("IDS_CFormviewOsciView_str4"));
}

void CFormviewOsciView::StepRecord(int step)
{
    COsciCapture &c = m_Capture;
    const int next = c.m_nRecord + step;
    // Nothing lies before the first or after the last record.
    if (next < 1 || next > c.m_nRecordCount)
        return;
    g_bOsciHistoryBusy = 1;
    UpdateListRows();
    // Changed settings are written back before m_nRecord moves on, because WriteBackRecord uses
    // that number. If the write fails, the step is given up and the record stays on show with its
    // changes.
    if (g_bOsciUnsaved && c.m_bHaveRecord && !WriteBackRecord()) {
        ShowMessage(Text("IDS_CFormviewOsciView_str4"));
        g_bOsciHistoryBusy = 0;
        return;
    }
    c.m_nRecord = next;
    g_bOsciUnsaved = 0;
    // LoadTrendRecord sets m_bNewReplay, so stepping keeps the old value and restores it below.
    // OnOpenHistory relies on it to decide whether to offer saving the capture.
    const int newReplay = c.m_bNewReplay;
    if (!LoadTrendRecord(m_strRecordFile)) {
        // Back to the record still shown: a step of 1 from record 3 tries 4 and returns to 3.
        c.m_nRecord = next - step;
        ShowMessage(Text("IDS_CTrend_str7"));
    }
    c.m_bNewReplay = newReplay;
    RebuildChannelList();
    g_bOsciHistoryBusy = 0;
    c.m_bHaveRecord = 1;
    // A paint that came while the record was loading drew nothing.
    InvalidateChart();
}

void CFormviewOsciView::OnNextWave()
{
    StepRecord(1);
}

void CFormviewOsciView::OnPreviousWave()
{
    StepRecord(-1);
}

bool CFormviewOsciView::MoveReplayFile(const QString &oldPath, const QString &newPath)
{
    if (!newPath.isEmpty()) {
        // When both paths name one file, going on would end by deleting the file just written,
        // since the old path is removed last.
        if (QFileInfo(oldPath).absoluteFilePath() == QFileInfo(newPath).absoluteFilePath())
            return true;
        // Copied beside the target first, so a failed copy keeps the old target.
        const QString part = newPath + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a leftover part file would make the copy fail.
        QFile::remove(part);
        if (!QFile::copy(oldPath, part))
            return false;
        // QFile::rename does not replace an existing file either, so the old target has to go
        // first. The source is deleted only after the rename, and a failure here still leaves the
        // data at oldPath.
        QFile::remove(newPath);
        if (!QFile::rename(part, newPath)) {
            QFile::remove(part);
            return false;
        }
    }
    QFile::remove(oldPath);
    return true;
}

void CFormviewOsciView::OnOpenHistory()
{
    // Until a trend file has been opened, the dialog starts where projects are made.
    QString folder = g_OsciHistoryFolder;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = NearestExistingFolder(GetProjectsFolder());
    g_OsciHistoryFolder = folder;
    QString path;
    if (!GetOpenFileNameDialog(this, folder, Text("IDS_CFormviewOsciView_str5"), &path))
        return;
    if (!path.contains(QStringLiteral(".osc")))
        return;
    COsciCapture &c = m_Capture;
    // The offer to save comes only for a capture that is neither saved nor replaced by a loaded
    // record.
    if (!c.m_bNewReplay && c.m_bCaptureUnsaved
        && AfxMessageBox(Text("IDS_CFormviewOsciView_str6"), MB_YESNO | MB_ICONQUESTION, this) == IDYES) {
        QString target;
        if (GetSaveFileNameDialog(this, folder, Text("IDS_CFormviewOsciView_str5"), QStringLiteral("osc"), &target)) {
            if (!HasSuffix(target, "osc")) {
                ShowMessage(Text("IDS_CFormviewOsciView_str7"));
                return;
            }
            // The record file moves along, so a write-back reaches the saved copy.
            if (MoveReplayFile(m_strRecordFile, target))
                m_strRecordFile = target;
            if (g_bOsciUnsaved) {
                if (!WriteBackRecord()) {
                    ShowMessage(Text("IDS_CFormviewOsciView_str4"));
                    return;
                }
            }
            g_bOsciUnsaved = 0;
        }
    }
    // The first attempt is always a plain read; the forced one follows only on error -102 and with
    // the user's consent.
    m_bForceRead = 0;
    if (!OpenHistoryFile(path)) {
        switch (m_nReadError) {
        case -100: ShowMessage(Text("IDS_CTrend_str6")); break;
        case -102:
            if (AfxMessageBox(Text("IDS_CTrend_str8"), MB_YESNO | MB_ICONQUESTION, this) == IDYES) {
                m_bForceRead = 1;
                if (!OpenHistoryFile(path))
                    ShowMessage(Text("IDS_CTrend_str7"));
            }
            break;
        case -104: ShowMessage(Text("IDS_CTrend_str9")); break;
        default: ShowMessage(Text("IDS_CTrend_str7")); break; // -101, -103 and a damaged segment
        }
    }
    m_nReadError = 0;
    g_bOsciFaultMode = 0;
}

void CFormviewOsciView::OnSaveRecord()
{
    if (g_OsciChannelCount <= 0)
        return;
    UpdateListRows();
    COsciCapture &c = m_Capture;
    // A record from a file is written back into that file without a dialog. A capture of this
    // session has its whole replay file, with all its records, copied to a chosen name.
    if (g_bOsciFromFile) {
        WriteBackRecord();
    } else {
        QString target;
        if (!GetSaveFileNameDialog(this, g_OsciHistoryFolder, Text("IDS_CFormviewOsciView_str5"),
                                   QStringLiteral("osc"), &target))
            return;
        if (!HasSuffix(target, "osc")) {
            ShowMessage(Text("IDS_CFormviewOsciView_str7"));
            return;
        }
        QFile::remove(target + QStringLiteral(".part"));
        // The chain stops at the first failure, so an existing target is removed only once the
        // full copy lies beside it. A target that never existed makes remove return false, which
        // the exists test accepts. The source stays, and m_strRecordFile still points to it.
        const bool copied = !m_strRecordFile.isEmpty() && QFile::copy(m_strRecordFile, target + QStringLiteral(".part"))
                            && (QFile::remove(target) || !QFile::exists(target))
                            && QFile::rename(target + QStringLiteral(".part"), target);
        if (copied)
            c.m_bCaptureUnsaved = 0;
        else
            ShowMessage(Text("IDS_CFormviewOsciView_str8"));
    }
    g_bOsciUnsaved = 0;
}

void CFormviewOsciView::OnSaveWave()
{
    if (g_OsciChannelCount <= 0)
        return;
    QString path;
    if (!GetSaveFileNameDialog(this, g_OsciHistoryFolder, Text("IDS_CFormviewOsciView_str13"), QStringLiteral("osc"),
                               &path))
        return;
    COsciCapture &c = m_Capture;
    int fill = 0, span = 0, newest = 0;
    c.m_Trend.GetCounters(&fill, &span, &newest);
    if (HasSuffix(path, "osc")) {
        // A trend file gets everything filled so far, as its record 1.
        if (c.m_Trend.WriteTrendFile(0, path, 1, fill - 1, 0) != 0) {
            ShowMessage(Text("IDS_CFormviewOsciView_str14"));
            return;
        }
    } else if (HasSuffix(path, "csv")) {
        // The CSV gets only the span that ends at the newest point: newest 25000 and span 20000
        // export from 5000, while newest 3000 starts at 0.
        if (c.m_Trend.ExportCsv(path, 1, std::max(0, newest - span), newest, 0) != 0) {
            ShowMessage(Text("IDS_CFormviewOsciView_str15"));
            return;
        }
    } else {
        ShowMessage(Text("IDS_CFormviewOsciView_str7"));
        return;
    }
    c.m_bCaptureUnsaved = 0;
}

void CFormviewOsciView::RebindFileChannels()
{
    for (tagOsciChannel &rec : g_OsciChannel) {
        if (!rec.bInUse)
            continue;
        const QString name = FieldText(rec.szName);
        // The drive's name is the part before the first backslash, or the whole text without one:
        // "Axis1\Speed" gives "Axis1".
        const QString driveName = name.left(name.indexOf(u'\\') < 0 ? name.size() : name.indexOf(u'\\'));
        int position = 0;
        for (CMachine *drive : g_ProjectManage.m_MachineList) {
            // Counted before the null check, so empty entries of the machine list take a position
            // too and the numbers match places in the list, starting at 1.
            ++position;
            // Name, link kind, model and variant must all agree. A channel that finds no such
            // drive keeps the nDriveNo it had.
            if (!drive || position > OSCI_MAX_DRIVES || CProjectManage::GetMachineName(drive) != driveName
                || drive->GetLinkKind() != rec.nLinkKind || drive->GetModelName() != FieldText(rec.szModel)
                || drive->GetVariant() != FieldText(rec.szVariant))
                continue;
            // A channel belongs to one drive: the first that matches.
            rec.nDriveNo = position;
            const uint32_t key = MakeOsciSelectKey(uint32_t(position), uint32_t(int32_t(rec.nBitNo)),
                                                   uint32_t(rec.nSignalIndex));
            // A key already in the selection table is not entered again, so the drive's channel
            // count goes up once per key.
            bool known = false;
            for (const tagOsciSelect &s : g_OsciSelect)
                known = known || s.nKey == key;
            if (!known) {
                for (tagOsciSelect &s : g_OsciSelect) {
                    // Key 0 marks a free entry. With no free entry left, neither the table nor the
                    // drive's count changes.
                    if (s.nKey == 0) {
                        s.nKey = key;
                        s.bNew = 0;
                        drive->m_nOsciChannels = drive->m_nOsciChannels + 1;
                        break;
                    }
                }
            }
            break;
        }
    }
}

void CFormviewOsciView::SaveChannelSnapshot()
{
    // The channels on show then belong to a record or a fault wave, and saving them would
    // overwrite the user's own set.
    if (g_bOsciFromFile || g_bOsciFaultMode)
        return;
    const QString path = ProjectFile(SNAPSHOT_FILE);
    if (path.isEmpty() || m_Capture.m_Trend.WriteChannelSnapshot(path) != 0)
        ShowMessage(Text("IDS_CFormviewOsciView_str17"));
}

void CFormviewOsciView::RestoreChannelSnapshot()
{
    const QString path = ProjectFile(SNAPSHOT_FILE);
    // A missing folder, an unreadable snapshot and one without channels all end the same way, in
    // an empty oscilloscope.
    if (path.isEmpty() || m_Capture.m_Trend.ReadChannelSnapshot(path) != 0 || g_OsciChannelCount <= 0) {
        ResetOscilloscope();
        return;
    }
    g_bOsciFromFile = 1;
    ApplyFileSpan();
    // Rebinding comes before the list is rebuilt, so the rows are made from channels that already
    // carry their drive numbers.
    RebindFileChannels();
    RebuildChannelList();
    update();
    ResyncChannelsWithProject();
}

void CFormviewOsciView::ReadScaleHexFiles()
{
    ReadDriveFiles(COsciSettingsFiles::SCALE_FILE, &COsciSettingsFiles::ReadScaleHex);
}

void CFormviewOsciView::ReadMaxMinFiles()
{
    ReadDriveFiles(COsciSettingsFiles::RANGE_FILE, &COsciSettingsFiles::ReadMaxMin);
}

// The reader's result is not looked at, so a drive whose file cannot be read does not keep the
// others from being read.
void CFormviewOsciView::ReadDriveFiles(const char *name, bool (*read)(const QString &, tagSignalTable *))
{
    for (CMachine *drive : g_ProjectManage.m_MachineList)
        if (drive)
            read(COsciSettingsFiles::FileIn(COsciSettingsFiles::DriveFolder(CProjectManage::GetMachineName(drive)), name),
                 drive->m_pSignalTable.load());
}

void CFormviewOsciView::OnChannelsDeleted()
{
    {
        // The lock covers only the channel count and is released before the repaint request and
        // the snapshot's file work.
        std::lock_guard<std::recursive_mutex> lock(m_Capture.m_Trend.m_Lock);
        m_Capture.m_Trend.m_nChannels = g_OsciChannelCount;
    }
    update();
    if (!g_bOsciFaultMode && !g_bOsciFromFile)
        SaveChannelSnapshot();
}

void CFormviewOsciView::ResetOscilloscope()
{
    // Tested before anything changes, because the list bar is used further down; without it the
    // state stays whole instead of half reset.
    if (!g_pFormviewOsciListBar)
        return;
    for (tagOsciSelect &s : g_OsciSelect)
        s = tagOsciSelect();
    COsciCapture &c = m_Capture;
    c.m_Trend.ClearAll();
    ResetChannelBuffers();
    for (CMachine *drive : g_ProjectManage.m_MachineList) {
        if (!drive)
            continue;
        // These counts follow the entries of g_OsciSelect, so both are emptied together; otherwise
        // RebindFileChannels would add to old counts.
        drive->m_nOsciChannels = 0;
        drive->m_bOsciActive = 0;
    }
    g_bOsciFaultMode = 0;
    g_bOsciRunning = 0;
    g_bOsciFromFile = 0;
    g_bOsciUnsaved = 0;
    c.m_bRunning = 0;
    c.m_bPaused = 0;
    c.m_bCaptureUnsaved = 0;
    // With a count of 0 the next SaveCaptureToReplay chooses the project's replay file again and
    // writes record 1.
    c.m_nRecordCount = 0;
    m_strRecordFile.clear();
    c.m_nRecord = 1;
    c.m_bNewReplay = 1;
    c.m_bHaveRecord = 1;
    m_bDraggingCursor = 0;
    m_bBoxDrawing = 0;
    m_bKeyCursorMove = 0;
    // The view and the list bar each hold this mode, so both copies are set together.
    m_bZoomBoxMode = 1;
    g_pFormviewOsciListBar->m_bZoomBoxMode = 1;
    m_bLabelsDirty = 1;
    m_rcOldBox = RECT{};
    ResetCursors();
    g_pFormviewOsciListBar->ClearRows();
    update();
}

void CFormviewOsciView::RebuildChannelList()
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->RebuildChannelList();
}

void CFormviewOsciView::OnColorsChanged()
{
    CTrend &t = m_Capture.m_Trend;
    // The trend draws with its own copies of the colours, so new global values show only after
    // they are copied here.
    t.m_crText = g_clrOsciText;
    t.m_crRuler = g_clrOsciCursor;
    t.m_crGrid = g_clrOsciGrid;
    update();
}

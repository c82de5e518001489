// CFormviewOsciListBar: the rows. Building rows for new selections or from
// the channel records, the set-up blocks a running capture needs after a
// change, the value columns, and re-matching channels with the project.
#include "CFormviewOsciListBar.h"

#include "CFormviewOsciView.h"
#include "CReportCtrl.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "LanguageText.h"
#include "MessageBox.h"
#include "TextFormat.h"

#include <algorithm>

namespace {

// The oscilloscope's files and the channel's own name cut a drive name at
// "\" and fields at ","; a model name also at "_" (table file names).
bool HoldsFileSeparators(const CMachine *drive)
{
    // Each text has its own forbidden characters: the name and variant fail on a backslash or
    // comma, the model also on an underscore. So a variant "A_1" passes while a model "A_1" is
    // refused.
    const QString name = CProjectManage::GetMachineName(drive);
    const QString model = drive->GetModelName(), variant = drive->GetVariant();
    const auto holds = [](const QString &text, const char *separators) {
        for (const char *p = separators; *p; ++p)
            if (text.contains(QLatin1Char(*p)))
                return true;
        return false;
    };
    return holds(name, "\\,") || holds(model, "\\,_") || holds(variant, "\\,");
}

// A value text in hexadecimal: the text read as a number and truncated.
QString HexText(const QString &text, const char *format, bool keepEmpty)
{
    // With keepEmpty a channel that has no value yet keeps a blank cell; without it the empty text
    // reads as 0 and shows as 0x0.
    if (keepEmpty && text.isEmpty())
        return text;
    // A text that is no number gives 0, and the fraction is cut towards zero: "31.7" becomes 31,
    // shown as 0x001F with "0x%04X". The width is a minimum, so "-1" shows all eight digits,
    // 0xFFFFFFFF.
    const int value = int(text.toDouble());
    return QString::asprintf(format, unsigned(value));
}

} // namespace

// The row's value packs the signal index and the record index, so the record is found whatever
// place the row has been moved to. There is no range check here; the row has to exist.
int CFormviewOsciListBar::RecordOfRow(int row) const
{
    return ChannelRowRecord(m_pList->GetRowValue(row));
}

int CFormviewOsciListBar::SelectedRow() const
{
    return m_pList->GetFirstSelectedItem();
}

// All four properties have to agree, and a null drive matches nothing. The drive's number is left
// out on purpose: the scale and base switch uses this to reach every drive of the same identity.
bool CFormviewOsciListBar::IsChannelOf(const tagOsciChannel &c, const CMachine *pMachine)
{
    return pMachine && CProjectManage::GetMachineName(pMachine) == OsciChannelDrivePart(c)
           && pMachine->GetLinkKind() == c.nLinkKind && pMachine->GetModelName() == FieldText(c.szModel)
           && pMachine->GetVariant() == FieldText(c.szVariant);
}

// Positions count from 0 and drive numbers from 1. The identity is compared as well, so a
// different drive that took over the same place in the project does not inherit the channel.
bool CFormviewOsciListBar::MatchesDrive(const tagOsciChannel &c, int position) const
{
    return c.nDriveNo == position + 1 && IsChannelOf(c, OsciDriveOfNumber(position + 1));
}

void CFormviewOsciListBar::ClearRows()
{
    m_pList->DeleteAllRows();
    m_nRowCount = 0;
}

// Chooses where the rows come from: records already filled by a file or a fault upload, or else
// the selections flagged as new. The first way empties the list and starts over, the second
// appends to it.
void CFormviewOsciListBar::RebuildChannelList()
{
    CFormviewOsciView *view = View();
    if (view)
        view->m_Capture.m_bHaveRecord = 0;
    if (g_bOsciFromFile || g_bOsciFaultMode)
        RebuildFromRecords();
    else
        BuildNewSelections();
    if (!g_bOsciFaultMode) {
        RefreshChannelValues();
        if (view)
            view->InvalidateLabels();
    }
    // This comes last, because the record's row number is only right once every insertion is done.
    UpdateListRows();
}

void CFormviewOsciListBar::RebuildFromRecords()
{
    m_pList->DeleteAllRows();
    // Records of a fault upload need not be packed: each row is a record in use.
    int row = 0;
    // k walks the records and row the list. With two channels in records 0 and 3 the rows become 0
    // and 1, and the loop ends after record 3 because the count is reached.
    for (int k = 0; k < OSCI_CHANNEL_COUNT && row < g_OsciChannelCount; ++k) {
        tagOsciChannel &c = g_OsciChannel[k];
        if (!c.bInUse)
            continue;
        m_pList->InsertRow(row, QString());
        // The value has to be in place before the box is checked: the change handler looks up the
        // record through it.
        m_pList->SetRowValue(row, ChannelRowValue(c.nSignalIndex, k));
        m_pList->SetSwatchColor(row, c.clrColor);
        m_pList->SetCheck(row, true);
        m_pList->SetCellText(row, 2, FieldText(c.szName));
        m_pList->SetCellText(row, 12, FieldText(c.szUnit));
        // Checking the new row's box was reported as a change of visibility.
        {
            // The lock is taken only after SetCheck has returned. OnListItemChanged locks the same
            // non-recursive mutex, so holding it around the check would block this thread if the
            // list reports the change at once.
            std::lock_guard<std::mutex> records(g_OsciChannelLock);
            c.bVisible = 1;
        }
        ++row;
    }
    m_nRowCount = unsigned(row);
    // The count follows the rows really made: if it said 5 but only 3 records are in use, it
    // becomes 3.
    g_OsciChannelCount = row;
}

// Selections without the new flag already have their rows and are only counted. The totals are
// first set for the whole selection and then reduced for each new entry that could not be built: 3
// old and 2 new with one failure go from 5 to 4.
void CFormviewOsciListBar::BuildNewSelections()
{
    int count = 0;
    for (const tagOsciSelect &s : g_OsciSelect)
        count += s.nKey != 0 ? 1 : 0;
    g_OsciChannelCount = count;
    m_nRowCount = unsigned(count);
    // New rows go below the existing ones, and row advances only on success, so a failed selection
    // leaves no gap.
    int row = m_pList->GetItemCount();
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i) {
        if (!g_OsciSelect[i].bNew)
            continue;
        if (BuildChannel(i, row)) {
            ++row;
            continue;
        }
        // Left out: the selection, the drive's count and the totals forget it.
        if (CMachine *drive = OsciDriveOfNumber(OsciSelectKeyDrive(g_OsciSelect[i].nKey)))
            drive->m_nOsciChannels = std::max(0, drive->m_nOsciChannels - 1);
        // Clearing the entry also clears its new flag; otherwise the next rebuild would try it
        // again and lower the totals once more.
        g_OsciSelect[i] = tagOsciSelect();
        g_OsciChannelCount = g_OsciChannelCount - 1;
        --m_nRowCount;
    }
    if (View() && View()->IsRunning())
        SendSetupBlocks();
}

// Returns false when the drive, its signal table or the table row is missing, when a name holds a
// separator, or when no record is free. These tests come before anything is changed, so the caller
// only has to undo the counts.
bool CFormviewOsciListBar::BuildChannel(int selection, int row)
{
    tagOsciSelect &entry = g_OsciSelect[selection];
    CMachine *drive = OsciDriveOfNumber(OsciSelectKeyDrive(entry.nKey));
    const tagSignalTable *table = drive ? drive->m_pSignalTable.load() : nullptr;
    const int s = OsciSelectKeyRow(entry.nKey);
    // The row is checked against the rows in use and against the table's capacity before items is
    // indexed.
    if (!table || s >= table->nRows || s >= SIGNAL_TABLE_SIZE)
        return false;
    const tagSignalItem &item = table->items[s];
    if (HoldsFileSeparators(drive)) {
        AfxMessageBox(FormatText(GetLangText(QStringLiteral("IDS_CFormviewOsciListBar_str14")),
                                 FieldText(item.szName), CProjectManage::GetMachineName(drive)),
                      MB_OK, this);
        return false;
    }
    // The first free record is taken, so a gap left by a deleted channel is filled again. The
    // record index f is therefore independent of the selection index.
    int f = 0;
    while (f < OSCI_CHANNEL_COUNT && g_OsciChannel[f].bInUse)
        ++f;
    if (f == OSCI_CHANNEL_COUNT)
        return false;
    ResetOsciChannel(g_OsciChannel, f);
    tagOsciChannel &c = g_OsciChannel[f];
    FillOsciChannel(c, item, s, drive, OsciSelectKeyDrive(entry.nKey));
    c.nBitNo = item.nValue10;
    {
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        c.bInverted = 0;
    }
    m_pList->InsertRow(row, QString());
    m_pList->SetRowValue(row, ChannelRowValue(s, f));
    m_pList->SetSwatchColor(row, c.clrColor);
    m_pList->SetCheck(row, true);
    // Checking the new row's box was reported as a change of visibility.
    {
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        c.bVisible = 1;
    }
    m_pList->SetCellText(row, 2, View() ? View()->Trend().GetChannelFullName(f) : FieldText(c.szName));
    m_pList->SetCellText(row, 12, FieldText(c.szUnit));
    // Without this the next rebuild would give the same selection a second record and row.
    entry.bNew = 0;
    return true;
}

// Walks the drives until the channels of all of them are accounted for. With 3 channels and drives
// holding 2, 0 and 1, it stops after the third drive. Drives that are not active in the capture
// are counted but get no block.
void CFormviewOsciListBar::SendSetupBlocks()
{
    int remaining = g_OsciChannelCount;
    int position = 0;
    for (CMachine *drive : g_ProjectManage.m_MachineList) {
        if (remaining <= 0 || position >= OSCI_MAX_DRIVES)
            break;
        const int channels = drive->m_nOsciChannels;
        if (channels > 0) {
            if (drive->m_bOsciActive)
                SendDriveBlock(position, false);
            remaining -= channels;
        }
        // The position advances for drives without channels too, because it stands for the drive's
        // place in the project.
        ++position;
    }
}

void CFormviewOsciListBar::SendDriveBlock(int position, bool dropChanged)
{
    CFormviewOsciView *view = View();
    CMachine *drive = OsciDriveOfNumber(position + 1);
    if (!view || !drive)
        return;
    COsciCapture &capture = view->m_Capture;
    if (drive->GetLinkKind() == 1) {
        capture.SendSetupBlock(position);
        return;
    }
    std::vector<uint16_t> words;
    int first = 0;
    // When no block can be built, the drive keeps the slot table it has.
    if (!capture.BuildSetupBlock(position, &words, &first))
        return;
    // Slots beyond the block's words stay 0, so a shorter block does not leave old entries behind.
    int16_t slotWords[OSCI_SERIAL_SLOTS] = {};
    for (size_t j = 0; j < words.size() && j < size_t(OSCI_SERIAL_SLOTS); ++j)
        slotWords[j] = int16_t(words[j]);
    const tagSignalTable *table = drive->m_pSignalTable;
    if (dropChanged && table) {
        // Both limits are needed: j indexes the slot arrays and is also handed to the drive as a
        // signal row. The comparison has to run before SetSerialSlots hands over the new table,
        // while the old slots can still be told apart.
        const int rows = std::min<int>(table->nRows, OSCI_SERIAL_SLOTS);
        for (int j = 0; j < rows; ++j)
            if (slotWords[j] != capture.m_SerialSlots[position][j])
                drive->RemoveSampledSignal(j);
    }
    capture.SetSerialSlots(position, slotWords);
}

// Has to run after rows were inserted, deleted or moved. It writes only the records that have a
// row; the row number of other records stays as it was.
void CFormviewOsciListBar::UpdateListRows()
{
    const int rows = m_pList->GetItemCount();
    std::lock_guard<std::mutex> records(g_OsciChannelLock);
    for (int r = 0; r < rows; ++r)
        g_OsciChannel[RecordOfRow(r)].nListRow = r;
}

void CFormviewOsciListBar::RefreshChannelValues()
{
    CFormviewOsciView *view = View();
    if (g_bMachineListChanging || !view)
        return;
    // The smaller number wins, since the channel count can differ from the number of rows while
    // channels are being added or removed.
    const int rows = std::min<int>(g_OsciChannelCount, m_pList->GetItemCount());
    if (rows <= 0)
        return;
    CTrend &trend = view->Trend();
    // The time between the cursors is the same for every channel, so it is fetched once and
    // repeated in each row.
    const QString timeDelta = trend.GetCursorTimeDeltaText();
    for (int i = 0; i < rows; ++i) {
        const int k = RecordOfRow(i);
        const tagOsciChannel &c = g_OsciChannel[k];
        m_pList->SetCellText(i, 2, trend.GetChannelFullName(k));
        m_pList->SetCellText(i, 3, trend.GetDriveStateText(k));
        m_pList->SetCellText(i, 4, trend.GetDriveRunStatusText(k));
        // The sign of the scale carries the inversion: a scale of -100 shows Y, 100 shows N.
        m_pList->SetCellText(i, 13, c.nScale < 0 ? QStringLiteral("Y") : QStringLiteral("N"));
        m_pList->SetCellText(i, 14, QString::number(c.nRadix));
        const QString values[4] = {trend.GetNewestValueText(k), trend.GetCursorAValueText(k),
                                   trend.GetCursorBValueText(k), trend.GetCursorDeltaText(k)};
        const QString peaks[2] = {trend.GetMaxText(k), trend.GetMinText(k)};
        const bool hex = c.nRadix == 16;
        for (int v = 0; v < 4; ++v)
            m_pList->SetCellText(i, 5 + v, hex ? HexText(values[v], v == 0 ? "0x%04X" : "0x%X", true) : values[v]);
        m_pList->SetCellText(i, 9, timeDelta);
        for (int v = 0; v < 2; ++v)
            m_pList->SetCellText(i, 10 + v, hex ? HexText(peaks[v], "0x%X", false) : peaks[v]);
    }
}

// Takes row numbers and removes both the rows and their records. The record indexes are read
// first, because a deleted row can no longer tell which record it held.
void CFormviewOsciListBar::RemoveRows(const std::vector<int> &rows)
{
    // Records go in ascending order, rows from the last upward.
    std::vector<int> records;
    for (int r : rows)
        records.push_back(RecordOfRow(r));
    std::sort(records.begin(), records.end());
    for (int k : records) {
        ResetOsciChannel(g_OsciChannel, k);
        g_OsciChannelCount = g_OsciChannelCount - 1;
        if (m_nRowCount > 0)
            --m_nRowCount;
    }
    std::vector<int> sorted = rows;
    // Deleting from the highest row keeps the remaining numbers valid: for rows 1 and 3, removing
    // 1 first would turn 3 into 2.
    std::sort(sorted.rbegin(), sorted.rend());
    for (int r : sorted)
        m_pList->DeleteRow(r, false);
}

// A channel stays only if its drive still has the same number and identity. If drive 2 moves up to
// first place, its channels no longer match and go. Rows are collected first and removed
// afterwards, so the loop's numbering holds.
void CFormviewOsciListBar::ResyncChannelsWithProject()
{
    std::vector<int> unmatched;
    const int drives = std::min(g_ProjectManage.GetMachineCount(), OSCI_MAX_DRIVES);
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        const tagOsciChannel &c = g_OsciChannel[RecordOfRow(r)];
        bool matched = false;
        for (int i = 0; i < drives && !matched; ++i)
            matched = MatchesDrive(c, i);
        if (!matched)
            unmatched.push_back(r);
    }
    RemoveRows(unmatched);
}

void CFormviewOsciListBar::RemoveMachineChannels(CMachine *pMachine)
{
    int position = -1;
    for (int i = 0; i < g_ProjectManage.GetMachineCount() && i < OSCI_MAX_DRIVES; ++i)
        if (g_ProjectManage.GetMachineAt(i) == pMachine)
            position = i;
    // A drive that is not in the project, or lies beyond the oscilloscope's drive limit, has
    // nothing to remove.
    if (position < 0)
        return;
    std::vector<int> rows;
    for (int r = 0; r < m_pList->GetItemCount(); ++r) {
        const int k = RecordOfRow(r);
        if (!MatchesDrive(g_OsciChannel[k], position))
            continue;
        rows.push_back(r);
        g_OsciSelect[k] = tagOsciSelect();
        // The drive keeps no channel it no longer has, or its next start
        // would wait for a block that can never be complete.
        pMachine->m_nOsciChannels = std::max(0, pMachine->m_nOsciChannels - 1);
    }
    RemoveRows(rows);
}

/*
 * Holds the oscilloscope's shared state, brings it to a known start and fills channel records from
 * a drive's signal rows. The resets rebuild records under g_OsciChannelLock but clear the sample
 * rows outside it, since each slot is atomic and a row is long. Filling a record gathers the
 * drive's texts first, then takes the lock and writes identity, range and conversion in one go. No
 * lock is taken here while another is held. A filled record keeps pointers to the signal row and
 * may keep some into the drive's values, so it depends on both staying alive.
 */
#include "OsciData.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include <bit>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

// Rows 0..19 belong to channels 0..19; row 20 is LinearizeRing's work space.
// Empty at load (static storage is zero). Page-aligned rows, so a row marked
// empty gives its whole pages back.
alignas(4096) OsciSample g_OsciSample[OSCI_SAMPLE_ROWS][OSCI_RING_LENGTH];
// FillOsciRings stops before this row, so the resets leave its contents alone.
OsciSample *const g_pOsciScratch = g_OsciSample[OSCI_CHANNEL_COUNT];
tagOsciChannel g_OsciChannel[OSCI_CHANNEL_COUNT];
std::mutex g_OsciChannelLock;
tagOsciSelect g_OsciSelect[OSCI_CHANNEL_COUNT];
std::atomic<int32_t> g_OsciChannelCount{0};
int32_t g_OsciReadCount = 0;
char16_t g_OsciNote[320] = {};
std::mutex g_OsciNoteLock;
char16_t g_OsciFilePath[260] = {};

const COLORREF g_OsciDefaultColor[OSCI_CHANNEL_COUNT] = {
    0x0000FF, 0xFF0000, 0x00FF00, 0x008080, 0x008000, 0xCED148, 0x00A5FF, 0x13458B, 0x3C45FF, 0x00008B,
    0x7FFF00, 0x800000, 0x8B008B, 0x82004B, 0x3CCD9A, 0x0B86B8, 0xFF901E, 0x2D52A0, 0x00FF7F, 0x238E6B,
};

std::atomic<int32_t> g_bOsciFaultMode{0};
std::atomic<int32_t> g_bOsciRunning{0};
std::atomic<int32_t> g_bOsciFromFile{0};
int32_t g_bOsciUnsaved = 0;
std::atomic<int32_t> g_bOsciAutoSave{0};
QString g_OsciAutoSaveFolder;
std::mutex g_OsciAutoSaveLock;
int32_t g_bOsciHistoryBusy = 0;
QString g_OsciHistoryFolder;
int32_t g_nOsciPacketMs = 32;
int32_t g_bOsciRedrawRequest = 0;
std::atomic<int32_t> g_bMachineListChanging{0};

COLORREF g_clrOsciBack = OSCI_DEFAULT_BACK;
COLORREF g_clrOsciFrame = OSCI_DEFAULT_FRAME;
COLORREF g_clrOsciText = OSCI_DEFAULT_TEXT;
COLORREF g_clrOsciCursor = OSCI_DEFAULT_CURSOR;
COLORREF g_clrOsciGrid = OSCI_DEFAULT_GRID;

int32_t g_nZoomSavedNewest = 0;
float g_fZoomSavedSeconds = 0.0f;
int32_t g_nZoomedChannels = 0;
// 1 means no view is saved yet: the next zoom scales from the channels' own ranges and saves the
// view.
int32_t g_bZoomUnsaved = 1;
int32_t g_bZoomActive = 0;
tagOsciZoomRange g_OsciZoomRange[OSCI_CHANNEL_COUNT];

namespace {

void StoreEmpty(OsciSample *first, OsciSample *last)
{
    for (; first < last; ++first)
        first->store(OSCI_EMPTY_SAMPLE, std::memory_order_relaxed);
}

// Marks every slot of the row empty. Its whole pages are dropped instead of
// written: they read back as zero, which is empty, and cost no memory until
// the next capture fills them.
void FillRow(int row)
{
    OsciSample *first = g_OsciSample[row];
    OsciSample *last = first + OSCI_RING_LENGTH;
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down, so a neighbouring row loses nothing. A row is
    // 5,120,000 bytes: exactly 1250 pages of 4 KB, but 312.5 of 16 KB, where the remainder is
    // written slot by slot.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(first) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(last) & ~(page - 1);
    if (begin < end && madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED) == 0) {
        StoreEmpty(first, reinterpret_cast<OsciSample *>(begin));
        StoreEmpty(reinterpret_cast<OsciSample *>(end), last);
        return;
    }
    // Reached when the row holds no whole page or the system refuses the drop.
    StoreEmpty(first, last);
}

// The record as a reset leaves it; its row is not touched.
void ResetRecord(tagOsciChannel *table, int i)
{
    // The caller holds g_OsciChannelLock. The assignment also clears the sample pointer and the
    // colour, so both are set again from the index.
    table[i] = tagOsciChannel();
    table[i].pSamples = g_OsciSample[i];
    table[i].clrColor = g_OsciDefaultColor[i];
}

void ClearNoteAndPath()
{
    {
        std::lock_guard<std::mutex> lock(g_OsciNoteLock);
        std::memset(g_OsciNote, 0, sizeof g_OsciNote);
    }
    std::memset(g_OsciFilePath, 0, sizeof g_OsciFilePath);
}

} // namespace

// Leaves every band at 0 to 0. A CTrend whose m_bZoomed is still set would take that as its band,
// so the flag has to be cleared along with this call, as UndoZoom does.
void ResetOsciZoom()
{
    g_nZoomSavedNewest = 0;
    g_fZoomSavedSeconds = 0.0f;
    g_nZoomedChannels = 0;
    g_bZoomUnsaved = 1;
    g_bZoomActive = 0;
    for (tagOsciZoomRange &z : g_OsciZoomRange)
        z = tagOsciZoomRange();
}

void FillOsciRings()
{
    for (int row = 0; row < OSCI_CHANNEL_COUNT; ++row)
        FillRow(row);
}

void InitOsciData()
{
    ResetOsciZoom();
    FillOsciRings();
    {
        std::lock_guard<std::mutex> lock(g_OsciChannelLock);
        for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i)
            ResetRecord(g_OsciChannel, i);
    }
    for (tagOsciSelect &s : g_OsciSelect)
        s = tagOsciSelect();
    g_OsciChannelCount = 0;
    g_OsciReadCount = 0;
    ClearNoteAndPath();
}

void ResetOsciChannel(tagOsciChannel *table, int i)
{
    if (!table || i < 0 || i >= OSCI_CHANNEL_COUNT)
        return;
    {
        std::lock_guard<std::mutex> lock(g_OsciChannelLock);
        ResetRecord(table, i);
    }
    // Runs after the lock is released, so threads copying records need not wait for the whole row.
    FillRow(i);
}

// Unlike InitOsciData, keeps the zoom state and the selection array.
void ResetChannelBuffers()
{
    FillOsciRings();
    {
        std::lock_guard<std::mutex> lock(g_OsciChannelLock);
        for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i)
            ResetRecord(g_OsciChannel, i);
    }
    g_OsciChannelCount = 0;
    g_OsciReadCount = 0;
    ClearNoteAndPath();
}

int32_t OsciFullScaleOfKind(int32_t kind)
{
    switch (kind) {
    case 1:
    case 2: return 4096;
    case 3:
    case 4: return 16384;
    case 5: return 32767;
    case 6: return 2896;
    default: return 0;
    }
}

namespace {

void StoreSignalConversion(tagOsciChannel &channel, const tagSignalItem &row, const CMachine *pMachine)
{
    const int32_t kind = row.nKind;
    // Returns before any write, so the record keeps the conversion it had.
    if (kind < 1 || kind > 6)
        return;
    channel.nConvKind = kind;
    if (kind == 1 || kind == 3) {
        // For these kinds the first term's word holds the bits of a float, not a number to
        // convert: 0x3F800000 means 1.0.
        channel.fFactor = std::bit_cast<float>(row.terms[0].nValue);
    } else {
        // Keeps the loop inside the record's arrays: -1 terms become 0, 12 become 8.
        const int terms = row.nTerms < 0 ? 0 : (row.nTerms > OSCI_MAX_PARAMS ? OSCI_MAX_PARAMS : row.nTerms);
        const tagMachineTables *tables = pMachine ? pMachine->m_pConfigTables : nullptr;
        for (int k = 0; k < terms; ++k) {
            // Only the low byte of group and index name the code.
            const int group = CodeWordGroup(row.terms[k].nValue) & 0xFF;
            const int index = CodeWordIndex(row.terms[k].nValue) & 0xFF;
            const bool inCache = group < FUNCODE_GROUP_COUNT && index < FUNCODE_GROUP_SIZE;
            // Null when there is no drive or the code lies outside the cache, so readers must test
            // it. Otherwise it is valid only as long as the drive object lives.
            channel.pParamValue[k] = pMachine && inCache ? &pMachine->m_Values[group][index] : nullptr;
            channel.nParamScale[k] = tables && inCache ? int32_t(tables->groups[group].codes[index].nScale) : 0;
            channel.bParamFactor[k] = row.bHasFactor[k] ? 1 : 0;
            // Without a factor the old fParamFactor stays, so bParamFactor decides whether it
            // counts.
            if (row.bHasFactor[k])
                channel.fParamFactor[k] = row.fFactor[k];
        }
    }
    channel.nFullScale = OsciFullScaleOfKind(kind);
    // Takes the low 16 bits as unsigned: 0xFFFF becomes 65535, not -1.
    channel.nNominal = int32_t(uint16_t(row.nValue4));
}

} // namespace

void ApplySignalConversion(tagOsciChannel &channel, const tagSignalItem &row, const CMachine *pMachine)
{
    std::lock_guard<std::mutex> lock(g_OsciChannelLock);
    StoreSignalConversion(channel, row, pMachine);
}

void FillOsciChannel(tagOsciChannel &channel, const tagSignalItem &row, int rowIndex, CMachine *pMachine, int driveNo)
{
    // The drive's own texts first: nothing else is asked while the lock is held.
    const QString name = CProjectManage::GetMachineName(pMachine) + u'\\' + FieldText(row.szName);
    const QString model = pMachine->GetModelName(), variant = pMachine->GetVariant();
    const int32_t linkKind = pMachine->GetLinkKind();
    std::lock_guard<std::mutex> lock(g_OsciChannelLock);
    SetFieldText(channel.szName, name, 99);
    SetFieldText(channel.szUnit, FieldText(row.szUnit), 7);
    channel.nSignalIndex = rowIndex;
    channel.nScale = row.nScale;
    channel.nRangeMax = row.nValue6;
    channel.nRangeMin = row.nValue7;
    channel.nSignalType = row.nFlag;
    channel.nRadix = row.nRadix;
    channel.nDriveNo = driveNo;
    channel.nSignalId = row.nSignal;
    SetFieldText(channel.szModel, model);
    SetFieldText(channel.szVariant, variant);
    channel.nSlotRegister = row.nValue1;
    // Set here as well, because StoreSignalConversion skips kinds outside 1..6 and a reused record
    // would keep its former kind.
    channel.nConvKind = row.nKind;
    channel.bInvertible = row.nValue13;
    // Keeps the address, not a copy: the row must be an entry of a lasting table, never a
    // temporary.
    channel.pSignalRow = &row;
    channel.nLinkKind = linkKind;
    // Not ApplySignalConversion, which would lock the same non-recursive mutex a second time.
    StoreSignalConversion(channel, row, pMachine);
    // Relaxed like the other flags, so it orders nothing by itself; another thread sees a whole
    // record only under the lock.
    channel.bInUse = 1;
}

CMachine *OsciDriveOfNumber(int32_t driveNo)
{
    // Numbers start at 1, positions at 0: with three drives, 3 gives position 2 and 4 gives null.
    if (driveNo < 1 || driveNo > OSCI_MAX_DRIVES || driveNo > g_ProjectManage.GetMachineCount())
        return nullptr;
    return g_ProjectManage.GetMachineAt(driveNo - 1);
}

QString OsciChannelDrivePart(const tagOsciChannel &channel)
{
    const QString name = FieldText(channel.szName);
    const qsizetype cut = name.indexOf(u'\\');
    // "Pump\Speed" gives "Pump"; a name without a backslash comes back whole.
    return cut < 0 ? name : name.left(cut);
}

void SelectOsciSignalTable(CMachine *pMachine)
{
    const tagMachineTables *tables = pMachine->m_pConfigTables;
    const int kind = pMachine->GetLinkKind();
    // Without configuration tables the drive also keeps its present signal table. pMachine must
    // not be null.
    if (tables && kind == 1)
        pMachine->m_pSignalTable = tables->pEthSignal;
    else if (tables && kind == 0)
        pMachine->m_pSignalTable = tables->pComSignal;
}

// COsciCapture: starting a run, the register handshake of Ethernet drives,
// the end of a run and the stops.
#include "COsciCapture.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "LanguageText.h"
#include "Settings.h"
#include "TextFormat.h"

#include <algorithm>
#include <shared_mutex>
#include <vector>

// Null until OnInitialUpdate sets it; the destructor clears it again under the exclusive list
// lock.
std::atomic<COsciCapture *> g_pOsciViewReady{nullptr};

namespace {

// The capture's temporary Ethernet settings.
constexpr int OSCI_ETH_TIMEOUT = 1000;
constexpr int OSCI_ETH_RETRY = 9;

// The values also index the second dimension of m_WriteFailures, so a new role needs room there.
// ROLE_NONE is filtered out before any such access.
enum enOsciRole { ROLE_START, ROLE_START_SECOND, ROLE_STOP, ROLE_FAULT, ROLE_SETUP, ROLE_NONE };

// The register numbers depend on the drive model, so the caller passes the set of the drive that
// replied. If two roles shared a number, the first test would win.
enOsciRole RoleOf(const tagOsciRegisters &regs, uint32_t reg)
{
    if (reg == regs.nStart)
        return ROLE_START;
    if (reg == regs.nStartSecond)
        return ROLE_START_SECOND;
    if (reg == regs.nStop)
        return ROLE_STOP;
    if (reg == regs.nFaultWave)
        return ROLE_FAULT;
    if (reg == regs.nSetup)
        return ROLE_SETUP;
    return ROLE_NONE;
}

// Positions count from 0, while nDriveNo in the channel records counts from 1. Any position
// outside the limit gives null.
CMachine *DriveAt(int position)
{
    if (position < 0 || position >= OSCI_MAX_DRIVES)
        return nullptr;
    return g_ProjectManage.GetMachineAt(position);
}

// Accepts null, so the result of DriveAt can be passed straight in. Link state 0 is the online
// one.
bool IsOnline(const CMachine *pMachine)
{
    return pMachine && pMachine->m_nLinkState == 0;
}

// Does not test for null; callers ask IsOnline first.
bool IsEthernet(const CMachine *pMachine)
{
    return pMachine->GetLinkKind() == 1;
}

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

} // namespace

COsciCapture::COsciCapture(IOsciCaptureHost *pHost) : CMessageWnd(nullptr), m_pHost(pHost)
{
    m_TimeOfDayMs = &GetOsciTimeOfDayMs;
    g_nOsciPacketMs = m_nPacketMs;
    m_Trend.m_nPacketMs = m_nPacketMs;
    m_Trend.m_fSpanSeconds = m_fSpanSeconds;
    // Counts 64 units for each packet period: 10 s at 32 ms per packet gives 640000 / 32 = 20000.
    // BeginRun computes it again with the packet time then in force.
    m_Trend.SetVisibleSpan(int(m_fSpanSeconds * 1000 * 64) / m_nPacketMs);
    m_Trend.m_ShowMessage = [this](const QString &text) { m_pHost->ShowMessage(text); };
    m_nSavedEthTimeOut = g_EthTimeOut;
    m_nSavedEthRetry = g_EthRetry;
    g_bOsciFaultMode = 0;
    g_bOsciFromFile = 0;
    g_bOsciUnsaved = 0;
    g_bOsciRedrawRequest = 0;
    // The drives belong to the project, not to this capture, so marks from an earlier capture are
    // wiped here.
    for (CMachine *drive : g_ProjectManage.m_MachineList) {
        drive->m_nOsciChannels = 0;
        drive->m_bOsciActive = false;
    }
    m_WatchTimer.setInterval(200);
    QObject::connect(&m_WatchTimer, &QTimer::timeout, &m_WatchTimer, [this] { WatchTick(); });
}

COsciCapture::~COsciCapture()
{
    m_WatchTimer.stop();
    for (tagOsciSelect &s : g_OsciSelect)
        s = tagOsciSelect();
    {
        // No intake call runs on past this point.
        std::unique_lock<std::shared_mutex> lock(g_ProjectManage.m_ListLock);
        // Cleared only if it still points here, so another capture that has registered itself
        // meanwhile keeps its entry.
        if (g_pOsciViewReady == this)
            g_pOsciViewReady = nullptr;
    }
    // The Ethernet settings the user chose must outlive the view.
    RestoreEthOverride();
    m_Trend.ClearAll();
    ResetChannelBuffers();
    for (CMachine *drive : g_ProjectManage.m_MachineList)
        drive->m_nOsciChannels = 0;
    g_bOsciFaultMode = 0;
    g_bOsciRunning = 0;
}

void COsciCapture::OnInitialUpdate()
{
    // Set before the callbacks are registered, so the first datagram they bring can already find
    // the capture.
    g_pOsciViewReady = this;
    m_WatchTimer.start();
    RegisterOscilloCallbacks();
}

void COsciCapture::RegisterOscilloCallbacks()
{
    // The link is the user pointer, so the intake knows which link a
    // datagram came by; it is never dereferenced.
    for (CMachine *drive : g_ProjectManage.m_MachineList) {
        CCommuManage *link = drive->m_pCommuManage;
        if (!link)
            break;
        link->UserSetOscilloCallBack(&COsciCapture::SFunCallback_Oscillo, link);
    }
}

// The reverse of DriveAt: gives the place in the machine list, or -1 for a drive that is not
// listed or stands beyond OSCI_MAX_DRIVES.
int COsciCapture::PositionOf(const CMachine *pMachine) const
{
    int position = 0;
    for (const CMachine *drive : g_ProjectManage.m_MachineList) {
        if (position >= OSCI_MAX_DRIVES)
            break;
        if (drive == pMachine)
            return position;
        ++position;
    }
    return -1;
}

// Only hands the write over as a task; the handshake goes on in OnOsciWriteDone when the reply is
// handled.
bool COsciCapture::WriteRegister(CMachine *pMachine, uint32_t reg)
{
    return pMachine->AddCommandTask(int(reg), 6, 1, nullptr);
}

// A drive counts as active from its set-up reply on, not from the start command; AnyDriveStarting
// covers the time before.
bool COsciCapture::AnyDriveActive() const
{
    for (const CMachine *drive : g_ProjectManage.m_MachineList)
        if (drive->m_bOsciActive)
            return true;
    return false;
}

bool COsciCapture::AnyDriveToStart() const
{
    int position = 0;
    for (const CMachine *drive : g_ProjectManage.m_MachineList) {
        if (position++ >= OSCI_MAX_DRIVES)
            break;
        if (drive->m_nOsciChannels > 0 && IsOnline(drive))
            return true;
    }
    return false;
}

// StartDrive sets m_InRun and a stop, a failure or the end of the run clears it. The flag stays
// set while the drive delivers, so true does not mean that the handshake is still open.
bool COsciCapture::AnyDriveStarting() const
{
    for (const auto &flag : m_InRun)
        if (flag)
            return true;
    return false;
}

void COsciCapture::RecomputeChannelScaling()
{
    const int drives = g_ProjectManage.GetMachineCount();
    for (tagOsciChannel &rec : g_OsciChannel) {
        const int driveNo = rec.nDriveNo;
        if (!rec.bInUse || driveNo < 1 || driveNo > drives || driveNo > OSCI_MAX_DRIVES)
            continue;
        const CMachine *drive = g_ProjectManage.GetMachineAt(driveNo - 1);
        // The table pointer is loaded once, so the range check and the access below use the same
        // table even if the drive gets another one meanwhile.
        const tagSignalTable *table = drive ? drive->m_pSignalTable.load() : nullptr;
        if (table && rec.nSignalIndex >= 0 && rec.nSignalIndex < table->nRows)
            ApplySignalConversion(rec, table->items[rec.nSignalIndex], drive);
    }
}

// ---- starting ---------------------------------------------------------------

void COsciCapture::StartOscilloscope()
{
    m_pHost->UpdateListRows();
    g_bOsciUnsaved = 0;
    g_bOsciFaultMode = 0;
    m_bFaultRequested = 0;
    // Start after a pause only resumes the display: nothing is cleared and no drive is written to.
    // The trend goes live only if the run is still on.
    if (m_bPaused) {
        m_bPaused = 0;
        m_Trend.m_bLive = m_bRunning.load();
        m_Trend.m_bPaused = 0;
        return;
    }
    // What is shown stays while no drive can start.
    if (!m_bRunning && AnyDriveToStart())
        ClearForRun();
    RecomputeChannelScaling();
    int remaining = g_OsciChannelCount;
    int position = 0;
    for (CMachine *drive : g_ProjectManage.m_MachineList) {
        if (position >= OSCI_MAX_DRIVES)
            break;
        // Offline drives are subtracted too, since their channels are part of the total. With 3
        // channels, 2 on an offline drive and 1 on the next, it goes 3, 1, 0 and the loop ends
        // there.
        remaining -= drive->m_nOsciChannels;
        if (drive->m_nOsciChannels > 0 && IsOnline(drive)) {
            // Failures of an earlier attempt must not use up the tries of this one.
            std::fill(std::begin(m_WriteFailures[position]), std::end(m_WriteFailures[position]), uint8_t(0));
            if (IsEthernet(drive))
                StartDrive(position, drive);
            else
                StartSerialDrive(position, drive);
        }
        if (remaining <= 0)
            break;
        ++position;
    }
}

void COsciCapture::ClearForRun()
{
    m_Trend.ClearAll();
    // Tells BeginRun that the rings are already empty. Without it, BeginRun would clear again and
    // lose the packets that came in during the handshake.
    m_bClearedForRun = true;
    for (int position = 0; position < OSCI_DRIVE_SLOTS; ++position) {
        m_Streams[position].Reset();
        m_nShownDropped[position] = 0;
        m_nShownRestarts[position] = 0;
    }
}

void COsciCapture::StartDrive(int position, CMachine *pMachine)
{
    // A drive that joins a run counts its stream from its first packet.
    if (!m_InRun[position]) {
        m_Streams[position].Reset();
        m_nShownDropped[position] = 0;
        m_nShownRestarts[position] = 0;
    }
    // Set before the write is handed over, so a failure reply for one drive does not restore the
    // Ethernet settings while this one is still in its handshake.
    m_InRun[position] = 1;
    pMachine->AddOscilloKeepAliveTask();
    WriteRegister(pMachine, OsciRegistersOf(pMachine->GetModelName()).nStart);
}

// A serial drive has no register handshake: no start, second-step or set-up write is sent. The
// slot words are built first, and the packet number is back at 0 before the slots take effect.
void COsciCapture::StartSerialDrive(int position, CMachine *pMachine)
{
    int16_t slotWords[OSCI_SERIAL_SLOTS];
    BuildSerialSlots(position, slotWords);
    pMachine->StartSampling();
    m_nSerialPacket[position] = 0;
    SetSerialSlots(position, slotWords);
}

// Builds one word for each register from the table's first row to its last, so the rows must be in
// ascending register order. Returns false unless all channels of the drive found a slot, because a
// partial set-up would leave some without data.
bool COsciCapture::BuildSetupBlock(int position, std::vector<uint16_t> *words, int *firstRegister) const
{
    const CMachine *drive = DriveAt(position);
    const tagSignalTable *table = drive ? drive->m_pSignalTable.load() : nullptr;
    if (!table || table->nRows <= 0 || table->nRows > SIGNAL_TABLE_SIZE)
        return false;
    const int first = table->items[0].nValue1;
    // First row 100 and last row 115 give 16 words; a longer span is cut to what one task can
    // carry. Channels beyond the cut are not placed, and the block is then refused.
    const int count = std::min(table->items[table->nRows - 1].nValue1 - first + 1, TASK_DATA_WORDS);
    if (count < 1)
        return false;
    words->assign(size_t(count), 0);
    *firstRegister = first;
    return PlaceChannels(position, first, count, words->data()) >= drive->m_nOsciChannels;
}

int COsciCapture::PlaceChannels(int position, int first, int slotCount, uint16_t *words) const
{
    const CMachine *drive = DriveAt(position);
    const int wanted = drive ? int(drive->m_nOsciChannels) : 0;
    int placed = 0;
    for (int k = 0; k < OSCI_CHANNEL_COUNT && placed < wanted; ++k) {
        const tagOsciChannel &rec = g_OsciChannel[k];
        if (rec.nDriveNo != position + 1)
            continue;
        const int slot = rec.nSlotRegister - first;
        if (slot < 0 || slot >= slotCount)
            continue;
        // The channel index is stored plus one, so that 0 can mean an unused slot. Channel index 2
        // with slot register 105 and first register 100 puts 3 into word 5.
        words[slot] = uint16_t(k + 1);
        ++placed;
    }
    return placed;
}

bool COsciCapture::SendSetupBlock(int position)
{
    std::vector<uint16_t> words;
    int first = 0;
    CMachine *drive = DriveAt(position);
    if (!drive || !BuildSetupBlock(position, &words, &first))
        return false;
    return drive->AddCommandTask(first, 7, int(words.size()), words.data());
}

// ---- the handshake ------------------------------------------------------------

void COsciCapture::QueueParameterReads(CMachine *pMachine, int period)
{
    // The conversion kinds read parameters from the drive's cache.
    const QString model = pMachine->GetModelName();
    // These models get one block read from 2900 in place of the blocks at 0 and 200.
    if (model == QLatin1String("KQ6600") || model == QLatin1String("KQ900RECTIFIER") ||
        model == QLatin1String("KQ4400RECTIFIER")) {
        pMachine->AddReadTask(10, 2900, period);
    } else {
        pMachine->AddReadTask(10, 0, period);
        pMachine->AddReadTask(10, 200, period);
    }
}

void COsciCapture::QueueChannelParameterReads(CMachine *pMachine, int driveNo)
{
    std::vector<int> queued;
    for (const tagOsciChannel &c : g_OsciChannel) {
        const tagSignalItem *row = c.pSignalRow;
        // Kinds 2, 4, 5 and 6 pass the two tests; the others are left out here.
        const bool byParameter = c.nConvKind == 2 || c.nConvKind >= 4;
        if (!c.bInUse || c.nDriveNo != driveNo || !row || !byParameter || c.nConvKind > 6)
            continue;
        // The term count comes from the signal table, so it is held within the size of the terms
        // array.
        for (int k = 0; k < std::clamp<int>(row->nTerms, 0, OSCI_MAX_PARAMS); ++k) {
            const int word = row->terms[k].nValue;
            const int reg = pMachine->GetCodeAddress(CodeWordGroup(word) & 0xFF, CodeWordIndex(word) & 0xFF);
            // A negative address means the parameter is not known for this drive. Channels often
            // share parameters, so each register is asked for once.
            if (reg < 0 || std::find(queued.begin(), queued.end(), reg) != queued.end())
                continue;
            queued.push_back(reg);
            pMachine->AddReadTask(1, reg, 0);
        }
    }
}

// Entry for the reply to every scope write. The parameter reads are renewed whatever the result; a
// good result then moves the handshake on and a bad one repeats the same step. Replies during a
// change of the machine list are dropped, as positions are not reliable then.
void COsciCapture::OnOsciWriteDone(CMachine *pMachine, uint32_t reply)
{
    if (g_bMachineListChanging)
        return;
    const int position = PositionOf(pMachine);
    if (position < 0)
        return;
    const uint32_t reg = RegisterResultRegister(reply);
    const uint8_t result = RegisterResultCode(reply);
    QueueParameterReads(pMachine, 1000);
    if (result != 0) {
        RepeatFailedWrite(position, pMachine, reg, result);
        return;
    }
    const int role = RoleOf(OsciRegistersOf(pMachine->GetModelName()), reg);
    // A success clears the count, so only failures in a row lead to giving up.
    if (role != ROLE_NONE)
        m_WriteFailures[position][role] = 0;
    OnWriteDone(position, pMachine, reg);
}

// Returns true only if the write was handed over again. A register write is dropped once the drive
// is offline, a set-up block once the drive has no channels left, and an unknown register at once.
bool COsciCapture::RepeatFailedWrite(int position, CMachine *pMachine, uint32_t reg, uint8_t result)
{
    const int role = RoleOf(OsciRegistersOf(pMachine->GetModelName()), reg);
    const bool registerWrite = role == ROLE_START || role == ROLE_START_SECOND || role == ROLE_STOP ||
                               role == ROLE_FAULT;
    if (registerWrite && !IsOnline(pMachine))
        return false;
    if (role == ROLE_SETUP && pMachine->m_nOsciChannels <= 0)
        return false;
    if (!registerWrite && role != ROLE_SETUP)
        return false;
    // The failure that reaches the limit is not repeated: with a limit of 3, two repeats go out
    // and the third failure gives the drive up. The count is cleared for the next start.
    if (++m_WriteFailures[position][role] >= WRITE_TRIES) {
        m_WriteFailures[position][role] = 0;
        GiveUpDrive(position, pMachine, reg, result);
        return false;
    }
    // The set-up block is built afresh, so the repeat carries the channels as they are now.
    return role == ROLE_SETUP ? SendSetupBlock(position) : WriteRegister(pMachine, reg);
}

// Takes one drive out of the run and leaves the others going. Its own flags must be cleared first,
// or the checks below would still count it.
void COsciCapture::GiveUpDrive(int position, CMachine *pMachine, uint32_t reg, uint8_t result)
{
    m_InRun[position] = 0;
    pMachine->m_bOsciActive = false;
    if (m_nFaultPosition == position)
        m_bFaultRequested = 0;
    m_pHost->ShowStatusText(FormatText(Text("IDS_CFormviewOsciView_str30"), CProjectManage::GetMachineName(pMachine),
                                       unsigned(reg), pMachine->GetCommErrorText(result)));
    if (AnyDriveActive() || AnyDriveStarting())
        return;
    // A running capture is closed in full, which also restores the Ethernet settings. If the
    // handshake failed before BeginRun, only those settings need undoing.
    if (m_bRunning)
        EndRun(true);
    else
        RestoreEthOverride();
}

// Each reply triggers the next step: start, second start, set-up block, then the run. A drive that
// has gone offline in between gets no further start write, and its handshake rests there.
void COsciCapture::OnWriteDone(int position, CMachine *pMachine, uint32_t reg)
{
    const tagOsciRegisters &regs = OsciRegistersOf(pMachine->GetModelName());
    switch (RoleOf(regs, reg)) {
    case ROLE_START:
        if (IsOnline(pMachine))
            WriteRegister(pMachine, regs.nStartSecond);
        break;
    case ROLE_START_SECOND:
        if (IsOnline(pMachine))
            OnSecondStepDone(position, pMachine);
        break;
    case ROLE_SETUP: OnSetupDone(position, pMachine); break;
    case ROLE_STOP: OnStopDone(position, pMachine); break;
    case ROLE_FAULT:
        m_nFaultPosition = position;
        // Fault mode begins only when the drive has accepted the request, not when it is sent.
        g_bOsciFaultMode = 1;
        break;
    default: break;
    }
}

void COsciCapture::OnSecondStepDone(int position, CMachine *pMachine)
{
    // Taken once for all drives. A second call would save the temporary values as the user's own,
    // and they could not be restored.
    if (!m_bEthOverride)
        SetEthOverride();
    if (pMachine->m_nOsciChannels <= 0 || SendSetupBlock(position))
        return;
    // The drive would wait for ever for a block that is never sent.
    m_InRun[position] = 0;
    m_pHost->ShowMessage(FormatText(Text("IDS_CFormviewOsciView_str31"), CProjectManage::GetMachineName(pMachine)));
    // Other drives may still need the longer timeout, so it goes back only when none is running or
    // starting.
    if (!m_bRunning && !AnyDriveActive() && !AnyDriveStarting())
        RestoreEthOverride();
}

void COsciCapture::OnSetupDone(int position, CMachine *pMachine)
{
    pMachine->m_bOsciActive = true;
    m_bHaveRecord = 1;
    // The blocks kept fresh need not hold every parameter the conversions
    // of the drive's channels name.
    QueueChannelParameterReads(pMachine, position + 1);
    // The first drive to finish its set-up begins the run; later ones join it without clearing
    // what is already recorded.
    if (!m_bRunning)
        BeginRun();
}

void COsciCapture::BeginRun()
{
    // The packets a drive sent before its set-up reply was handled are kept.
    if (!m_bClearedForRun)
        ClearForRun();
    m_bClearedForRun = false;
    m_Trend.m_nPacketMs = g_nOsciPacketMs;
    // The packet time is a divisor here; with 0 or less the visible span stays as it was.
    if (g_nOsciPacketMs > 0)
        m_Trend.SetVisibleSpan(int(m_fSpanSeconds * 1000 * 64) / g_nOsciPacketMs);
    m_bCaptureUnsaved = 1;
    g_bOsciFaultMode = 0;
    m_bRunning = 1;
    g_bOsciRunning = 1;
    if (m_bNewReplay) {
        m_bNewReplay = 0;
        m_nRecordCount = 0;
        m_nRecord = 1;
    }
    m_bPaused = 0;
    m_Trend.m_bPaused = 0;
    m_Trend.m_bLive = 1;
    m_Trend.SetStartTime(GetOsciLocalTime());
    g_bOsciFromFile = 0;
    m_nQuietTicks = 0;
    // The watch starts from the present packet count, so packets from before the run do not pass
    // for new traffic.
    m_nLastPacketsSeen = m_nPacketsReceived;
    m_bWatchStopped = false;
}

void COsciCapture::OnStopDone(int position, CMachine *pMachine)
{
    pMachine->m_bOsciActive = false;
    m_InRun[position] = 0;
    // The run goes on while another drive is active; the last stop reply ends it.
    if (AnyDriveActive())
        return;
    EndRun(true);
}

bool COsciCapture::RequestFaultWaveform(CMachine *pMachine)
{
    const int position = PositionOf(pMachine);
    if (position < 0 || !IsOnline(pMachine))
        return false;
    // Noted before the write, so GiveUpDrive can withdraw the request if this drive keeps refusing
    // it.
    m_nFaultPosition = position;
    m_bFaultRequested = 1;
    m_WriteFailures[position][ROLE_FAULT] = 0;
    return WriteRegister(pMachine, OsciRegistersOf(pMachine->GetModelName()).nFaultWave);
}

// Shows a status text only for counters that differ from what was last shown, so repeated calls do
// not repeat a message. The shown values are reset together with the streams; otherwise a new run
// would report a change at once.
void COsciCapture::ReportStreams()
{
    int position = 0;
    for (const CMachine *drive : g_ProjectManage.m_MachineList) {
        if (position >= OSCI_MAX_DRIVES)
            break;
        const COsciStreamSequence &stream = m_Streams[position];
        const uint32_t restarts = stream.Restarts(), dropped = stream.Dropped();
        if (restarts != m_nShownRestarts[position]) {
            m_nShownRestarts[position] = restarts;
            m_pHost->ShowStatusText(
                FormatText(Text("IDS_CFormviewOsciView_str41"), CProjectManage::GetMachineName(drive)));
        }
        if (dropped != m_nShownDropped[position]) {
            m_nShownDropped[position] = dropped;
            m_pHost->ShowStatusText(
                FormatText(Text("IDS_CFormviewOsciView_str40"), CProjectManage::GetMachineName(drive), dropped));
        }
        ++position;
    }
}

// ---- the Ethernet settings during a run -----------------------------------------

void COsciCapture::SetEthOverride()
{
    // The user's values must be read before they are overwritten below.
    m_nSavedEthTimeOut = g_EthTimeOut;
    m_nSavedEthRetry = g_EthRetry;
    SetEthTimeOut(OSCI_ETH_TIMEOUT);
    SetEthRetry(OSCI_ETH_RETRY);
    m_bEthOverride = true;
}

void COsciCapture::RestoreEthOverride()
{
    if (!m_bEthOverride)
        return;
    // Cleared first, so calls from several stop paths restore only once and a later change by the
    // user is not overwritten.
    m_bEthOverride = false;
    SetEthTimeOut(m_nSavedEthTimeOut);
    SetEthRetry(m_nSavedEthRetry);
}

// ---- the end of a run -------------------------------------------------------------

void COsciCapture::EndRun(bool restoreEth)
{
    // Done before the running check, because the settings are already changed during the
    // handshake, when no run exists yet.
    if (restoreEth)
        RestoreEthOverride();
    // Every stop reply, detach and close may end the run; only the first does.
    if (!m_bRunning)
        return;
    ReportStreams();
    m_bPaused = 0;
    m_bRunning = 0;
    m_Trend.m_bLive = 0;
    m_Trend.m_bPaused = 0;
    g_bOsciRunning = 0;
    for (auto &flag : m_InRun)
        flag = 0;
    if (g_OsciChannelCount > 0) {
        // The segment is copied while the ring is still in ring order.
        if (g_bOsciAutoSave)
            m_Trend.FlushAutoSave();
        // After the flush, as a segment names its samples by ring position and moving them would
        // make those positions wrong. The replay is saved from the ordered ring.
        m_Trend.LinearizeRing();
        m_pHost->SaveCaptureToReplay();
    } else {
        m_Trend.ClearAll();
    }
    for (tagOsciChannel &rec : g_OsciChannel)
        rec.bPeakValid = 0;
}

// An Ethernet drive is only told to stop, and OnStopDone finishes the job when its reply comes. A
// serial drive has no such reply, so its state and perhaps the run end here.
void COsciCapture::StopMachine(int position)
{
    if (g_bMachineListChanging)
        return;
    CMachine *drive = DriveAt(position);
    if (!IsOnline(drive))
        return;
    if (IsEthernet(drive)) {
        WriteRegister(drive, OsciRegistersOf(drive->GetModelName()).nStop);
        return;
    }
    drive->m_bOsciActive = false;
    drive->StopSampling();
    if (!AnyDriveActive())
        EndRun(false);
}

void COsciCapture::StopOscilloscope()
{
    if (g_bMachineListChanging)
        return;
    int position = 0;
    for (CMachine *drive : g_ProjectManage.m_MachineList) {
        if (position >= OSCI_MAX_DRIVES)
            break;
        if (IsOnline(drive) && drive->m_nOsciChannels > 0) {
            if (IsEthernet(drive)) {
                WriteRegister(drive, OsciRegistersOf(drive->GetModelName()).nStop);
            } else {
                drive->m_bOsciActive = false;
                drive->StopSampling();
                // Ends the run at the first serial drive; for further ones the call returns early
                // because m_bRunning is already 0.
                EndRun(false);
            }
        }
        // Cleared for offline drives as well, which will send no stop reply. The first stop reply
        // that arrives then finds no active drive and ends the run.
        drive->m_bOsciActive = false;
        ++position;
    }
}

void COsciCapture::DetachMachine(int position)
{
    CMachine *drive = DriveAt(position);
    if (drive)
        drive->m_bOsciActive = false;
    if (position >= 0 && position < OSCI_DRIVE_SLOTS)
        m_InRun[position] = 0;
    if (m_bRunning) {
        const int drives = std::min(g_ProjectManage.GetMachineCount(), OSCI_MAX_DRIVES);
        bool other = false;
        for (const tagOsciChannel &rec : g_OsciChannel) {
            const int driveNo = rec.nDriveNo;
            // The run survives if a channel belongs to another drive that is online. Position 2 is
            // drive number 3, hence the + 1 in the comparison.
            if (driveNo >= 1 && driveNo <= drives && driveNo != position + 1 && IsOnline(DriveAt(driveNo - 1)))
                other = true;
        }
        if (!other)
            EndRun(true);
    }
    if (!g_bMachineListChanging)
        m_pHost->RefreshChannelValues();
}

// The channels are matched with the project before the snapshot, so the snapshot holds the matched
// state. It is skipped in fault mode, and the run is ended last in either case.
void COsciCapture::CloseOscilloscope()
{
    if (g_OsciChannelCount > 0) {
        m_pHost->ResyncChannelsWithProject();
        if (!g_bOsciFaultMode)
            m_pHost->SaveChannelSnapshot();
    }
    EndRun(true);
}

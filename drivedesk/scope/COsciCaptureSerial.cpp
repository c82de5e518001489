// COsciCapture: the serial feed, which turns a serial drive's polled status
// words into 64-sample packets, and the 200 ms watch over a run.
//
// Packet number p of a serial drive stands for the time p x 32 ms after its
// first poll of the run; each poll fills the packets since the previous one
// with a straight ramp from the previous value of each signal to the new one.
#include "COsciCapture.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "LanguageText.h"

#include <algorithm>

namespace {

constexpr uint32_t DAY_MS = 86400000u;
// Stored packets that do not change for this many ticks (3 s) stop the run.
constexpr int QUIET_TICKS = 15;

CMachine *DriveAt(int position)
{
    if (position < 0 || position >= OSCI_MAX_DRIVES)
        return nullptr;
    return g_ProjectManage.GetMachineAt(position);
}

// Status word s + 1 samples slot s; the table has 100 words.
bool SlotHasWord(int slot)
{
    return slot >= 0 && slot + 1 < STATUS_TABLE_SIZE;
}

// The row of the drive's serial signal table whose slot register is first + slot.
const tagSignalItem *SlotRow(const tagSignalTable &table, int slot)
{
    const int rows = std::min<int>(table.nRows, SIGNAL_TABLE_SIZE);
    if (rows <= 0)
        return nullptr;
    const int reg = table.items[0].nValue1 + slot;
    for (int r = 0; r < rows; ++r)
        if (table.items[r].nValue1 == reg)
            return &table.items[r];
    return nullptr;
}

// Sample j (1 .. steps) of the straight ramp from prev to cur over steps
// samples; the ramp ends on cur.
uint16_t RampSample(int64_t prev, int64_t cur, int64_t j, int64_t steps)
{
    return uint16_t(prev + (cur - prev) * j / steps);
}

} // namespace

void COsciCapture::BuildSerialSlots(int position, int16_t *slotWords) const
{
    std::fill(slotWords, slotWords + OSCI_SERIAL_SLOTS, int16_t(0));
    const CMachine *drive = DriveAt(position);
    const tagSignalTable *table = drive ? drive->m_pSignalTable.load() : nullptr;
    if (!table || table->nRows <= 0)
        return;
    uint16_t words[OSCI_SERIAL_SLOTS] = {};
    PlaceChannels(position, table->items[0].nValue1, OSCI_SERIAL_SLOTS, words);
    std::copy(std::begin(words), std::end(words), slotWords);
}

void COsciCapture::SetSerialSlots(int position, const int16_t *slotWords)
{
    CMachine *drive = DriveAt(position);
    if (!drive || !slotWords)
        return;
    m_bSlotsBusy = 1;
    std::copy(slotWords, slotWords + OSCI_SERIAL_SLOTS, m_SerialSlots[position]);
    // Every new row is sampled: the drive's reads are rebuilt once when any
    // row was added.
    bool added = false;
    for (int s = 0; s < OSCI_SERIAL_SLOTS; ++s) {
        if (!slotWords[s] || !SlotHasWord(s))
            continue;
        std::list<int32_t> &rows = drive->m_SampleRows;
        if (std::find(rows.begin(), rows.end(), s + 1) == rows.end()) {
            rows.push_back(s + 1);
            added = true;
        }
    }
    if (added)
        drive->StartSampling();
    m_bSlotsBusy = 0;
    drive->m_bOsciActive = true;
    if (!m_bRunning) {
        m_bHaveRecord = 1;
        BeginRun();
    }
}

void COsciCapture::AppendPolledSample(int, int position, uint32_t previousPacket, int)
{
    CMachine *drive = DriveAt(position);
    if (!drive)
        return;
    const uint32_t now = m_TimeOfDayMs();
    if (previousPacket == 0) {
        // The first poll of the run: the values the first ramps start from.
        m_nSerialPacket[position] = 1;
        m_SerialStage[position] = 1;
        m_nLastPollMs[position] = int32_t(now);
        for (int s = 0; s < OSCI_SERIAL_SLOTS - 1; ++s)
            m_PrevWords[position][s] =
                m_SerialSlots[position][s] && SlotHasWord(s) ? drive->m_StatusWords[s + 1].load() : int16_t(0);
        return;
    }
    const uint32_t first = uint32_t(m_nLastPollMs[position]);
    const uint32_t elapsed = now >= first ? now - first : now + DAY_MS - first;
    const uint32_t newest = elapsed >> 5;
    uint32_t p0 = previousPacket;
    if (m_SerialStage[position] != 2) {
        // Still inside packet 0 of the first poll: nothing to build yet.
        if (newest == 0)
            return;
        p0 = 0;
        m_SerialStage[position] = 2;
    }
    m_nSerialPacket[position] = newest;
    if (m_bSlotsBusy || newest < p0)
        return;
    FeedSerialPackets(position, drive, p0, newest);
}

void COsciCapture::FeedSerialPackets(int position, CMachine *pMachine, uint32_t p0, uint32_t last)
{
    const tagSignalTable *table = pMachine->m_pSignalTable;
    if (!table)
        return;
    struct tagSlotRamp {
        uint16_t channel;
        uint16_t slotRegister;
        int64_t prev;
        int64_t cur;
    };
    std::vector<tagSlotRamp> ramps;
    for (int s = 0; s < OSCI_SERIAL_SLOTS - 1; ++s) {
        const int16_t c = m_SerialSlots[position][s];
        const tagSignalItem *row = c > 0 && SlotHasWord(s) ? SlotRow(*table, s) : nullptr;
        if (!row)
            continue;
        const int16_t prev = m_PrevWords[position][s];
        const int16_t cur = pMachine->m_StatusWords[s + 1];
        // A scale of 0 counts as unsigned.
        const bool isSigned = row->nScale < 0;
        ramps.push_back({uint16_t(c), uint16_t(row->nValue1), isSigned ? int64_t(prev) : int64_t(uint16_t(prev)),
                         isSigned ? int64_t(cur) : int64_t(uint16_t(cur))});
        m_PrevWords[position][s] = cur;
    }
    const bool take = !g_bOsciFaultMode;
    const int64_t steps = (int64_t(last) - int64_t(p0) + 1) * OSCI_PACKET_SAMPLES;
    // Older packets than a ring holds would be overwritten at once.
    const uint32_t from = last - p0 >= uint32_t(OSCI_RING_PACKETS) ? last - uint32_t(OSCI_RING_PACKETS - 1) : p0;
    const COsciDriveStates drives = COsciDriveStates::FromList(g_ProjectManage.m_MachineList);
    for (uint32_t p = from;; ++p) {
        if (take && (m_bRunning || p <= 5)) {
            const int64_t done = int64_t(p - p0) * OSCI_PACKET_SAMPLES;
            for (const tagSlotRamp &ramp : ramps) {
                tagEthernetOscilloBody item;
                item.Channel = uint16_t(ramp.channel - 1);
                item.Sequence = ramp.slotRegister;
                for (int k = 0; k < OSCI_PACKET_SAMPLES; ++k)
                    item.Sample[k] = RampSample(ramp.prev, ramp.cur, done + k + 1, steps);
                if (m_Trend.AddPacket(&item, p, drives))
                    ++m_nPacketsReceived;
            }
        }
        if (p == last)
            break;
    }
}

void COsciCapture::RemoveMachineSlot(int position)
{
    if (position < 0 || position >= OSCI_DRIVE_SLOTS)
        return;
    // The drives behind the deleted one move down one position.
    const int count = g_ProjectManage.GetMachineCount();
    for (int i = position; i + 1 < OSCI_DRIVE_SLOTS; ++i) {
        const CMachine *drive = i < count ? g_ProjectManage.GetMachineAt(i) : nullptr;
        if (drive && drive->GetLinkKind() == 0) {
            m_nSerialPacket[i] = m_nSerialPacket[i + 1];
            m_nLastPollMs[i] = m_nLastPollMs[i + 1];
            m_SerialStage[i] = m_SerialStage[i + 1];
            std::copy(std::begin(m_SerialSlots[i + 1]), std::end(m_SerialSlots[i + 1]), m_SerialSlots[i]);
            std::copy(std::begin(m_PrevWords[i + 1]), std::end(m_PrevWords[i + 1]), m_PrevWords[i]);
        }
        m_InRun[i] = m_InRun[i + 1].load();
        m_Streams[i].CopyFrom(m_Streams[i + 1]);
        m_nShownDropped[i] = m_nShownDropped[i + 1];
        m_nShownRestarts[i] = m_nShownRestarts[i + 1];
        std::copy(std::begin(m_WriteFailures[i + 1]), std::end(m_WriteFailures[i + 1]), m_WriteFailures[i]);
    }
    // Positions past the last drive hold nothing for a drive added later.
    for (int i = std::max(count, 0); i < OSCI_DRIVE_SLOTS; ++i) {
        m_nSerialPacket[i] = 0;
        m_nLastPollMs[i] = 0;
        m_SerialStage[i] = 0;
        std::fill(std::begin(m_SerialSlots[i]), std::end(m_SerialSlots[i]), int16_t(0));
        std::fill(std::begin(m_PrevWords[i]), std::end(m_PrevWords[i]), int16_t(0));
        m_InRun[i] = 0;
        std::fill(std::begin(m_WriteFailures[i]), std::end(m_WriteFailures[i]), uint8_t(0));
        m_Streams[i].Reset();
        m_nShownDropped[i] = 0;
        m_nShownRestarts[i] = 0;
    }
    const int fault = m_nFaultPosition;
    if (fault == position)
        m_nFaultPosition = -1;
    else if (fault > position)
        m_nFaultPosition = fault - 1;
}

void COsciCapture::WatchTick()
{
    if (g_bMachineListChanging || !m_bRunning)
        return;
    ReportStreams();
    // A serial drive that left the run starts a fresh snapshot at its next poll.
    int position = 0;
    for (const CMachine *drive : g_ProjectManage.m_MachineList) {
        if (position >= OSCI_MAX_DRIVES)
            break;
        const bool owns = std::any_of(std::begin(g_OsciChannel), std::end(g_OsciChannel),
                                      [position](const tagOsciChannel &c) { return c.nDriveNo == position + 1; });
        if (owns && (drive->m_nLinkState != 0 || (drive->GetLinkKind() == 0 && !drive->m_bOsciActive)))
            m_nSerialPacket[position] = 0;
        ++position;
    }
    // Stored packets, not datagrams: a stream whose datagrams are all
    // refused has fallen silent too.
    const int stored = m_nPacketsReceived;
    if (stored != m_nLastPacketsSeen) {
        m_nQuietTicks = 0;
        m_nLastPacketsSeen = stored;
    } else if (++m_nQuietTicks >= QUIET_TICKS && !m_bWatchStopped) {
        m_nQuietTicks = 0;
        m_bWatchStopped = true;
        StopOscilloscope();
        m_pHost->ShowMessage(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str32")));
    }
    if (stored > 10000) {
        m_nPacketsReceived -= stored;
        m_nLastPacketsSeen = 0;
    }
}

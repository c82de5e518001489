// COsciCapture: the UDP sample intake and the fault-waveform upload.
//
// OnOscilloData runs on a link's oscilloscope receive thread with that
// transport's lock held. Live packets are stored there; a fault upload is
// copied and handed to the user-interface thread, which builds the channels
// the drive announces, shows messages and writes dumps.
#include "COsciCapture.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "LanguageText.h"
#include "OsciWrongDump.h"
#include "TextFormat.h"

#include <QFileInfo>

#include <algorithm>
#include <shared_mutex>

namespace {

constexpr UINT WM_OSCI_FAULT_DATAGRAMS = WM_APP + 0x40;

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// The item as stored: the drive counts channels from 1, the rings from 0;
// channel 0 becomes 65,535 and is dropped with every other one above 19.
tagEthernetOscilloBody ZeroBased(const tagEthernetOscilloBody &item)
{
    tagEthernetOscilloBody copy = item;
    copy.Channel = uint16_t(item.Channel - 1u);
    return copy;
}

const tagSignalTable *SignalTableOfDrive(int driveNo)
{
    const CMachine *drive = OsciDriveOfNumber(driveNo);
    return drive ? drive->m_pSignalTable.load() : nullptr;
}

// The first row of the table carrying the id; -1 when none does.
int RowOfSignal(const tagSignalTable &table, int signal)
{
    const int rows = std::min<int>(table.nRows, SIGNAL_TABLE_SIZE);
    for (int r = 0; r < rows; ++r)
        if (table.items[r].nSignal == signal)
            return r;
    return -1;
}

bool SignalInRange(const tagSignalTable &table, int signal)
{
    if (table.nRows <= 0)
        return false;
    // Each bit signal takes 17 rows but one id.
    const int first = table.items[0].nSignal;
    const int bound = first + table.nRows - table.nFlagged + table.nFlagged / 17;
    return signal >= first && signal <= bound && RowOfSignal(table, signal) >= 0;
}

QString ProjectFolder()
{
    const QString path = g_ProjectManage.GetProjectPath();
    return path.isEmpty() ? QString() : QFileInfo(path).path();
}

} // namespace

void COsciCapture::SFunCallback_Oscillo(void *pUser, uint32_t nSender, uint16_t nCount, uint16_t nWord,
                                        uint32_t nPacket, tagEthernetOscilloBody *pBody)
{
    // While drives are added or removed the datagram is dropped: waiting
    // here could hold up the removal, which waits for this thread.
    std::shared_lock<std::shared_mutex> lock(g_ProjectManage.m_ListLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    COsciCapture *self = g_pOsciViewReady;
    if (self)
        self->OnOscilloData(pUser, nSender, nCount, nWord, nPacket, pBody);
}

int COsciCapture::SenderPosition(const void *pLink, uint32_t nSender, bool faultMode) const
{
    const int faultPosition = m_nFaultPosition;
    int position = 0;
    for (const CMachine *drive : g_ProjectManage.m_MachineList) {
        if (position >= OSCI_MAX_DRIVES)
            break;
        const bool taking = faultMode ? position == faultPosition : m_InRun[position] != 0;
        if (taking && drive->m_pCommuManage.load() == pLink && uint32_t(drive->m_nAddress.load()) == nSender)
            return position;
        ++position;
    }
    return -1;
}

void COsciCapture::OnOscilloData(const void *pLink, uint32_t nSender, uint16_t nCount, uint16_t, uint32_t nPacket,
                                 const tagEthernetOscilloBody *pBody)
{
    if (!pBody)
        return;
    // A fault upload may start before its command's reply has been handled.
    const bool faultMode = g_bOsciFaultMode || (m_bFaultRequested && !m_bRunning);
    const int position = SenderPosition(pLink, nSender, faultMode);
    if (position < 0)
        return;
    if (faultMode) {
        QueueFaultDatagram(nSender, nPacket, nCount, pBody);
        return;
    }
    if (!m_bRunning && nPacket > 5)
        return;
    m_Streams[position].Accept(nPacket, pBody, nCount,
                               [this](uint32_t nRing, const tagEthernetOscilloBody *pItems, size_t nItems) {
                                   StoreLive(nRing, nItems, pItems);
                               });
}

void COsciCapture::StoreLive(uint32_t nPacket, size_t nCount, const tagEthernetOscilloBody *pBody)
{
    const COsciDriveStates drives = COsciDriveStates::FromList(g_ProjectManage.m_MachineList);
    for (size_t i = 0; i < nCount; ++i) {
        const tagEthernetOscilloBody item = ZeroBased(pBody[i]);
        if (m_Trend.AddPacket(&item, nPacket, drives))
            ++m_nPacketsReceived;
    }
}

void COsciCapture::QueueFaultDatagram(uint32_t nSender, uint32_t nPacket, uint16_t nCount,
                                      const tagEthernetOscilloBody *pBody)
{
    tagFaultDatagram datagram{nSender, nPacket, std::vector<tagEthernetOscilloBody>(pBody, pBody + nCount)};
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_FaultLock);
        first = m_FaultQueue.empty();
        m_FaultQueue.push_back(std::move(datagram));
    }
    if (first)
        PostMessage(GetSafeHwnd(), WM_OSCI_FAULT_DATAGRAMS, 0, 0);
}

LRESULT COsciCapture::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_OSCI_FAULT_DATAGRAMS) {
        RunFaultDatagrams();
        return 0;
    }
    return CMessageWnd::WindowProc(message, wParam, lParam);
}

void COsciCapture::RunFaultDatagrams()
{
    // A message box shown meanwhile runs the event loop; the outer call
    // goes on with what arrives.
    if (m_bInFaultQueue)
        return;
    m_bInFaultQueue = true;
    bool refresh = false;
    for (;;) {
        tagFaultDatagram datagram;
        {
            std::lock_guard<std::mutex> lock(m_FaultLock);
            if (m_FaultQueue.empty())
                break;
            datagram = std::move(m_FaultQueue.front());
            m_FaultQueue.pop_front();
        }
        OnFaultDatagram(datagram);
        refresh = refresh || datagram.nPacket > 3;
    }
    m_bInFaultQueue = false;
    if (refresh && g_bOsciFaultMode && !g_bMachineListChanging) {
        m_pHost->RefreshChannelValues();
        m_pHost->InvalidateLabels();
    }
    // No run's timer redraws an upload: its samples are drawn as they come.
    if (g_bOsciFaultMode && !g_bMachineListChanging)
        m_pHost->InvalidateChart();
}

void COsciCapture::OnFaultDatagram(const tagFaultDatagram &datagram)
{
    // The upload may overtake its command's reply: it is fault-waveform
    // mode as soon as the drive uploads, or bit words would be split.
    g_bOsciFaultMode = 1;
    const int position = m_nFaultPosition;
    const int driveNo = position >= 0 ? position + 1 : 0;
    if (datagram.nPacket == 0) {
        OnFaultAnnouncement(driveNo, datagram);
        return;
    }
    const COsciDriveStates drives = COsciDriveStates::FromList(g_ProjectManage.m_MachineList);
    for (const tagEthernetOscilloBody &raw : datagram.items) {
        const tagEthernetOscilloBody item = ZeroBased(raw);
        if (m_Trend.AddPacket(&item, datagram.nPacket, drives))
            ++m_nPacketsReceived;
    }
}

void COsciCapture::OnFaultAnnouncement(int driveNo, const tagFaultDatagram &datagram)
{
    const COsciDriveStates drives = COsciDriveStates::FromList(g_ProjectManage.m_MachineList);
    int taken = 0;
    for (const tagEthernetOscilloBody &raw : datagram.items) {
        const tagEthernetOscilloBody item = ZeroBased(raw);
        const int channel = raw.Channel == 0 ? -1 : int(item.Channel);
        if (!CheckFaultItem(driveNo, channel, raw.Sequence))
            WriteWrongOscDump(datagram);
        if (!AddFaultChannel(driveNo, channel, raw.Sequence))
            break;
        if (m_Trend.AddPacket(&item, 0, drives))
            ++m_nPacketsReceived;
        ++taken;
    }
    m_pHost->OnChannelListChanged();
    if (taken > 0) {
        m_bNewReplay = 0;
        m_bCaptureUnsaved = 1;
        // Values of these channels convert by the drive's parameters.
        if (CMachine *drive = g_ProjectManage.GetMachineAt(driveNo - 1))
            QueueChannelParameterReads(drive, driveNo);
    }
}

bool COsciCapture::CheckFaultItem(int driveNo, int channel, int signal) const
{
    if (channel < 0 || channel >= OSCI_CHANNEL_COUNT)
        return false;
    const tagSignalTable *table = SignalTableOfDrive(driveNo);
    return table && SignalInRange(*table, signal);
}

bool COsciCapture::AddFaultChannel(int driveNo, int channel, int signal)
{
    if (channel < 0 || channel >= OSCI_CHANNEL_COUNT) {
        m_pHost->ShowMessage(FormatText(Text("IDS_CFormviewOsciView_str1"), channel));
        return false;
    }
    const tagSignalTable *table = SignalTableOfDrive(driveNo);
    if (!table || !SignalInRange(*table, signal)) {
        m_pHost->ShowMessage(FormatText(Text("IDS_CFormviewOsciView_str2"), signal));
        return false;
    }
    // A channel announced again keeps its record and its count.
    if (g_OsciChannel[channel].bInUse || g_OsciChannelCount >= OSCI_CHANNEL_COUNT)
        return true;
    BuildFaultChannel(driveNo - 1, RowOfSignal(*table, signal), channel);
    g_OsciChannelCount = g_OsciChannelCount + 1;
    if (CMachine *drive = g_ProjectManage.GetMachineAt(driveNo - 1))
        drive->m_nOsciChannels = drive->m_nOsciChannels + 1;
    m_Trend.m_nChannels = g_OsciChannelCount;
    return true;
}

void COsciCapture::BuildFaultChannel(int driveIndex, int row, int channel)
{
    CMachine *drive = g_ProjectManage.GetMachineAt(driveIndex);
    const tagSignalTable *table = drive ? drive->m_pSignalTable.load() : nullptr;
    if (!table || row < 0 || row >= table->nRows)
        return;
    FillOsciChannel(g_OsciChannel[channel], table->items[row], row, drive, driveIndex + 1);
    for (tagOsciSelect &select : g_OsciSelect) {
        if (select.nKey == 0) {
            select.nKey = MakeOsciSelectKey(uint32_t(driveIndex + 1), 0, uint32_t(row));
            select.bNew = 0;
            break;
        }
    }
}

void COsciCapture::WriteWrongOscDump(const tagFaultDatagram &datagram)
{
    std::vector<tagEthernetOscilloBody> items;
    items.reserve(datagram.items.size());
    for (const tagEthernetOscilloBody &raw : datagram.items)
        items.push_back(ZeroBased(raw));
    int number = m_nDumps + 1;
    if (!::WriteWrongOscDump(ProjectFolder(), GetOsciLocalTime(), &number, items).isEmpty())
        m_nDumps = number;
}

/*
 * Finds drives by probing a range of addresses and asking those that answer for identifying words.
 * Search runs on the caller's thread: it obtains a link, queues one probe per address and blocks
 * in the progress view. Replies enter through SFunCallback_Reply on the link's thread, where
 * OnReply fills a record, queues the follow-up reads and counts steps. The records, the view
 * pointer and the closed flag are shared under m_Lock. Each address is worth four steps, whether
 * they are settled by replies, by failures or by a refusal to send.
 */
#include "CFindMachine.h"

#include "LanguageText.h"
#include "TextFormat.h"

#include <algorithm>

namespace {

struct tagModelCode {
    int code;
    const char *model;
};

constexpr tagModelCode kModelCodes[] = {
    {1, "LZR110"},   {2, "LZR170A"}, {6, "LZR195"},          {7, "LZR110A"}, {8, "LZR110ARECTIFIER"},
    {200, "KQ6600"}, {257, "LZM110"}, {265, "KQ45"},         {266, "RB37T"}, {267, "RB33T"},
    {268, "RB35T"},  {269, "RB31T"},  {270, "KQ900RECTIFIER"}, {271, "KQ900"}, {272, "KQ4400"},
    {514, "LZN110A"},
};

// Words that only a UDP link's reads give.
constexpr uint16_t kUdpCodeKQ320 = 0x4514;
constexpr uint16_t kUdpCodeLZR195 = 0x5613;

// The search's task IDs carry their register in the low 16 bits, as 0x0A013200 does for register
// 0x3200, so this one range covers the probe and the reads when Search removes them.
constexpr uint32_t kSearchIdFirst = 0x0A010000;
constexpr uint32_t kSearchIdLast = 0x0A01FFFF;

// Steps of one address: the probe and its three reads.
constexpr int kStepsPerAddress = 4;

// The last station a serial frame can address (0 is the broadcast).
constexpr uint32_t kLastStation = 255;

} // namespace

CFindMachine::CFindMachine()
{
    // Link type 3 is neither of the two kinds Search accepts (0 serial, 1 UDP), so these values
    // stand for no link until Search copies a real record in.
    m_Params.nLinkType = 3;
    m_Params.cParity = '0';
    m_Params.nIPAddress = 0xFFFFFFFF;
    m_Params.nPort = -1;
    m_Params.nComPort = -1;
    m_Params.nBaud = -1;
    m_Params.nDataBits = -1;
    m_Params.nStopBits = -1;
}

CFindMachine::~CFindMachine() = default;

const char *CFindMachine::ModelOfCode(int code)
{
    for (const tagModelCode &m : kModelCodes)
        if (m.code == code)
            return m.model;
    return nullptr;
}

tagConverterInfo CFindMachine::GetFound(int i) const
{
    // The lock keeps a reply from changing the record while it is copied out. An index outside the
    // found records gives a default record.
    std::lock_guard lock(m_Lock);
    if (i < 0 || i >= std::min(m_nFound.load(), MAX_FOUND))
        return tagConverterInfo();
    return m_Found[i];
}

tagTaskItem CFindMachine::MakeTask(int queue, uint32_t id, uint32_t nAddress, uint8_t function, uint32_t reg) const
{
    // The object itself travels as pUser and comes back in SFunCallback_Reply. The const_cast is
    // needed because pUser is a plain pointer while this method is const.
    tagTaskItem task {};
    task.TaskType = enTaskType(queue);
    task.TaskState = TASK_STATE_READY;
    task.TaskID = id;
    task.Period = 0;
    task.TimeOut = TASK_TIMEOUT;
    task.TryTimes = TASK_TRIES;
    task.TryTimesReload = TASK_TRIES;
    task.pCallback = &CFindMachine::SFunCallback_Reply;
    task.pUser = const_cast<CFindMachine *>(this);
    task.Address = nAddress;
    task.Function = function;
    task.Register = reg;
    task.Count = 1;
    task.Extra = 0;
    return task;
}

bool CFindMachine::AddProbeTask(uint32_t nAddress)
{
    // The atomic pointer is read once, so the null test and the call use the same link even if
    // Search clears the member in between.
    CCommuManage *manage = m_pCommuManage;
    if (!manage)
        return false;
    tagTaskItem task = MakeTask(0, ID_PROBE, nAddress, 6, 0x3200);
    task.Data[0] = 1;
    return manage->UserAddTask(task);
}

bool CFindMachine::AddIdentifyTasks(uint32_t nAddress)
{
    CCommuManage *manage = m_pCommuManage;
    if (!manage)
        return false;
    const bool udp = manage->UserGetCommuType() == COMMU_TYPE_UDP;
    bool ok = manage->UserAddTask(MakeTask(1, ID_MODEL_CODE, nAddress, 3, 0x2103));
    // The call stands before "&& ok" so that it is made even when an earlier read was refused; the
    // other way round, one refusal would skip the reads after it.
    ok = manage->UserAddTask(MakeTask(1, udp ? ID_SECOND_UDP : ID_SECOND_SERIAL, nAddress, 3, udp ? 0x1002 : 0x3016)) &&
         ok;
    ok = manage->UserAddTask(MakeTask(1, ID_THIRD, nAddress, 3, 0x1006)) && ok;
    return ok;
}

int CFindMachine::Search(const tagConverterInfo *pInfo, int n)
{
    // Both are reset before the arguments are tested, so a search that is turned down does not
    // keep the cancelled mark of the one before.
    m_pCommuManage = nullptr;
    m_bCancelled = false;
    if (!pInfo || (pInfo->nLinkType != 1 && pInfo->nLinkType != 0))
        return 0;
    // Without an address the progress would never reach its total.
    if (n <= 0)
        return 0;
    n = std::min(n, MAX_FOUND);
    CCommuManage *manage = nullptr;
    uint32_t first = 0;
    if (pInfo->nLinkType == 1) {
        manage = g_CommuAction.GetEthernetUDPManager(static_cast<unsigned short>(pInfo->nPort),
                                                     static_cast<unsigned short>(pInfo->nOsciPort), this);
        first = pInfo->nIPAddress;
    } else {
        tagSerialInfo serial;
        serial.ComPort = pInfo->nComPort;
        serial.BaudRate = pInfo->nBaud;
        serial.DataBits = pInfo->nDataBits;
        serial.StopBits = pInfo->nStopBits;
        serial.Parity = pInfo->cParity;
        manage = g_CommuAction.GetSerialManager(serial, this);
        first = uint32_t(pInfo->nStation);
    }
    if (!manage) {
        // A refused link may still have registered the searcher.
        g_CommuAction.RemoveManager(nullptr, this);
        return -1;
    }
    {
        // Set before any probe is queued, because replies read these fields on the link's thread.
        // m_Params becomes the template from which each found record is copied, with just the
        // address replaced.
        std::lock_guard lock(m_Lock);
        m_bClosed = false;
        m_bUdp = pInfo->nLinkType == 1;
        m_nFound = 0;
        m_nAnswers = 0;
        m_nAddressCount = n;
        CopyConverterInfo(*pInfo, m_Params);
        m_strNotIdentified = GetLangText(QStringLiteral("IDS_CMachine_str47"));
        m_strStepFormat = GetLangText(QStringLiteral("IDS_CFindMachine_str2"));
    }
    m_pCommuManage = manage;

    std::unique_ptr<CProgressView> progress = CreateProgressView();
    progress->AddTotal(n * kStepsPerAddress);
    progress->SetCaption(GetLangText(QStringLiteral("IDS_CFindMachine_str1")));
    progress->SetCancelAllowed(true);
    {
        // The view must be known before the first probe goes out, since a quick reply would
        // otherwise be counted without moving the progress.
        std::lock_guard lock(m_Lock);
        m_pProgress = progress.get();
    }

    for (int i = 0; i < n; ++i) {
        const uint32_t address = first + uint32_t(i);
        // A station the frame's address byte cannot hold would reach station
        // 0, the broadcast every drive on the line obeys; such an address,
        // and one the link refuses, is settled at once.
        const bool sendable = pInfo->nLinkType == 1 || (address >= 1 && address <= kLastStation);
        // With first station 250 and n = 10, stations 250 to 255 are probed and 256 to 259 add 4 *
        // 4 = 16 steps here, so the total of 40 can still be reached.
        if (!sendable || !AddProbeTask(address))
            CountSteps(kStepsPerAddress);
    }
    m_bCancelled = !progress->RunModal();

    // Replies from here on are dropped; removing the search's tasks waits
    // for a callback that is running, so none touches this object or the
    // progress view afterwards, even on a link that stays open for the
    // project's drives.
    {
        std::lock_guard lock(m_Lock);
        m_bClosed = true;
        m_pProgress = nullptr;
    }
    // m_Lock is free again at this point and has to be: a running callback may be waiting for it,
    // and the removal waits for that callback.
    for (int i = 0; i < n; ++i) {
        tagUserAction action {};
        action.Scope = 4;
        action.What = 0;
        action.Address = first + uint32_t(i);
        action.FirstID = kSearchIdFirst;
        action.LastID = kSearchIdLast;
        manage->UserModifyTask(action, TASK_STATE_REMOVE);
    }
    g_CommuAction.RemoveManager(manage, this);
    m_pCommuManage = nullptr;
    progress.reset();
    return m_nFound;
}

void CFindMachine::SFunCallback_Reply(void *pUser, uint32_t, uint32_t nAddress, uint8_t nFunction, uint32_t,
                                      uint32_t nCount, uint16_t *pData, int32_t, enCommuType eType, enCommuState,
                                      uint8_t nResult)
{
    // The pointer is looked up before it is cast, so a reply for an object that is no longer
    // registered is dropped without touching it.
    if (!g_CommuAction.GetMachine(pUser))
        return;
    static_cast<CFindMachine *>(pUser)->OnReply(nAddress, nFunction, pData, nCount, eType, nResult);
}

void CFindMachine::OnReply(uint32_t nAddress, uint8_t nFunction, const uint16_t *pData, uint32_t nCount,
                           enCommuType eType, uint8_t nResult)
{
    std::lock_guard lock(m_Lock);
    if (m_bClosed)
        return;
    // Results from 100 upward are failures and carry no usable data.
    if (nResult >= 100) {
        // A probe that failed also settles the three reads never sent.
        CountSteps(nFunction == 6 ? kStepsPerAddress : 1);
        return;
    }
    if (nFunction == 6) {
        const int found = m_nFound;
        if (found >= MAX_FOUND) {
            CountSteps(kStepsPerAddress);
            return;
        }
        tagConverterInfo &record = m_Found[found];
        // The record is filled before m_nFound is raised, so a count read without the lock does
        // not run ahead of the records.
        CopyConverterInfo(m_Params, record);
        if (eType == COMMU_TYPE_UDP)
            record.nIPAddress = nAddress;
        else
            record.nStation = int32_t(nAddress);
        record.strModel = m_strNotIdentified.toStdString();
        m_nFound = found + 1;
        if (!AddIdentifyTasks(nAddress))
            CountSteps(kStepsPerAddress - 1);
        CountSteps(1);
        return;
    }
    if (nFunction == 3 && pData && nCount > 0) {
        const uint16_t word = pData[0];
        const int found = m_nFound;
        // The reply names just its address, so the record is searched by station or IP address,
        // depending on the link.
        for (int i = 0; i < found; ++i) {
            tagConverterInfo &record = m_Found[i];
            const bool same = m_bUdp ? record.nIPAddress == nAddress : uint32_t(record.nStation) == nAddress;
            if (!same)
                continue;
            // All three reads pass through here. A word that is no known code leaves the name as
            // it is, and a later match replaces an earlier one.
            if (const char *model = ModelOfCode(word))
                record.strModel = model;
            if (m_bUdp) {
                if (word == kUdpCodeKQ320)
                    record.strModel = "KQ320";
                else if (word == kUdpCodeLZR195)
                    record.strModel = "LZR195";
            }
            break;
        }
    }
    CountSteps(1);
}

void CFindMachine::CountSteps(int steps)
{
    // The sum is taken from the atomic addition itself, because Search and the link's thread may
    // both be counting. With 2 addresses, 5 settled steps show 5 * 100 / 8 = 62.5 percent.
    const int answers = m_nAnswers += steps;
    if (!m_pProgress)
        return;
    for (int i = 0; i < steps; ++i)
        m_pProgress->AddStep(1);
    const double percent = double(answers) * 100.0 / double(m_nAddressCount * kStepsPerAddress);
    m_pProgress->SetCaption(FormatText(m_strStepFormat, percent));
}

/*
 * Keeps a registry of shared UDP and serial links, with a count of the requests that hold each
 * one. A request searches the existing entries, raises the count of a match, and otherwise
 * creates, lists and then connects a new link. Each successful request is balanced by one
 * RemoveManager, and the call that brings the count to 0 deletes the link. Methods that need both
 * locks take m_OpLock before m_ListLock, and work on links through copied or detached entries with
 * m_ListLock free. Registered users sit in their own list, which GetMachine searches.
 */
#include "CCommuAction.h"

#include "CCommuEthernetUDP.h"
#include "CCommuSerial.h"

#include <algorithm>

CCommuAction g_CommuAction;

CCommuAction::CCommuAction()
{
    m_ListUDP.reserve(10);
    m_ListSerial.reserve(10);
    m_ListUser.reserve(10);
}

CCommuAction::~CCommuAction()
{
    ClearAllList();
}

void CCommuAction::AddUser(void *pUser)
{
    if (!pUser)
        return;
    std::lock_guard<std::mutex> lock(m_ListLock);
    // A user is listed once, however many links it obtains.
    if (std::find(m_ListUser.begin(), m_ListUser.end(), pUser) == m_ListUser.end())
        m_ListUser.push_back(pUser);
}

CCommuManage *CCommuAction::GetEthernetUDPManager(unsigned short nPortNormal, unsigned short nPortOscillo,
                                                  void *pUser)
{
    std::lock_guard<std::recursive_mutex> op(m_OpLock);
    AddUser(pUser);
    std::vector<tagManagerInfo *> list;
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        // The copy lets the links be called without m_ListLock. Its entries stay valid because
        // deleting one needs m_OpLock, which is held here.
        list = m_ListUDP;
    }
    for (tagManagerInfo *info : list) {
        if (info->pManage->UserGetIsExist(nPortNormal, nPortOscillo) == 1) {
            ++info->nCount;
            return info->pManage;
        }
    }
    auto *info = new tagManagerInfo;
    info->pManage = new CCommuManage(nPortNormal, nPortOscillo);
    info->nCount = 1;
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        // Listed before connecting, so GetManagerInfo can already find the link while UserConnect
        // runs.
        m_ListUDP.push_back(info);
    }
    if (!info->pManage->UserConnect()) {
        // The count is 1 here, so this call takes it to 0, deletes the link and its entry, and
        // unregisters pUser.
        RemoveManager(info->pManage, pUser);
        return nullptr;
    }
    return info->pManage;
}

CCommuManage *CCommuAction::GetSerialManager(tagSerialInfo info, void *pUser)
{
    return ObtainSerialManager(info, pUser, false);
}

CCommuManage *CCommuAction::GetSerialManagerAwaitingDevice(tagSerialInfo info, void *pUser)
{
    return ObtainSerialManager(info, pUser, true);
}

CCommuManage *CCommuAction::ObtainSerialManager(tagSerialInfo info, void *pUser, bool bAwaitDevice)
{
    std::lock_guard<std::recursive_mutex> op(m_OpLock);
    AddUser(pUser);
    std::vector<tagManagerInfo *> list;
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        list = m_ListSerial;
    }
    for (tagManagerInfo *entry : list) {
        const int exist = entry->pManage->UserGetIsExist(info);
        if (exist == 1) {
            ++entry->nCount;
            // A shared line waiting for its device takes it if it is back.
            entry->pManage->UserReopenLostLine();
            return entry->pManage;
        }
        if (exist == -1)
            return nullptr;     // the line runs with other settings
    }
    auto *entry = new tagManagerInfo;
    entry->pManage = new CCommuManage(info);
    entry->nCount = 1;
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        m_ListSerial.push_back(entry);
    }
    if (!(bAwaitDevice ? entry->pManage->UserConnectOrAwaitDevice() : entry->pManage->UserConnect())) {
        RemoveManager(entry->pManage, pUser);
        return nullptr;
    }
    return entry->pManage;
}

void CCommuAction::RemoveManager(CCommuManage *pManage, void *pUser)
{
    // Recursive, because the Get methods call this with m_OpLock already held when a connect
    // fails.
    std::lock_guard<std::recursive_mutex> op(m_OpLock);
    tagManagerInfo *doomed = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        auto user = std::find(m_ListUser.begin(), m_ListUser.end(), pUser);
        if (user != m_ListUser.end())
            m_ListUser.erase(user);
        for (auto *list : {&m_ListUDP, &m_ListSerial}) {
            auto it = std::find_if(list->begin(), list->end(),
                                   [pManage](tagManagerInfo *e) { return e->pManage == pManage; });
            if (it == list->end())
                continue;
            if ((*it)->nCount > 0)
                --(*it)->nCount;
            // With two holders the first call goes from 2 to 1 and the link stays; the second goes
            // from 1 to 0 and takes the entry off the list.
            if ((*it)->nCount <= 0) {
                doomed = *it;
                list->erase(it);
            }
            break;
        }
    }
    // Deleting joins the link's threads, whose callbacks may call GetMachine.
    if (doomed) {
        delete doomed->pManage;
        delete doomed;
    }
}

// Compares the pointer without dereferencing it, so a stale one may be passed. It takes m_ListLock
// alone: a link thread can call it while RemoveManager holds m_OpLock and joins that thread, where
// waiting for m_OpLock would deadlock.
void *CCommuAction::GetMachine(void *pUser)
{
    if (!pUser)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_ListLock);
    return std::find(m_ListUser.begin(), m_ListUser.end(), pUser) != m_ListUser.end() ? pUser : nullptr;
}

// The registry keeps ownership of the returned entry, which is valid only until its link is
// removed.
tagManagerInfo *CCommuAction::GetManagerInfo(CCommuManage *pManage)
{
    std::lock_guard<std::mutex> lock(m_ListLock);
    for (auto *list : {&m_ListUDP, &m_ListSerial})
        for (tagManagerInfo *e : *list)
            if (e->pManage == pManage)
                return e;
    return nullptr;
}

void CCommuAction::ModifyTask(tagUserAction action, unsigned short nValue, int bSerial)
{
    std::lock_guard<std::recursive_mutex> op(m_OpLock);
    std::vector<tagManagerInfo *> list;
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        list = bSerial ? m_ListSerial : m_ListUDP;
    }
    for (tagManagerInfo *e : list)
        (void)e->pManage->UserModifyTask(action, nValue);
}

void CCommuAction::ClearAllList()
{
    std::lock_guard<std::recursive_mutex> op(m_OpLock);
    std::vector<tagManagerInfo *> doomed;
    {
        std::lock_guard<std::mutex> lock(m_ListLock);
        doomed.insert(doomed.end(), m_ListUDP.begin(), m_ListUDP.end());
        doomed.insert(doomed.end(), m_ListSerial.begin(), m_ListSerial.end());
        // Emptied before the links are deleted, so GetMachine answers null to callbacks that
        // arrive during the shutdown. The counts are ignored here: links still in use go too.
        m_ListUDP.clear();
        m_ListSerial.clear();
        m_ListUser.clear();
    }
    for (tagManagerInfo *e : doomed) {
        delete e->pManage;
        delete e;
    }
}

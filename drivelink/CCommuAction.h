// The link registry: shared, reference-counted links and the registered users.
#pragma once

#include "CCommuManage.h"

#include <atomic>
#include <mutex>
#include <vector>

// One registry entry: a link and the number of users sharing it.
struct tagManagerInfo {
    CCommuManage *pManage = nullptr;
    std::atomic<int32_t> nCount{0};
};

class DRIVELINK_API CCommuAction {
public:
    CCommuAction();
    virtual ~CCommuAction();

    CCommuAction(const CCommuAction &) = delete;
    CCommuAction &operator=(const CCommuAction &) = delete;

    CCommuManage *GetEthernetUDPManager(unsigned short nPortNormal, unsigned short nPortOscillo, void *pUser);
    CCommuManage *GetSerialManager(tagSerialInfo info, void *pUser);
    // GetSerialManager, but a new link whose port's device is missing is
    // kept, off line, and waits for the device (CCommuManage::
    // UserConnectOrAwaitDevice), so that a user that reopens it picks it up.
    CCommuManage *GetSerialManagerAwaitingDevice(tagSerialInfo info, void *pUser);
    void RemoveManager(CCommuManage *pManage, void *pUser);
    void *GetMachine(void *pUser);
    tagManagerInfo *GetManagerInfo(CCommuManage *pManage);
    // Applies UserModifyTask to every serial link (bSerial not 0) or every UDP link.
    void ModifyTask(tagUserAction action, unsigned short nValue, int bSerial);

protected:
    void ClearAllList();
    DRIVELINK_LOCAL void AddUser(void *pUser);
    DRIVELINK_LOCAL CCommuManage *ObtainSerialManager(tagSerialInfo info, void *pUser, bool bAwaitDevice);

    std::vector<tagManagerInfo *> m_ListUDP;
    std::vector<tagManagerInfo *> m_ListSerial;
    std::vector<void *> m_ListUser;
    // Guards the three lists; never held while a manager is called or deleted.
    std::mutex m_ListLock;
    // Serialises the operations that create, share and delete links.
    std::recursive_mutex m_OpLock;
};

DRIVELINK_API extern CCommuAction g_CommuAction;

// The communication setters reach the tasks queued on a real UDP link. The
// link binds 127.0.0.40 (DRIVELINK_BIND_ADDRESS) and sends to a silent peer
// socket on 127.0.0.41, ports 6250 and 6251.
#include "Settings.h"
#include "CProgramFolder.h"

#include "drivelink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

constexpr unsigned short kPort = 6250;
constexpr unsigned short kOsciPort = 6251;
constexpr uint32_t kPeer = 0x7F000029; // 127.0.0.41

// A peer that counts requests and never answers.
class CSilentPeer {
public:
    CSilentPeer()
    {
        m_Fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kPort);
        a.sin_addr.s_addr = htonl(kPeer);
        m_bBound = m_Fd >= 0 && bind(m_Fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~CSilentPeer()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    bool Bound() const { return m_bBound; }

    // Waits up to timeout for one more request; true when it came.
    bool WaitRequest(std::chrono::milliseconds timeout)
    {
        pollfd p{m_Fd, POLLIN, 0};
        if (poll(&p, 1, int(timeout.count())) != 1)
            return false;
        char buf[600];
        if (recv(m_Fd, buf, sizeof buf, 0) < 0)
            return false;
        ++m_nCount;
        return true;
    }
    // Takes every request already delivered; the number taken so far.
    int DrainAll()
    {
        char buf[600];
        while (recv(m_Fd, buf, sizeof buf, MSG_DONTWAIT) >= 0)
            ++m_nCount;
        return m_nCount;
    }

private:
    int m_Fd = -1;
    bool m_bBound = false;
    int m_nCount = 0;
};

class CCompletions {
public:
    static void Callback(void *user, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, uint16_t *, int32_t,
                         enCommuType, enCommuState, uint8_t result)
    {
        auto *self = static_cast<CCompletions *>(user);
        std::lock_guard<std::mutex> lock(self->m_Lock);
        if (result == COMMU_RESULT_TIMEOUT)
            ++self->m_nTimeOuts;
        self->m_Cond.notify_all();
    }
    bool WaitFor(int n, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Cond.wait_for(lock, timeout, [&] { return m_nTimeOuts >= n; });
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_nTimeOuts;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Cond;
    int m_nTimeOuts = 0;
};

tagTaskItem ReadTask(enTaskType list, uint32_t id, uint16_t timeOut, uint8_t tries, CCompletions *user)
{
    tagTaskItem t{};
    t.TaskType = list;
    t.TaskID = id;
    t.Period = 10;
    t.TimeOut = timeOut;
    t.TryTimes = tries;
    t.TryTimesReload = tries;
    t.pCallback = &CCompletions::Callback;
    t.pUser = user;
    t.Address = kPeer;
    t.Function = 3;
    t.Register = 0x1000;
    t.Count = 1;
    return t;
}

class SettingsLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Peer.Bound());
        m_Folder.Write("setting.ini", "[Setting]\nCOM-TIME_OUT=1000\nETH-TIME_OUT=1000\nCOM-RETRY=1\nETH-RETRY=1\n");
        LoadSettings();
        m_pLink = g_CommuAction.GetEthernetUDPManager(kPort, kOsciPort, &m_Done);
        ASSERT_NE(m_pLink, nullptr);
    }
    void TearDown() override
    {
        if (m_pLink) {
            tagUserAction remove{};
            remove.What = 0;
            m_pLink->UserModifyTask(remove, TASK_STATE_REMOVE);
            g_CommuAction.RemoveManager(m_pLink, &m_Done);
        }
    }

    CProgramFolder m_Folder;
    CSilentPeer m_Peer;
    CCompletions m_Done;
    CCommuManage *m_pLink = nullptr;
};

TEST_F(SettingsLinkTest, TimeOutReachesQueuedTasks)
{
    // A one-shot task holds the link while the cyclic one waits in its queue
    // with a time-out of a minute.
    ASSERT_TRUE(m_pLink->UserAddTask(ReadTask(TASK_TYPE_ONCE_0, 1, 1500, 1, &m_Done)));
    ASSERT_TRUE(m_Peer.WaitRequest(10s));
    ASSERT_TRUE(m_pLink->UserAddTask(ReadTask(TASK_TYPE_CYCLE_2, 2, 60000, 1, &m_Done)));

    EXPECT_TRUE(SetComTimeOut(200)); // serial links only: the UDP task keeps its minute
    EXPECT_TRUE(SetEthTimeOut(200));
    EXPECT_EQ(g_EthTimeOut, 200);

    // The one-shot task times out after 1.5 s; the cyclic one would take a
    // minute with its own time-out, and does well within 30 s with the new one.
    ASSERT_TRUE(m_Done.WaitFor(1, 20s));
    EXPECT_TRUE(m_Done.WaitFor(2, 30s));
}

TEST_F(SettingsLinkTest, TriesReachQueuedTasksFromTheirNextCycle)
{
    ASSERT_TRUE(m_pLink->UserAddTask(ReadTask(TASK_TYPE_CYCLE_2, 3, 100, 1, &m_Done)));
    ASSERT_TRUE(m_Done.WaitFor(1, 20s));
    EXPECT_TRUE(SetEthRetry(3));
    // Cycles from the next but one on make three requests each.
    ASSERT_TRUE(m_Done.WaitFor(4, 30s));
    tagUserAction suspend{};
    suspend.What = 0;
    m_pLink->UserModifyTask(suspend, TASK_STATE_REMOVE);
    const int cycles = m_Done.Count();
    const int requests = m_Peer.DrainAll();
    // With one try per cycle there would be at most one request more than cycles.
    EXPECT_GE(requests, cycles + 4) << "cycles " << cycles << ", requests " << requests;
}

TEST_F(SettingsLinkTest, UnchangedSetterLeavesTheFileAlone)
{
    const QByteArray before = m_Folder.Read("setting.ini");
    EXPECT_TRUE(SetEthTimeOut(1000));
    EXPECT_TRUE(SetEthRetry(1));
    EXPECT_EQ(m_Folder.Read("setting.ini"), before);
}

} // namespace

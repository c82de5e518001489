// Records, enumerations and callbacks that cross DriveLink's interface.
#pragma once

#include <cstdint>

// Test-only environment variable: the local address a UDP link's sockets bind
// to instead of the wildcard, so that a simulated drive on another loopback
// address can use the same ports.
constexpr const char *DRIVELINK_BIND_ADDRESS_ENV = "DRIVELINK_BIND_ADDRESS";

// Link kind of a communication manager.
enum enCommuType : int32_t {
    COMMU_TYPE_UDP = 0,
    COMMU_TYPE_TCP = 1,
    COMMU_TYPE_SERIAL = 2,
};

// State of a link; a link starts disconnected.
enum enCommuState : int32_t {
    COMMU_STATE_CONNECTED = 0,
    COMMU_STATE_DISCONNECTED = 1,
    COMMU_STATE_CONNECTING = 2,
};

// Queue of a task: 0 and 1 run once, 2 and 3 run every period.
enum enTaskType : int32_t {
    TASK_TYPE_ONCE_0 = 0,
    TASK_TYPE_ONCE_1 = 1,
    TASK_TYPE_CYCLE_2 = 2,
    TASK_TYPE_CYCLE_3 = 3,
};

// State of a queued task.
enum enTaskState : int32_t {
    TASK_STATE_READY = 0,
    TASK_STATE_SUSPEND = 1,
    TASK_STATE_REMOVE = 2,
    TASK_STATE_WAIT = 3,
    TASK_STATE_FAIL = 4,
    TASK_STATE_FINISH = 5,
};

// Task results besides 0 (success) and the drive's own status or exception codes.
constexpr uint8_t COMMU_RESULT_OK = 0;
constexpr uint8_t COMMU_RESULT_TIMEOUT = 100;
constexpr uint8_t COMMU_RESULT_CRC = 101;
constexpr uint8_t COMMU_RESULT_WRONG = 102;

// Completion callback of a task: (user, id, address, function, register, count,
// data words, extra, link type, link state, result). The data pointer is valid
// only during the call.
typedef void (*PFunCallback_Task)(void *pUser, uint32_t nID, uint32_t nAddress, uint8_t nFunction,
                                  uint32_t nRegister, uint32_t nCount, uint16_t *pData, int32_t nExtra,
                                  enCommuType eType, enCommuState eState, uint8_t nResult);

// Oscilloscope callback: (user, sender IPv4 in host order, block count, the word of
// bytes 18-19, packet number, first block). The blocks are valid during the call
// only and may be changed in place.
struct tagEthernetOscilloBody;
typedef void (*PFunCallback_Oscillo)(void *pUser, uint32_t nSender, uint16_t nCount, uint16_t nWord,
                                     uint32_t nPacket, tagEthernetOscilloBody *pBody);

// Transport callbacks: new link state, and received bytes (source is the sender's
// IPv4 in host order for UDP, 0xFFFFFFFF for serial).
typedef void (*PFunCallback_State)(void *pUser, enCommuType eType, enCommuState eState);
typedef void (*PFunCallback_Recv)(void *pUser, enCommuType eType, char *pData, unsigned long nSource, int nLength);

constexpr int TASK_DATA_WORDS = 256;

// One communication task, passed by value; the scheduler keeps its own copies.
struct tagTaskItem {
    enTaskType TaskType;        // queue 0 to 3
    enTaskState TaskState;      // 0 when queued
    uint32_t TaskID;            // with the address it identifies a queued task
    uint16_t Period;            // ms between runs of a cyclic task
    uint32_t LastSendTime;      // ms of the latest send attempt, 0 = never sent
    uint16_t TimeOut;           // ms to wait for a reply, not 0
    uint8_t TryTimes;           // attempts still allowed, not 0 when queued
    uint8_t TryTimesReload;     // attempts per cycle
    PFunCallback_Task pCallback; // may be null
    void *pUser;                // first argument of the callback
    uint32_t Address;           // serial: station; UDP: IPv4 in host order
    uint8_t Function;           // 3, 6, 16 on serial; 3, 6, 7, 8 on UDP
    uint32_t Register;          // first register
    uint32_t Count;             // number of registers, at most 256
    uint16_t Data[TASK_DATA_WORDS]; // words to write, or the words read
    int32_t SendLen;            // length of the frame built for the in-flight copy
    int32_t Extra;              // handed back to the callback unchanged
};

// Selector of CCommuManage::UserModifyTask.
struct tagUserAction {
    int32_t Scope;      // 0 all, 1 queue + address, 2 address, 3 address + id, 4 address + id range
    int32_t TaskType;   // queue, for scope 1
    int32_t What;       // 0 state, 1 period, 2 time-out, 3 tries to reload
    uint32_t Address;
    uint32_t FirstID;
    uint32_t LastID;
};

// Serial line settings.
struct tagSerialInfo {
    int32_t ComPort;    // n of "Com%d"
    int32_t BaudRate;
    int32_t DataBits;
    int32_t StopBits;
    char Parity;        // n, e, o, m or s

    tagSerialInfo() : ComPort(1), BaudRate(19200), DataBits(8), StopBits(1), Parity('n') {}
};

// One oscilloscope block: channel (from 1), block sequence number, 64 samples.
struct tagEthernetOscilloBody {
    uint16_t Channel;
    uint16_t Sequence;
    uint16_t Sample[64];
};
static_assert(sizeof(tagEthernetOscilloBody) == 132, "oscilloscope block is 132 bytes on the wire");

// Wire frames as plain functions over bytes: CRC, request builders and the reply
// checks. They know no socket and no lock, so tests hand them bytes.
#pragma once

#include "DriveLinkTypes.h"

#include <cstddef>
#include <cstdint>

namespace drivelink {

constexpr int FRAME_BUF_SIZE = 256;
constexpr int SERIAL_ACCU_SIZE = 1024;
constexpr int UDP_RECV_MAX = 1024;
constexpr int OSCILLO_RECV_MAX = 32768;
constexpr int UDP_HEAD_SIZE = 16;

// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final XOR.
uint16_t Crc16(const uint8_t *pData, size_t nLength);

// Milliseconds from then to now on a clock that wraps at midnight.
uint32_t ElapsedMs(uint32_t nNow, uint32_t nThen);

// Request frames of a task into a buffer of at least FRAME_BUF_SIZE bytes; the
// frame length, or 0 for a function the protocol does not have.
int BuildUdpRequest(const tagTaskItem &task, uint8_t *pFrame);
int BuildModbusRequest(const tagTaskItem &task, uint8_t *pFrame);

// What a reply does to the task in flight.
enum enReplyAction {
    REPLY_NONE = 0,     // ignored, or not complete yet
    REPLY_FAIL = 4,     // failed attempt (CRC error or wrong reply)
    REPLY_FINISH = 5,   // finished with the result
};

struct tagReplyVerdict {
    enReplyAction Action = REPLY_NONE;
    uint8_t Result = 0;     // the result code for FAIL and FINISH
    bool Purge = false;     // serial: purge the port's queues
};

// UDP reply check against the in-flight task; the first failing test decides.
// The words read are stored into pWords (TASK_DATA_WORDS words).
tagReplyVerdict CheckUdpReply(const tagTaskItem &inflight, const uint8_t *pData, int nLength,
                              uint32_t nSender, uint16_t *pWords);

// Parsed head of an oscilloscope datagram.
struct tagOscilloHead {
    uint32_t Packet = 0;
    uint16_t Count = 0;
    uint16_t Word = 0;
    int BodyOffset = 20;
};

// Checks an oscilloscope datagram; false when it is dropped.
bool CheckOscilloDatagram(const uint8_t *pData, int nLength, tagOscilloHead &head);

// Modbus RTU reply assembly: appends received bytes to the accumulator (its fill
// count in nCount) and checks a reply once enough bytes are there. bWaiting tells
// whether the in-flight task waits for its reply.
tagReplyVerdict ModbusAppend(const tagTaskItem &inflight, bool bWaiting, uint8_t *pAccu, int &nCount,
                             const uint8_t *pData, int nLength, uint16_t *pWords);

// The two checks the assembly dispatches to, over the bytes collected so far.
tagReplyVerdict ModbusCheckNormal(const tagTaskItem &inflight, uint8_t *pAccu, int &nCount, uint16_t *pWords);
tagReplyVerdict ModbusCheckException(const tagTaskItem &inflight, uint8_t *pAccu, int &nCount);

} // namespace drivelink

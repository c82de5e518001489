/*
 * Builds request frames from tasks and judges the replies, for a UDP protocol and for Modbus RTU
 * on a serial line. It does no I/O and keeps no state: the caller owns the frame buffers, the
 * serial accumulator and its count. A UDP reply is judged as one whole datagram, while serial
 * bytes go through ModbusAppend, which collects them until a normal or exception reply is
 * complete. The verdict tells the caller to keep waiting, fail the attempt or finish the task with
 * a result code.
 */
#include "Frames.h"

#include <cstring>

namespace drivelink {

namespace {

constexpr uint32_t DAY_MS = 86400000u;

// Low byte first, as the UDP fields and both protocols' checksums need: 0x1234 becomes 34 12.
// Writing single bytes makes host byte order and alignment irrelevant.
void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint16_t Get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// High byte first, for the Modbus register, count and data fields.
void PutBE16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

uint16_t GetBE16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

tagReplyVerdict Verdict(enReplyAction action, uint8_t result, bool purge = false)
{
    tagReplyVerdict v;
    v.Action = action;
    v.Result = result;
    v.Purge = purge;
    return v;
}

} // namespace

// The Modbus CRC-16, processed low bit first with the reflected polynomial 0xA001. The UDP frames
// use it too.
uint16_t Crc16(const uint8_t *pData, size_t nLength)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < nLength; ++i) {
        crc ^= pData[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint32_t ElapsedMs(uint32_t nNow, uint32_t nThen)
{
    int64_t d = int64_t(nNow) - int64_t(nThen);
    // The clock is taken to wrap at midnight: from 86399900 to 50 the difference is -86399850, and
    // adding a day gives 150 ms. Spans of a day or more cannot be told apart from shorter ones.
    if (d < 0)
        d += DAY_MS;
    return uint32_t(d);
}

// Writes the body from byte 16 first, because the header holds its length. Returns the frame
// length, or 0 for a function that has no UDP form.
int BuildUdpRequest(const tagTaskItem &task, uint8_t *pFrame)
{
    int len = 0;
    switch (task.Function) {
    case 3:
        Put32(pFrame + 16, task.Register);
        Put32(pFrame + 20, task.Count);
        len = 24;
        break;
    case 6:
        Put32(pFrame + 16, task.Register);
        Put32(pFrame + 20, task.Data[0]);
        len = 24;
        break;
    case 7: {
        // The scheduler bounds the count to 100, so the frame fits the buffer.
        uint32_t n = task.Count > 100 ? 100 : task.Count;
        Put32(pFrame + 16, task.Register);
        Put32(pFrame + 20, n);
        for (uint32_t i = 0; i < n; ++i)
            Put16(pFrame + 24 + 2 * i, task.Data[i]);
        // Three words give 24 + 6 = 30 bytes.
        len = int(24 + 2 * n);
        break;
    }
    case 8:
        Put32(pFrame + 16, task.Address);
        len = 20;
        break;
    default:
        return 0;
    }
    pFrame[2] = task.Function;
    pFrame[3] = 0;
    Put32(pFrame + 4, task.TaskID);
    Put32(pFrame + 8, 0);
    Put32(pFrame + 12, uint32_t(len - UDP_HEAD_SIZE));
    // Computed last, since it covers everything after its own two bytes, including the length
    // field.
    Put16(pFrame, Crc16(pFrame + 2, size_t(len - 2)));
    return len;
}

int BuildModbusRequest(const tagTaskItem &task, uint8_t *pFrame)
{
    int len = 0;
    pFrame[0] = uint8_t(task.Address);
    pFrame[1] = task.Function;
    PutBE16(pFrame + 2, uint16_t(task.Register));
    switch (task.Function) {
    case 3:
        PutBE16(pFrame + 4, uint16_t(task.Count));
        len = 6;
        break;
    case 6:
        PutBE16(pFrame + 4, task.Data[0]);
        len = 6;
        break;
    case 16: {
        // The cap keeps the word count, the byte count and the data consistent: a task with 20
        // registers is sent as 16 words and 32 bytes.
        uint32_t n = task.Count > 16 ? 16 : task.Count;
        PutBE16(pFrame + 4, uint16_t(n));
        pFrame[6] = uint8_t(2 * n);
        for (uint32_t i = 0; i < n; ++i)
            PutBE16(pFrame + 7 + 2 * i, task.Data[i]);
        len = int(7 + 2 * n);
        break;
    }
    default:
        return 0;
    }
    uint16_t crc = Crc16(pFrame, size_t(len));
    // Unlike the other Modbus fields, the CRC goes low byte first. A write of two registers is 7 +
    // 4 + 2 = 13 bytes in all.
    Put16(pFrame + len, crc);
    return len + 2;
}

// A datagram that does not match the waiting task is ignored, so a late or foreign one cannot end
// the wait. Once sender, function, length and task id match, any further mismatch fails the
// attempt.
tagReplyVerdict CheckUdpReply(const tagTaskItem &inflight, const uint8_t *pData, int nLength,
                              uint32_t nSender, uint16_t *pWords)
{
    const tagReplyVerdict ignore;
    if (inflight.TaskState != TASK_STATE_WAIT)
        return ignore;
    if (nSender != inflight.Address)
        return ignore;
    if (nLength > UDP_RECV_MAX)
        return ignore;
    // Every accepted reply carries its status byte at 16.
    if (nLength < UDP_HEAD_SIZE + 1)
        return ignore;
    const uint8_t fn = pData[2];
    // A function 7 request also accepts a reply that carries function 6.
    if (fn != inflight.Function && !(inflight.Function == 7 && fn == 6))
        return ignore;
    if (pData[3] != 1)
        return ignore;
    // Added in 64 bits so that a huge length field cannot wrap round to a matching value.
    if (uint64_t(Get32(pData + 12)) + UDP_HEAD_SIZE != uint64_t(nLength))
        return ignore;
    if (Get32(pData + 4) != inflight.TaskID)
        return ignore;
    if (Crc16(pData + 2, size_t(nLength - 2)) != Get16(pData))
        return Verdict(REPLY_FAIL, COMMU_RESULT_CRC);
    switch (inflight.Function) {
    case 3: {
        if (nLength < 24)
            return Verdict(REPLY_FAIL, COMMU_RESULT_WRONG);
        const uint32_t count = Get32(pData + 20);
        if (count != inflight.Count)
            return Verdict(REPLY_FAIL, COMMU_RESULT_WRONG);
        // The words start at byte 24, so a reply with 10 registers needs at least 44 bytes.
        if (uint64_t(nLength) < 24 + 2 * uint64_t(count))
            return Verdict(REPLY_FAIL, COMMU_RESULT_WRONG);
        const uint32_t n = count > TASK_DATA_WORDS ? TASK_DATA_WORDS : count;
        for (uint32_t i = 0; i < n; ++i)
            pWords[i] = Get16(pData + 24 + 2 * i);
        // The status byte becomes the result even when it is not 0; the words have been copied by
        // then in either case.
        return Verdict(REPLY_FINISH, pData[16]);
    }
    case 6:
    case 7:
        return Verdict(REPLY_FINISH, pData[16]);
    default:
        return Verdict(REPLY_FINISH, COMMU_RESULT_OK);
    }
}

bool CheckOscilloDatagram(const uint8_t *pData, int nLength, tagOscilloHead &head)
{
    if (nLength > OSCILLO_RECV_MAX)
        return false;
    // Count and word lie in bytes 16-19.
    if (nLength < 20)
        return false;
    if (pData[3] != 2)
        return false;
    const uint32_t payload = Get32(pData + 12);
    if (uint64_t(payload) + UDP_HEAD_SIZE != uint64_t(nLength))
        return false;
    if (pData[2] != 10)
        return false;
    const uint16_t n = Get16(pData + 16);
    // Each block takes 132 bytes after the 4 bytes of count and word, so two blocks need a payload
    // of 268. The caller may therefore walk head.Count blocks from BodyOffset.
    if (payload != 4 + 132u * n)
        return false;
    head.Packet = Get32(pData + 4);
    head.Count = n;
    head.Word = Get16(pData + 18);
    head.BodyOffset = 20;
    return true;
}

tagReplyVerdict ModbusCheckNormal(const tagTaskItem &inflight, uint8_t *pAccu, int &nCount, uint16_t *pWords)
{
    // A read reply has 5 bytes around its data: address, function, byte count and CRC. Ten
    // registers make 25 bytes. Replies to the writes have a fixed 8 bytes.
    int expected;
    if (inflight.Function == 3)
        expected = int(5 + 2 * (inflight.Count > 125 ? 125 : inflight.Count));
    else
        expected = 8;
    if (nCount < expected)
        return tagReplyVerdict();
    const uint16_t crc = Crc16(pAccu, size_t(expected - 2));
    if (crc != Get16(pAccu + expected - 2)) {
        // Both failures empty the accumulator and set the purge flag, so leftovers of a bad frame
        // do not run into the next reply. A finished reply leaves nCount as it is.
        nCount = 0;
        return Verdict(REPLY_FAIL, COMMU_RESULT_CRC, true);
    }
    bool ok = false;
    switch (inflight.Function) {
    case 3:
        ok = pAccu[2] == uint8_t(2 * inflight.Count);
        if (ok) {
            for (uint32_t i = 0; i < inflight.Count && i < TASK_DATA_WORDS; ++i)
                pWords[i] = GetBE16(pAccu + 3 + 2 * i);
        }
        break;
    case 6:
        // The register echo is not compared: some drives echo another register.
        ok = GetBE16(pAccu + 4) == inflight.Data[0];
        break;
    case 16:
        // The reply to a multiple write carries no data, only the start register and the count, so
        // both are compared.
        ok = GetBE16(pAccu + 2) == uint16_t(inflight.Register) && GetBE16(pAccu + 4) == uint16_t(inflight.Count);
        break;
    default:
        break;
    }
    if (!ok) {
        nCount = 0;
        return Verdict(REPLY_FAIL, COMMU_RESULT_WRONG, true);
    }
    return Verdict(REPLY_FINISH, COMMU_RESULT_OK);
}

// An exception reply is 5 bytes: address, function plus 128, code and CRC. The code becomes the
// result and the task finishes instead of failing.
tagReplyVerdict ModbusCheckException(const tagTaskItem &, uint8_t *pAccu, int &nCount)
{
    if (nCount < 5)
        return tagReplyVerdict();
    if (Crc16(pAccu, 3) != Get16(pAccu + 3)) {
        nCount = 0;
        return Verdict(REPLY_FAIL, COMMU_RESULT_CRC, true);
    }
    return Verdict(REPLY_FINISH, pAccu[2]);
}

tagReplyVerdict ModbusAppend(const tagTaskItem &inflight, bool bWaiting, uint8_t *pAccu, int &nCount,
                             const uint8_t *pData, int nLength, uint16_t *pWords)
{
    tagReplyVerdict verdict;
    // Bytes that arrive while no reply is awaited are dropped together with any partial frame, so
    // the next reply starts from an empty accumulator.
    if (!bWaiting || nLength > SERIAL_ACCU_SIZE || nLength < 0) {
        nCount = 0;
        return verdict;
    }
    // Checking after each byte finds the frame end without relying on pauses on the line, and a
    // reply may be spread over several calls. Bytes after a verdict are not looked at.
    for (int i = 0; i < nLength; ++i) {
        // A stream of garbage must never grow the accumulator past its size.
        if (nCount >= SERIAL_ACCU_SIZE)
            nCount = 0;
        pAccu[nCount++] = pData[i];
        if (nCount == 1) {
            // A frame can only start with the station's address, so leading noise is skipped byte
            // by byte.
            if (pAccu[0] != uint8_t(inflight.Address))
                nCount = 0;
            continue;
        }
        if (pAccu[1] == inflight.Function)
            verdict = ModbusCheckNormal(inflight, pAccu, nCount, pWords);
        else if (pAccu[1] == uint8_t(inflight.Function + 128))
            verdict = ModbusCheckException(inflight, pAccu, nCount);
        else
            nCount = 0;
        if (verdict.Action != REPLY_NONE)
            return verdict;
    }
    return verdict;
}

} // namespace drivelink

// The words in which the program packs a function code, a register range or
// a result together: one pack and one unpack per field, so a layout is
// written in one place and a reader never decodes shifts by hand.
#pragma once

#include <cstdint>

// A function code as the drive objects, the views and the stored marks pass
// it: group << 16 | index. -1 stands for no code; its fields are -1 and
// 0xFFFF, so callers test for a negative word before unpacking.
constexpr int CodeWord(int group, int index) { return group << 16 | index; }
constexpr int CodeWordGroup(int word) { return word >> 16; }
constexpr int CodeWordIndex(int word) { return word & 0xFFFF; }

// A function code as the drive tables name it (password code, fault
// positions, a form's first code): group << 8 | index, one byte each.
constexpr int TableCode(int group, int index) { return group << 8 | index; }
constexpr int TableCodeGroup(int code) { return (code >> 8) & 0xFF; }
constexpr int TableCodeIndex(int code) { return code & 0xFF; }

// A function code in the high half with a count, flag or status in the low
// half: group << 24 | index << 16 | low. The fault records, the parameter
// files, the code ranges of WM_MACHINE_PARAM_VALUE and the statuses of an
// edited value use it.
constexpr uint32_t CodeAndLow(uint32_t group, uint32_t index, uint32_t low)
{
    return (group & 0xFFu) << 24 | (index & 0xFFu) << 16 | (low & 0xFFFFu);
}
constexpr int CodeAndLowGroup(uint32_t word) { return int(word >> 24); }
constexpr int CodeAndLowIndex(uint32_t word) { return int((word >> 16) & 0xFFu); }
constexpr int CodeAndLowValue(uint32_t word) { return int(word & 0xFFFFu); }

// A block of registers the drive object polls: start << 16 | count.
constexpr int32_t PollBlock(int start, int count) { return start << 16 | count; }
constexpr int PollBlockStart(int32_t block) { return (block >> 16) & 0xFFFF; }
constexpr int PollBlockCount(int32_t block) { return block & 0xFFFF; }

// A run of registers read together, count first: count << 16 | first
// register (the status words of WM_MACHINE_STATUS_WORDS).
constexpr uint32_t RegisterSpan(uint32_t count, uint32_t first)
{
    return (count & 0xFFFFu) << 16 | (first & 0xFFFFu);
}
constexpr int RegisterSpanCount(uint32_t span) { return int((span >> 16) & 0xFFFFu); }
constexpr int RegisterSpanFirst(uint32_t span) { return int(span & 0xFFFFu); }

// A register with the result byte of a task on it: register << 16 | result.
constexpr uint32_t RegisterResult(uint32_t reg, uint32_t result)
{
    return (reg & 0xFFFFu) << 16 | (result & 0xFFu);
}
constexpr uint32_t RegisterResultRegister(uint32_t word) { return word >> 16; }
constexpr uint8_t RegisterResultCode(uint32_t word) { return uint8_t(word & 0xFFu); }

// An IPv4 address as the project keeps it: octet 0 (the first written) in
// the high byte, octet 3 in the low one.
constexpr int Ipv4Octet(uint32_t address, int octet) { return int((address >> (24 - 8 * octet)) & 0xFFu); }

// The in-flight task of a fuzz input, taken from its first bytes.
#pragma once

#include "Frames.h"

#include <cstring>

namespace fuzzsupport {

// Layout: function selector, count, id low byte, address low byte; the rest is the payload.
constexpr size_t TASK_BYTES = 4;

inline tagTaskItem TaskFrom(const uint8_t *data, const uint8_t *functions, size_t nFunctions, uint32_t maxCount)
{
    tagTaskItem t;
    std::memset(&t, 0, sizeof t);
    t.TaskState = TASK_STATE_WAIT;
    t.Function = functions[data[0] % nFunctions];
    t.Count = data[1] % (maxCount + 1);
    t.TaskID = data[2];
    t.Address = data[3];
    t.Register = 0x10;
    return t;
}

} // namespace fuzzsupport

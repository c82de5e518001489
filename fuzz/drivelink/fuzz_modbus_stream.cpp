// Modbus RTU reply assembly over an arbitrary byte stream in arbitrary chunks.
#include "FuzzTask.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < fuzzsupport::TASK_BYTES + 1)
        return 0;
    static const uint8_t functions[] = {3, 6, 16};
    tagTaskItem task = fuzzsupport::TaskFrom(data, functions, sizeof functions, 16);
    const uint8_t chunking = data[fuzzsupport::TASK_BYTES];
    data += fuzzsupport::TASK_BYTES + 1;
    size -= fuzzsupport::TASK_BYTES + 1;
    static uint8_t accu[drivelink::SERIAL_ACCU_SIZE];
    int count = 0;
    uint16_t words[TASK_DATA_WORDS];
    bool waiting = true;
    size_t pos = 0;
    while (pos < size) {
        // Mostly one byte per call, as the serial thread delivers them.
        size_t n = (chunking & 1) ? 1 + (data[pos] % 8) : 1;
        if (n > size - pos)
            n = size - pos;
        const drivelink::tagReplyVerdict v = drivelink::ModbusAppend(task, waiting, accu, count, data + pos,
                                                                     int(n), words);
        if (count < 0 || count > drivelink::SERIAL_ACCU_SIZE)
            std::abort();
        if (v.Action != drivelink::REPLY_NONE) {
            // As the link does: the task is done; the next request clears the count.
            waiting = (chunking & 2) != 0;
            if (waiting)
                count = 0;
        }
        pos += n;
    }
    return 0;
}

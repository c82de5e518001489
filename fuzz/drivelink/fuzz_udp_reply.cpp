// UDP reply check over arbitrary datagrams.
#include "FuzzTask.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < fuzzsupport::TASK_BYTES)
        return 0;
    static const uint8_t functions[] = {3, 6, 7, 8};
    const tagTaskItem task = fuzzsupport::TaskFrom(data, functions, sizeof functions, 100);
    // An exact-size copy, so that a read past the datagram is caught.
    std::vector<uint8_t> datagram(data + fuzzsupport::TASK_BYTES, data + size);
    uint16_t words[TASK_DATA_WORDS + 8];
    std::memset(words, 0xA5, sizeof words);
    const drivelink::tagReplyVerdict v =
        drivelink::CheckUdpReply(task, datagram.data(), int(datagram.size()), task.Address, words);
    // Only the requested words may be written.
    for (size_t i = task.Count; i < sizeof words / sizeof words[0]; ++i)
        if (words[i] != 0xA5A5)
            std::abort();
    if (v.Action == drivelink::REPLY_FINISH && task.Function == 8 && v.Result != 0)
        std::abort();
    return 0;
}

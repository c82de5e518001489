// Oscilloscope datagram check over arbitrary datagrams.
#include "Frames.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> datagram(data, data + size);
    drivelink::tagOscilloHead head;
    if (!drivelink::CheckOscilloDatagram(datagram.data(), int(datagram.size()), head))
        return 0;
    // An accepted datagram holds exactly its blocks.
    if (size_t(head.BodyOffset) + 132u * head.Count != size)
        std::abort();
    const auto *blocks = reinterpret_cast<const uint8_t *>(datagram.data() + head.BodyOffset);
    // Touch every block byte: a block past the datagram would be caught.
    static volatile unsigned sink;
    unsigned sum = 0;
    for (size_t i = 0; i < 132u * head.Count; ++i)
        sum += blocks[i];
    sink = sum;
    return 0;
}

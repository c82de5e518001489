// The trend-file parsers over any bytes: the head line, every segment a
// file may name, and the channel-set snapshot. None may crash, hang or read
// outside the data, whatever the counts and offsets say.
#include "COsciTrendFormat.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    COsciFileReader reader(&buffer);
    QByteArray line, magic;
    int head = 0, segments = 0;
    if (!reader.ReadLine(&line, 4096))
        return 0;
    COsciTrendFormat::ParseHeadLine(line, &magic, &head, &segments);
    const qint64 afterHead = reader.Pos();
    for (int k = 1; k <= 4; ++k) {
        reader.Seek(afterHead);
        tagTrendSegmentInfo info;
        if (COsciTrendFormat::ReadSegment(reader, k, &info) == 0) {
            // What a reader relies on before it touches a table.
            if (info.nChannels < 1 || info.nChannels > 20 || info.nSamples < 0 || info.nSamples > 1280000
                || info.nSampleOffset + qint64(info.nChannels) * info.nSamples * 4 > bytes.size()
                || int(info.block.channels.size()) != info.nChannels)
                __builtin_trap();
        }
    }
    reader.Seek(afterHead);
    QByteArray timeText;
    int32_t packetMs = 0;
    tagTrendChannelBlock block;
    COsciTrendFormat::ReadSnapshot(reader, &timeText, &packetMs, &block);
    return 0;
}

/*
 * Builds frames byte by byte in the order they travel. For a sealed UDP frame the order of calls
 * matters: UdpHead lays down 16 bytes with a zero CRC, the caller appends the payload, and
 * SealUdpFrame goes last because its CRC covers both.
 */
#include "SimFrames.h"

namespace drivesim {

uint16_t Crc16(const uint8_t *data, size_t length)
{
    // Table-free CRC-16/MODBUS.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc = uint16_t(crc ^ data[i]);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1u) ? uint16_t((crc >> 1) ^ 0xA001u) : uint16_t(crc >> 1);
    }
    return crc;
}

void AppendModbusCrc(std::vector<uint8_t> &frame)
{
    PutLE16(frame, Crc16(frame.data(), frame.size()));
}

void SealUdpFrame(std::vector<uint8_t> &frame)
{
    if (frame.size() < 2)
        return;
    // The sum starts behind its own two bytes; a byte changed afterwards makes it wrong.
    const uint16_t crc = Crc16(frame.data() + 2, frame.size() - 2);
    frame[0] = uint8_t(crc);
    frame[1] = uint8_t(crc >> 8);
}

std::vector<uint8_t> UdpHead(uint8_t function, uint8_t direction, uint32_t id, uint32_t payloadLength)
{
    std::vector<uint8_t> f;
    f.reserve(16 + payloadLength);
    PutLE16(f, 0);
    f.push_back(function);
    f.push_back(direction);
    PutLE32(f, id);
    PutLE32(f, 0);
    PutLE32(f, payloadLength);
    return f;
}

std::vector<uint8_t> OscilloDatagram(uint32_t packet, uint16_t word, const std::vector<OscilloBlock> &blocks)
{
    // A block takes 2 + 2 + 64 x 2 = 132 bytes; two blocks plus count and word make a payload of
    // 268.
    std::vector<uint8_t> f = UdpHead(10, 2, packet, uint32_t(4 + 132 * blocks.size()));
    PutLE16(f, uint16_t(blocks.size()));
    PutLE16(f, word);
    for (const OscilloBlock &b : blocks) {
        PutLE16(f, b.channel);
        PutLE16(f, b.sequence);
        for (uint16_t s : b.samples)
            PutLE16(f, s);
    }
    return f;
}

} // namespace drivesim

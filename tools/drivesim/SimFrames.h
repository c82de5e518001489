// The simulated drive's own frame helpers (it shares no code with DriveLink).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drivesim {

uint16_t Crc16(const uint8_t *data, size_t length);

inline void PutLE16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void PutLE32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void PutBE16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline uint16_t GetLE16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t GetBE16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

// Appends the Modbus CRC (low byte first) of everything in the frame.
void AppendModbusCrc(std::vector<uint8_t> &frame);

// Fills bytes 0-1 of a UDP frame with the CRC of bytes 2 to the end.
void SealUdpFrame(std::vector<uint8_t> &frame);

// A UDP frame head: function, direction, id, payload length (filled by SealUdpFrame callers).
std::vector<uint8_t> UdpHead(uint8_t function, uint8_t direction, uint32_t id, uint32_t payloadLength);

// One oscilloscope block: channel from 1, block sequence, 64 samples.
struct OscilloBlock {
    uint16_t channel = 1;
    uint16_t sequence = 0;
    uint16_t samples[64] = {};
};

// An oscilloscope datagram (function 10, direction 2) with the blocks.
std::vector<uint8_t> OscilloDatagram(uint32_t packet, uint16_t word, const std::vector<OscilloBlock> &blocks);

} // namespace drivesim

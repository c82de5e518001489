// Status words of a simulated drive that follow a waveform in time, so a
// polling program sees them move: each register given here reads as its
// waveform's value at the moment of the read.
#pragma once

#include "RegisterMap.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace drivesim {

class StatusWaves {
public:
    // Takes over the map's read hook until destroyed; destroy it only when
    // no server reads the map any more (the hook runs outside the map's lock).
    explicit StatusWaves(RegisterMap &map);
    ~StatusWaves();
    StatusWaves(const StatusWaves &) = delete;
    StatusWaves &operator=(const StatusWaves &) = delete;

    // The register reads from + perSecond x the seconds since this call,
    // kept to 16 bits (a signed start and slope give two's complement words).
    void Ramp(uint32_t reg, double from, double perSecond);
    // The value a register reads at t seconds after its waveform began.
    uint16_t ValueAt(uint32_t reg, double seconds) const;

private:
    struct tagWave {
        std::chrono::steady_clock::time_point start;
        std::function<double(double)> value;
    };
    uint8_t OnRead(uint32_t reg, uint16_t &value) const;

    RegisterMap &m_map;
    mutable std::mutex m_lock;
    std::map<uint32_t, tagWave> m_waves;
};

} // namespace drivesim

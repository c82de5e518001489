/*
 * Hooks into a RegisterMap and computes registers that have a waveform from the time elapsed at
 * each read.
 */
#include "StatusWaves.h"

#include <cmath>

namespace drivesim {

StatusWaves::StatusWaves(RegisterMap &map) : m_map(map)
{
    m_map.SetReadHook([this](uint32_t reg, uint16_t &value) { return OnRead(reg, value); });
}

StatusWaves::~StatusWaves()
{
    m_map.SetReadHook(nullptr);
}

void StatusWaves::Ramp(uint32_t reg, double from, double perSecond)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A second call for the same register replaces its waveform and restarts the time at 0.
    m_waves[reg] = {std::chrono::steady_clock::now(), [from, perSecond](double t) { return from + perSecond * t; }};
}

uint16_t StatusWaves::ValueAt(uint32_t reg, double seconds) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_waves.find(reg);
    if (it == m_waves.end())
        return 0;
    // The conversion keeps the low 16 bits: -1 becomes 65535 and 65536 becomes 0.
    return uint16_t(int32_t(std::lround(it->second.value(seconds))));
}

uint8_t StatusWaves::OnRead(uint32_t reg, uint16_t &value) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_waves.find(reg);
    // Without a waveform the value the map passed in stands.
    if (it != m_waves.end()) {
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - it->second.start).count();
        value = uint16_t(int32_t(std::lround(it->second.value(t))));
    }
    return 0;
}

} // namespace drivesim

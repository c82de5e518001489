// The registers of one simulated drive: values loaded from code, and hooks that
// models use to compute reads or react to writes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace drivesim {

class RegisterMap {
public:
    // Returns 0 and sets value, or a Modbus exception code (2 = no such register).
    using ReadHook = std::function<uint8_t(uint32_t reg, uint16_t &value)>;
    // Returns 0 to accept the write (the map then stores it), or an exception code.
    using WriteHook = std::function<uint8_t(uint32_t reg, uint16_t value)>;

    void Set(uint32_t reg, uint16_t value);
    uint16_t Get(uint32_t reg) const;
    bool Has(uint32_t reg) const;
    // Consecutive values from a first register.
    void Load(uint32_t first, const std::vector<uint16_t> &values);
    void Fill(uint32_t first, uint32_t count, uint16_t value);
    void Clear();

    // Strict: registers never loaded answer exception 2. Open (the default):
    // they read 0 and are created by a write.
    void SetStrict(bool strict);
    void SetReadHook(ReadHook hook);
    void SetWriteHook(WriteHook hook);

    // A read or write of count registers as a request sees it: 0 or an exception code.
    uint8_t Read(uint32_t first, uint32_t count, uint16_t *out);
    uint8_t Write(uint32_t first, const uint16_t *values, uint32_t count);

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, uint16_t> m_values;
    bool m_strict = false;
    ReadHook m_read;
    WriteHook m_write;
};

} // namespace drivesim

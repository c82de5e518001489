/*
 * Keeps register words in a map under one mutex, so that test code and the threads answering
 * requests can share them. Read and Write serve whole ranges: they copy the hook under the lock,
 * call it per register with the lock released, and stop at the first non-zero code. A hook takes
 * precedence over strict mode, which refuses unknown registers only when none is set.
 */
#include "RegisterMap.h"

namespace drivesim {

void RegisterMap::Set(uint32_t reg, uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_values[reg] = value;
}

uint16_t RegisterMap::Get(uint32_t reg) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_values.find(reg);
    return it == m_values.end() ? 0 : it->second;
}

bool RegisterMap::Has(uint32_t reg) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values.count(reg) != 0;
}

void RegisterMap::Load(uint32_t first, const std::vector<uint16_t> &values)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < values.size(); ++i)
        m_values[first + uint32_t(i)] = values[i];
}

void RegisterMap::Fill(uint32_t first, uint32_t count, uint16_t value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (uint32_t i = 0; i < count; ++i)
        m_values[first + i] = value;
}

void RegisterMap::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_values.clear();
}

void RegisterMap::SetStrict(bool strict)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_strict = strict;
}

void RegisterMap::SetReadHook(ReadHook hook)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_read = std::move(hook);
}

void RegisterMap::SetWriteHook(WriteHook hook)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_write = std::move(hook);
}

uint8_t RegisterMap::Read(uint32_t first, uint32_t count, uint16_t *out)
{
    // A copy keeps the function alive while it runs, even if another thread replaces the hook
    // meanwhile.
    ReadHook hook;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        hook = m_read;
        for (uint32_t i = 0; i < count; ++i) {
            auto it = m_values.find(first + i);
            if (it == m_values.end() && m_strict && !hook)
                return 2;
            out[i] = it == m_values.end() ? 0 : it->second;
        }
    }
    // Hooks run without the lock, so they may use the map themselves.
    if (hook) {
        for (uint32_t i = 0; i < count; ++i) {
            // The hook starts from the stored value, or 0, and may leave or replace it.
            if (uint8_t code = hook(first + i, out[i]))
                return code;
        }
    }
    return 0;
}

uint8_t RegisterMap::Write(uint32_t first, const uint16_t *values, uint32_t count)
{
    WriteHook hook;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        hook = m_write;
        if (m_strict && !hook) {
            // The range is checked before anything is stored: with 12 missing, a write of 10 to 12
            // leaves 10 and 11 unchanged.
            for (uint32_t i = 0; i < count; ++i)
                if (!m_values.count(first + i))
                    return 2;
        }
    }
    // A refusal at the third register stores nothing, although the hook has already seen the first
    // two.
    if (hook) {
        for (uint32_t i = 0; i < count; ++i)
            if (uint8_t code = hook(first + i, values[i]))
                return code;
    }
    // Storing comes last, so the written value replaces one the hook itself set for the same
    // register.
    std::lock_guard<std::mutex> lock(m_lock);
    for (uint32_t i = 0; i < count; ++i)
        m_values[first + i] = values[i];
    return 0;
}

} // namespace drivesim

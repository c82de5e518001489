// COsciStreamSequence: which datagrams of a drive's stream are stored, and
// under which ring packet numbers.
#include "COsciStreamSequence.h"

#include <limits>

namespace {

// q lies after p in serial-number order.
bool After(uint32_t q, uint32_t p)
{
    // The unsigned difference wraps, so 2 lies after 0xFFFFFFFF: the difference is 3.
    return int32_t(q - p) > 0;
}

} // namespace

void COsciStreamSequence::Reset()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_State = tagState();
    m_nDropped = 0;
    m_nRestarts = 0;
}

void COsciStreamSequence::CopyFrom(COsciStreamSequence &other)
{
    // Locking the same mutex twice below would not work.
    if (&other == this)
        return;
    // Takes both locks without deadlock, even when two streams copy from each other at once.
    std::scoped_lock lock(m_Lock, other.m_Lock);
    m_State = other.m_State;
    m_nDropped = other.m_nDropped.load();
    m_nRestarts = other.m_nRestarts.load();
}

void COsciStreamSequence::Accept(uint32_t nSender, const tagEthernetOscilloBody *pItems, size_t nCount,
                                 const StoreFn &store)
{
    // Held while store runs, so store must not call Accept, Reset or CopyFrom on this object.
    std::lock_guard<std::mutex> lock(m_Lock);
    tagState &s = m_State;
    if (!s.bStarted) {
        s.bStarted = true;
        Take(nSender, pItems, nCount, store);
        return;
    }
    const uint32_t ring = nSender + s.nOffset;
    // An equal number gives 0 and an older one wraps to a huge value, so one range test covers
    // both. After ring number 100, 131 is taken with 30 dropped and 132 is held.
    const uint32_t ahead = ring - s.nLastRing;
    if (ahead >= 1 && ahead <= MAX_GAP + 1) {
        RefuseHeld();
        AddDropped(ahead - 1);
        Take(ring, pItems, nCount, store);
        return;
    }
    // Compared by sender number, since a restart changes the offset only in Confirm.
    if (!s.held.empty() && nSender == s.held.back().nSender + 1) {
        Hold(nSender, pItems, nCount);
        if (s.held.size() > size_t(CONFIRMING))
            Confirm(store);
        return;
    }
    RefuseHeld();
    Hold(nSender, pItems, nCount);
}

void COsciStreamSequence::Take(uint32_t nRing, const tagEthernetOscilloBody *pItems, size_t nCount,
                               const StoreFn &store)
{
    m_State.nLastRing = nRing;
    store(nRing, pItems, nCount);
}

void COsciStreamSequence::Hold(uint32_t nSender, const tagEthernetOscilloBody *pItems, size_t nCount)
{
    // The items are copied because they may be stored in a later Accept call.
    m_State.held.push_back({nSender, std::vector<tagEthernetOscilloBody>(pItems, pItems + nCount)});
}

void COsciStreamSequence::Confirm(const StoreFn &store)
{
    tagState &s = m_State;
    const uint32_t first = s.held.front().nSender;
    const uint32_t ring = first + s.nOffset;
    // With offset 0 and last ring number 500, held packets 0, 1 and 2 count as a restart: the
    // offset becomes 501 and they are stored as 501 to 503.
    if (After(ring, s.nLastRing)) {
        AddDropped(ring - s.nLastRing - 1);
    } else {
        // The drive counts from a new start; the rings go on after the last packet.
        s.nOffset = s.nLastRing + 1 - first;
        ++m_nRestarts;
    }
    std::vector<tagHeld> held;
    held.swap(s.held);
    for (const tagHeld &h : held)
        Take(h.nSender + s.nOffset, h.items.data(), h.items.size(), store);
}

void COsciStreamSequence::RefuseHeld()
{
    tagState &s = m_State;
    if (s.held.empty())
        return;
    // Older candidates were late or repeated packets: their places are
    // counted among the gaps already, or stored.
    if (After(s.held.front().nSender + s.nOffset, s.nLastRing))
        AddDropped(uint32_t(s.held.size()));
    s.held.clear();
}

void COsciStreamSequence::AddDropped(uint32_t n)
{
    const uint32_t now = m_nDropped;
    const uint32_t room = std::numeric_limits<uint32_t>::max() - now;
    // Stops at the maximum instead of wrapping. Load and store are separate steps, which works
    // because writers hold m_Lock.
    m_nDropped = now + (n < room ? n : room);
}

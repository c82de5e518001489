// The packet numbers of one Ethernet drive's oscilloscope stream, held
// against the numbers that came before, so that a stored packet is never
// overwritten by another.
//
// The sender's number becomes a ring packet number (sender + offset). A
// packet a little ahead of the expected one is taken, the gap counted as
// dropped. Any other number (older, equal, or far ahead) is held as a
// candidate; only when the next CONFIRMING packets follow it one by one is
// it taken, with the packets held meanwhile:
// - a number that fell back is a restart of the drive's counter: the ring
//   numbers go on after the last stored one, so nothing stored is overwritten;
// - a number far ahead is taken as the new position; the packets skipped are
//   counted as dropped.
// A candidate that the stream does not confirm is refused; one far ahead is
// counted as dropped (a stray datagram), an older one is a late or repeated
// packet whose place is already counted or stored.
//
// Threads: Accept runs on the receive thread of the drive's link; Reset and
// CopyFrom on the user-interface thread. The state is guarded by m_Lock;
// the two counters are atomic so the user-interface thread reads them freely.
#pragma once

#include "DriveLinkTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class COsciStreamSequence {
public:
    // A forward gap of up to this many packets is a loss (about a second);
    // a bigger one waits for confirmation.
    static constexpr uint32_t MAX_GAP = 30;
    // Packets that must follow a candidate one by one before it is taken.
    static constexpr int CONFIRMING = 2;

    // Stores one datagram's items under a ring packet number.
    using StoreFn = std::function<void(uint32_t nRing, const tagEthernetOscilloBody *pItems, size_t nCount)>;

    COsciStreamSequence() = default;
    COsciStreamSequence(const COsciStreamSequence &) = delete;
    COsciStreamSequence &operator=(const COsciStreamSequence &) = delete;

    // A new run: the next packet is the first, taken as it is numbered.
    void Reset();
    // Takes over another stream's state (its drive moved to this position).
    void CopyFrom(COsciStreamSequence &other);
    // The datagram numbered nSender: store is called for every datagram to
    // store now, in time order (held ones first).
    void Accept(uint32_t nSender, const tagEthernetOscilloBody *pItems, size_t nCount, const StoreFn &store);

    // Packets missing from the stream or refused as stray, since Reset.
    uint32_t Dropped() const { return m_nDropped; }
    // Confirmed restarts of the drive's counter, since Reset.
    uint32_t Restarts() const { return m_nRestarts; }

private:
    struct tagHeld {
        uint32_t nSender;
        std::vector<tagEthernetOscilloBody> items;
    };
    struct tagState {
        bool bStarted = false;
        uint32_t nOffset = 0;
        uint32_t nLastRing = 0;
        std::vector<tagHeld> held; // a candidate and the packets following it
    };

    void Take(uint32_t nRing, const tagEthernetOscilloBody *pItems, size_t nCount, const StoreFn &store);
    void Hold(uint32_t nSender, const tagEthernetOscilloBody *pItems, size_t nCount);
    void Confirm(const StoreFn &store);
    void RefuseHeld();
    void AddDropped(uint32_t n);

    std::mutex m_Lock;
    tagState m_State; // under m_Lock
    std::atomic<uint32_t> m_nDropped{0};
    std::atomic<uint32_t> m_nRestarts{0};
};

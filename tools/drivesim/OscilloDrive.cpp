/*
 * Plays the oscilloscope side of a drive on top of a UDP server. An observer turns accepted
 * requests into state: a start write, a second start write and then a setup block begin the live
 * stream, and another write begins a fault upload. A thread sends the packets when they fall due,
 * the fault upload before the live stream. One mutex guards the state and is released while
 * sending; one condition variable wakes both the thread and the tests that wait for progress.
 */
#include "OscilloDrive.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace drivesim {

// Any name other than KQ6600, known or not, gets the second set.
OscilloRegisterSet OscilloRegistersOf(const std::string &model)
{
    if (model == "KQ6600")
        return {0x3202, 0x3200, 0x3201, 0x2004, 0x4100};
    return {0x3200, 0x3212, 0x3213, 0x3214, 0x3220};
}

uint16_t OscilloWave(uint32_t key, uint32_t packet, int k)
{
    // Consecutive packets of one key form a rising ramp: with key 0, packet 0 ends at 63 and
    // packet 1 begins at 64. Key 1, packet 2, sample 3 gives 7919 + 128 + 3 = 8050. Values wrap at
    // 16 bits, so a test can compute what it should receive.
    return uint16_t(key * 7919u + packet * 64u + uint32_t(k));
}

OscilloDrive::OscilloDrive(UdpServer &server, const std::string &model)
    : m_server(server), m_regs(OscilloRegistersOf(model))
{
    m_server.SetRequestObserver([this](const Request &r, uint8_t status) { OnRequest(r, status); });
    m_thread = std::thread([this] { ThreadProc_Stream(); });
}

OscilloDrive::~OscilloDrive()
{
    // No request reaches this object once the observer is gone.
    m_server.SetRequestObserver(nullptr);
    {
        // Set under the lock, so the thread cannot check the flag, miss the notification and then
        // sleep on.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void OscilloDrive::SetRate(double packetsPerSecond)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Zero or less means no spacing: DueTime then makes each packet due at the start time.
    m_rate = packetsPerSecond > 0 ? packetsPerSecond : 0;
}

void OscilloDrive::SetStartDelay(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_delay = delay;
}

void OscilloDrive::HoldStream(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_hold && !hold)
            m_startAt = std::chrono::steady_clock::now();
        m_hold = hold;
    }
    m_wake.notify_all();
}

void OscilloDrive::SetFirstPacket(uint32_t number)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Used when a stream starts; a running stream keeps its numbering.
    m_firstNumber = number;
}

void OscilloDrive::SetPacketLimit(uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Zero means no limit. Packets dropped by a loss event count too.
    m_limit = count;
}

void OscilloDrive::Inject(const OscilloEvent &event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Sending does not remove an event. It is matched by the packet's index within the stream, so
    // it takes effect again in a later stream.
    m_events.push_back(event);
}

void OscilloDrive::SetFaultUpload(const std::vector<FaultSignal> &list, uint32_t packets)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Only prepares the upload; it begins when the program writes the fault-wave register.
    m_faultSignals = list;
    m_faultPackets = packets;
}

bool OscilloDrive::Streaming() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_streaming;
}

uint32_t OscilloDrive::StreamPackets() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_index;
}

std::vector<uint32_t> OscilloDrive::SentNumbers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sent;
}

std::vector<std::pair<int, uint16_t>> OscilloDrive::Channels() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_channels;
}

uint32_t OscilloDrive::KeepAlives() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_keepAlives;
}

uint32_t OscilloDrive::FaultPacketsSent() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_faultIndex;
}

bool OscilloDrive::WaitStreaming(bool on, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_wake.wait_for(lock, timeout, [&] { return m_streaming == on; });
}

bool OscilloDrive::WaitStreamPackets(uint32_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The count starts again at 0 with each stream, so this concerns the current stream, not the
    // total.
    return m_wake.wait_for(lock, timeout, [&] { return m_index >= n; });
}

bool OscilloDrive::WaitFaultUpload(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Without the first test, a drive with no upload prepared would count as finished at once.
    return m_wake.wait_for(lock, timeout, [&] { return m_faultPackets > 0 && m_faultIndex >= m_faultPackets; });
}

void OscilloDrive::OnRequest(const Request &request, uint8_t status)
{
    // A refused write changes nothing on the drive.
    if (status != 0)
        return;
    std::unique_lock<std::mutex> lock(m_lock);
    if (request.function == 8) {
        ++m_keepAlives;
        return;
    }
    if (request.function == 7 && request.reg == m_regs.setup) {
        // OnSetupBlock takes the same mutex, which is not recursive, so it must be released first.
        lock.unlock();
        OnSetupBlock(request);
        return;
    }
    if (request.function != 6)
        return;
    if (request.reg == m_regs.start) {
        // Writing the first start register again takes the handshake back to its first step; the
        // second one counts only after it.
        m_armed = 1;
    } else if (request.reg == m_regs.startSecond && m_armed >= 1) {
        m_armed = 2;
    } else if (request.reg == m_regs.stop) {
        m_streaming = false;
        m_armed = 0;
    } else if (request.reg == m_regs.faultWave && m_faultPackets > 0 && !m_faultPending) {
        // A repeated write during an upload is ignored, so it does not begin again from packet 0.
        m_faultPending = true;
        m_faultIndex = 0;
        m_destination = request.address;
        m_startAt = std::chrono::steady_clock::now() + m_delay;
    }
    lock.unlock();
    m_wake.notify_all();
}

void OscilloDrive::OnSetupBlock(const Request &request)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_channels.clear();
        // Empty slots are skipped but the others keep their position: the words 0, 5, 0, 9 give
        // the pairs (1, 5) and (3, 9). The position later selects the wave.
        for (size_t s = 0; s < request.data.size(); ++s)
            if (request.data[s] != 0)
                m_channels.emplace_back(int(s), request.data[s]);
        // A block while streaming changes the channels; only a completed
        // handshake starts the stream.
        if (m_armed == 2 && !m_streaming) {
            m_streaming = true;
            m_silent = false;
            m_index = 0;
            m_number = m_firstNumber;
            m_sent.clear();
            m_held.clear();
            m_destination = request.address;
            m_startAt = std::chrono::steady_clock::now() + m_delay;
        }
    }
    m_wake.notify_all();
}

std::chrono::steady_clock::time_point OscilloDrive::DueTime(uint32_t index) const
{
    if (m_rate <= 0)
        return m_startAt;
    // Measured from the start and not from the previous packet, so small delays do not add up: at
    // 50 packets a second, index 5 is due 100 ms after the start. Packets that are late follow one
    // another without a wait.
    return m_startAt + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(double(index) / m_rate));
}

void OscilloDrive::ThreadProc_Stream()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        const bool live = m_streaming && !m_silent && !m_hold;
        if (!m_faultPending && !live) {
            // Whatever ends the wait, the loop goes round and tests all conditions afresh, so
            // spurious wake-ups do no harm.
            m_wake.wait(lock);
            continue;
        }
        const auto due = DueTime(m_faultPending ? m_faultIndex : m_index);
        if (std::chrono::steady_clock::now() < due) {
            // A notification can end this wait early, for example on a stop, a hold or a fault
            // upload; the due time is then worked out again.
            m_wake.wait_until(lock, due);
            continue;
        }
        if (m_faultPending)
            SendFaultPacket(lock);
        else
            SendLivePacket(lock);
        // Both send functions return with the lock held again; this wakes the tests waiting for a
        // packet count.
        m_wake.notify_all();
    }
}

std::vector<OscilloBlock> OscilloDrive::LiveBlocks(uint32_t number) const
{
    std::vector<OscilloBlock> blocks;
    for (const auto &[slot, channel] : m_channels) {
        OscilloBlock b;
        b.channel = channel;
        // The block carries the setup register its channel was set in: slot 3 gives the setup
        // address plus 3.
        b.sequence = uint16_t(m_regs.setup + uint32_t(slot));
        for (int k = 0; k < 64; ++k)
            b.samples[k] = OscilloWave(uint32_t(slot), number, k);
        blocks.push_back(b);
    }
    return blocks;
}

void OscilloDrive::SendLivePacket(std::unique_lock<std::mutex> &lock)
{
    // Called and left with the lock held. The events for this index are first gathered into local
    // values, so that several can act on one packet.
    const uint32_t index = m_index;
    bool skip = false, hold = false, twice = false;
    int bad = -1;
    uint32_t other = 0;
    bool stray = false;
    uint32_t strayAhead = 0;
    for (const OscilloEvent &e : m_events) {
        const bool here = e.at == index;
        switch (e.kind) {
        // A loss at 10 with parameter 3 drops the packets with index 10, 11 and 12. Their numbers
        // are used up, so the receiver sees a gap.
        case OscilloInjection::Loss: skip = skip || (index >= e.at && index - e.at < e.param); break;
        case OscilloInjection::Reorder: hold = hold || here; break;
        case OscilloInjection::Duplicate: twice = twice || here; break;
        case OscilloInjection::BadHeader:
            if (here)
                bad = int(e.param);
            break;
        case OscilloInjection::Restart:
            if (here)
                m_number = 0;
            break;
        case OscilloInjection::OtherSender:
            if (here)
                other = e.param;
            break;
        case OscilloInjection::StrayNumber:
            if (here) {
                stray = true;
                strayAhead = e.param;
            }
            break;
        case OscilloInjection::Silence:
            // Stays set until the next stream starts. The stream still counts as running, but
            // neither this packet nor later ones are sent or counted.
            if (here)
                m_silent = true;
            break;
        }
    }
    if (m_silent)
        return;
    ++m_index;
    const uint32_t number = m_number++;
    // The packet that reaches the limit is still sent: a limit of 3 gives the indexes 0, 1 and 2.
    if (m_limit && m_index >= m_limit)
        m_streaming = false;
    std::vector<OscilloBlock> blocks = LiveBlocks(number);
    const uint32_t strayNumber = number + strayAhead;
    const std::vector<OscilloBlock> strayBlocks = stray ? LiveBlocks(strayNumber) : std::vector<OscilloBlock>();
    const uint32_t to = m_destination;
    std::deque<std::pair<uint32_t, std::vector<OscilloBlock>>> held;
    // Takes over the packets held back earlier; they go out after the current one, so holding 4
    // gives the order 5, 4.
    if (!hold)
        held.swap(m_held);
    // From here on only local copies are used, so requests and waiting tests are not blocked while
    // the datagrams go out.
    lock.unlock();

    std::vector<uint32_t> sent;
    if (bad >= 0) {
        // The damaged datagram is an extra one and is not listed as sent. The intact packet of the
        // same number follows unless it is lost or held.
        std::vector<uint8_t> f = OscilloDatagram(number, 0, blocks);
        switch (bad) {
        case 0: f[2] = 11; break;
        case 1: f[3] = 1; break;
        case 2: f[12] = uint8_t(f[12] + 2); break;
        default: f[16] = uint8_t(f[16] + 1); break;
        }
        m_server.SendRawOscillo(to, f);
    }
    // Sent ahead of the regular packet without moving the numbering: at number 7 with parameter
    // 100, 107 goes out and then 7.
    if (stray && m_server.SendOscillo(to, strayNumber, 0, strayBlocks))
        sent.push_back(strayNumber);
    if (!skip && !hold) {
        if (m_server.SendOscillo(to, number, 0, blocks))
            sent.push_back(number);
        if (twice && m_server.SendOscillo(to, number, 0, blocks))
            sent.push_back(number);
    }
    for (const auto &[n, b] : held)
        if (m_server.SendOscillo(to, n, 0, b))
            sent.push_back(n);
    if (other)
        SendFrom(other, to, number, blocks);

    lock.lock();
    // When loss and reordering meet on one packet, the loss wins and nothing is kept for later.
    if (hold && !skip)
        m_held.emplace_back(number, std::move(blocks));
    m_sent.insert(m_sent.end(), sent.begin(), sent.end());
}

void OscilloDrive::SendFaultPacket(std::unique_lock<std::mutex> &lock)
{
    // The index is taken and the end decided before the lock is released, so with 3 packets the
    // indexes are 0, 1 and 2 and the upload is no longer pending during the last.
    const uint32_t index = m_faultIndex++;
    if (m_faultIndex >= m_faultPackets)
        m_faultPending = false;
    std::vector<OscilloBlock> blocks;
    for (const FaultSignal &f : m_faultSignals) {
        OscilloBlock b;
        b.channel = f.channel;
        // The first packet names the signal in this field; the later ones carry the packet's
        // index.
        b.sequence = index == 0 ? f.signal : uint16_t(index);
        for (int k = 0; k < 64; ++k)
            b.samples[k] = OscilloWave(f.signal, index, k);
        blocks.push_back(b);
    }
    const uint32_t to = m_destination;
    lock.unlock();
    m_server.SendOscillo(to, index, 0, blocks);
    lock.lock();
}

bool OscilloDrive::SendFrom(uint32_t fromIp, uint32_t toIp, uint32_t number, const std::vector<OscilloBlock> &blocks)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in from {};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(fromIp);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(toIp);
    to.sin_port = htons(m_server.OscilloPort());
    const std::vector<uint8_t> f = OscilloDatagram(number, 0, blocks);
    // Binding sets the sender's address and leaves the port to the system. It fails when the
    // address does not belong to this machine; then nothing is sent and the result is false.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
                    ::sendto(fd, f.data(), f.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
                        ssize_t(f.size());
    ::close(fd);
    return ok;
}

} // namespace drivesim

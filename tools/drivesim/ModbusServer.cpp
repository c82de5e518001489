/*
 * Serves simulated drives on a pseudo-terminal from one thread. Serve reads the master side and
 * cuts the bytes into frames, Handle carries a request out on the addressed drive and builds the
 * reply, and Answer sends it, altered or delayed as the drive's current fault asks. Because all
 * this happens on the serving thread, a delayed reply also holds up the requests behind it. One
 * mutex guards the drive list and the received bytes, another the writing, since tests call in
 * from their own threads.
 */
#include "ModbusServer.h"

#include "SimFrames.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace drivesim {

namespace {
// A pause this long between bytes ends a frame of unknown length.
constexpr int kFrameGapMs = 20;
} // namespace

ModbusServer::ModbusServer() = default;

ModbusServer::~ModbusServer()
{
    Stop();
}

bool ModbusServer::Start()
{
    if (m_master >= 0)
        return true;
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char name[128];
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        return false;
    }
    // Keep one slave descriptor open: the master then never reads EIO while the
    // link closes and reopens the line, and the line starts raw (no echo).
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(fd);
        return false;
    }
    termios tio {};
    // In raw mode the line passes bytes unchanged; otherwise values such as 0x0D or 0x11 inside a
    // frame could be translated or taken as control characters.
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    m_master = fd;
    m_slaveKeep = slave;
    m_slavePath = name;
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void ModbusServer::Stop()
{
    // The order matters: the flag ends the loop and any pause, the join waits for the thread, and
    // only then are the descriptors it uses closed. Drives and received bytes are kept.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    m_master = m_slaveKeep = -1;
}

SimDrive &ModbusServer::AddDrive(uint8_t station)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The list holds pointers, so the returned reference stays valid when later drives make the
    // vector grow.
    m_drives.push_back(std::make_unique<SimDrive>(station));
    return *m_drives.back();
}

SimDrive *ModbusServer::FindDrive(uint8_t station)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // With two drives on the same station, the one added first answers.
    for (auto &d : m_drives)
        if (d->Address() == station)
            return d.get();
    return nullptr;
}

void ModbusServer::WriteRaw(const std::vector<uint8_t> &bytes)
{
    WriteAll(bytes.data(), bytes.size());
}

std::vector<uint8_t> ModbusServer::ReceivedBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

void ModbusServer::WriteAll(const uint8_t *data, size_t length)
{
    // Holds for the whole buffer, so bytes from WriteRaw cannot land in the middle of a reply
    // written in one call.
    std::lock_guard<std::mutex> lock(m_writeLock);
    size_t done = 0;
    while (done < length && m_master >= 0) {
        ssize_t n = ::write(m_master, data + done, length - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            // Interrupted or no room: wait up to 10 ms, then go on with the remaining bytes. Other
            // errors drop the rest without a report.
            pollfd p {m_master, POLLOUT, 0};
            poll(&p, 1, 10);
        } else {
            return;
        }
    }
}

void ModbusServer::Hold(const SimDrive &drive, const Fault &fault)
{
    // Without a parameter the hold ends by itself after 10 seconds, so a test that forgets the
    // release does not block the line for good.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.param > 0 ? fault.param : 10000);
    while (!m_stop && !drive.IsReleased(fault.ticket) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ModbusServer::Pause(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ModbusServer::Serve()
{
    std::vector<uint8_t> buf;
    auto last = std::chrono::steady_clock::now();
    while (!m_stop) {
        pollfd p {m_master, POLLIN, 0};
        // The short timeout lets the loop notice a stop and the end of a frame even when no bytes
        // arrive.
        int r = poll(&p, 1, 5);
        auto now = std::chrono::steady_clock::now();
        if (r > 0 && (p.revents & POLLIN)) {
            uint8_t chunk[512];
            ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n > 0) {
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_received.insert(m_received.end(), chunk, chunk + n);
                }
                buf.insert(buf.end(), chunk, chunk + n);
                last = now;
            }
        } else if (r > 0) {
            // Poll reported something other than readable data and would return at once again; the
            // sleep keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Cut complete frames off the front; resynchronise on a bad CRC.
        while (buf.size() >= 2) {
            // Functions 3 and 6 have 8 bytes. Function 16 has 9 plus its byte count: two registers
            // give 9 + 4 = 13. Until the count byte is there, 9 exceeds what is buffered, so the
            // loop waits.
            size_t need;
            const uint8_t fn = buf[1];
            if (fn == 3 || fn == 6)
                need = 8;
            else if (fn == 16)
                need = buf.size() >= 7 ? size_t(9 + buf[6]) : 9;
            else
                break;
            if (buf.size() < need)
                break;
            if (Crc16(buf.data(), need - 2) != GetLE16(buf.data() + need - 2)) {
                // Only one byte is dropped, so a good frame that begins inside the rejected bytes
                // is still found.
                buf.erase(buf.begin());
                continue;
            }
            std::vector<uint8_t> frame(buf.begin(), buf.begin() + long(need));
            buf.erase(buf.begin(), buf.begin() + long(need));
            Handle(frame);
        }
        // The gap also discards the rest of a known frame that stopped halfway, so it cannot be
        // joined to the next request.
        if (!buf.empty() && now - last > std::chrono::milliseconds(kFrameGapMs)) {
            // A frame of a function we do not serve: answer "illegal function" if it is whole.
            if (buf.size() >= 4 && Crc16(buf.data(), buf.size() - 2) == GetLE16(buf.data() + buf.size() - 2))
                Handle(buf);
            buf.clear();
        }
    }
}

void ModbusServer::Handle(const std::vector<uint8_t> &frame)
{
    const uint8_t station = frame[0];
    const uint8_t fn = frame[1];
    SimDrive *drive = FindDrive(station);
    if (!drive)
        return;     // another station on the line, or a broadcast
    Request req;
    req.time = std::chrono::steady_clock::now();
    req.address = station;
    req.function = fn;
    const Fault fault = drive->TakeFault(fn);
    req.fault = fault.kind;

    std::vector<uint8_t> reply {station};
    uint8_t code = 0;
    if (fn == 3 && frame.size() == 8) {
        req.reg = GetBE16(&frame[2]);
        req.count = GetBE16(&frame[4]);
        // At 125 registers the reply carries 250 data bytes, which still fits the one-byte count.
        // Exception 3 means an illegal data value.
        if (req.count < 1 || req.count > 125) {
            code = 3;
        } else {
            std::vector<uint16_t> words(req.count);
            code = drive->Registers().Read(req.reg, req.count, words.data());
            if (code == 0) {
                req.data = words;
                // A wrong count keeps the length and lowers the byte count.
                const uint32_t n = fault.kind == FaultKind::WrongCount ? req.count - 1 : req.count;
                reply.push_back(3);
                reply.push_back(uint8_t(2 * n));
                for (uint32_t i = 0; i < req.count; ++i)
                    PutBE16(reply, words[i]);
            }
        }
    } else if (fn == 6 && frame.size() == 8) {
        req.reg = GetBE16(&frame[2]);
        req.count = 1;
        const uint16_t value = GetBE16(&frame[4]);
        req.data = {value};
        code = drive->Registers().Write(req.reg, &value, 1);
        if (code == 0) {
            // Bytes 1 to 5 are the function, register and value, so with the station in front the
            // reply repeats the request.
            reply.insert(reply.end(), frame.begin() + 1, frame.begin() + 6);
            // Flips the lowest bit of the echoed value: a written 5 comes back as 4, while the
            // register holds 5.
            if (fault.kind == FaultKind::WrongEcho)
                reply[5] ^= 0x01;
        }
    } else if (fn == 16 && frame.size() >= 9) {
        req.reg = GetBE16(&frame[2]);
        req.count = GetBE16(&frame[4]);
        // The register count, the byte count and the real length must agree: for two registers, 4
        // and 13.
        if (req.count < 1 || req.count > 123 || frame[6] != 2 * req.count || frame.size() != 9 + 2 * req.count) {
            code = 3;
        } else {
            for (uint32_t i = 0; i < req.count; ++i)
                req.data.push_back(GetBE16(&frame[7 + 2 * i]));
            code = drive->Registers().Write(req.reg, req.data.data(), req.count);
            if (code == 0) {
                // Here the echo ends with the register count instead of a value, so a wrong echo
                // reports a wrong count.
                reply.insert(reply.end(), frame.begin() + 1, frame.begin() + 6);
                if (fault.kind == FaultKind::WrongEcho)
                    reply[5] ^= 0x01;
            }
        }
    } else {
        code = 1;   // illegal function
    }
    // Applied after the request was carried out, so a write answered with this exception may
    // already have changed the registers. Without a parameter the code is 4.
    if (fault.kind == FaultKind::Exception)
        code = uint8_t(fault.param ? fault.param : 4);
    if (code != 0) {
        // An exception reply is the function with its top bit set and the code; function 3 gives
        // 0x83.
        reply.assign({station, uint8_t(fn | 0x80), code});
    }
    // Recorded before answering, so requests whose reply is silenced or held are passed on as
    // well.
    drive->Record(req);
    AppendModbusCrc(reply);
    Answer(*drive, std::move(reply), fault, fn);
}

void ModbusServer::Answer(SimDrive &drive, std::vector<uint8_t> reply, const Fault &fault, uint8_t)
{
    switch (fault.kind) {
    case FaultKind::Silence:
        return;
    case FaultKind::Late:
        Pause(fault.param);
        break;
    case FaultKind::Hold:
        Hold(drive, fault);
        break;
    case FaultKind::BadCrc:
        reply.back() ^= 0x5A;
        break;
    case FaultKind::WrongStation:
        reply[0] = uint8_t(reply[0] + 1);
        // The old CRC is cut off and computed anew, so the frame is valid and only a check of the
        // station can reject it.
        reply.resize(reply.size() - 2);
        AppendModbusCrc(reply);
        break;
    case FaultKind::WrongFunction:
        reply[1] = uint8_t(reply[1] == 3 ? 4 : 3);
        reply.resize(reply.size() - 2);
        AppendModbusCrc(reply);
        break;
    case FaultKind::Short:
        // Cuts the given number of bytes off the end, at most the whole reply; without a parameter
        // half, so 8 bytes become 4.
        reply.resize(reply.size() - size_t(fault.param > 0 ? std::min<size_t>(size_t(fault.param), reply.size())
                                                           : reply.size() / 2));
        break;
    case FaultKind::Oversized:
        reply.insert(reply.end(), size_t(fault.param > 0 ? fault.param : 16), 0xEE);
        break;
    case FaultKind::Garbage: {
        // A complete, valid reply of the next station goes out ahead of the real one, in the same
        // write.
        std::vector<uint8_t> other {uint8_t(reply[0] + 1), 3, 2, 0x12, 0x34};
        AppendModbusCrc(other);
        reply.insert(reply.begin(), other.begin(), other.end());
        break;
    }
    case FaultKind::Split:
        for (uint8_t b : reply) {
            WriteAll(&b, 1);
            Pause(fault.param > 0 ? fault.param : 2);
        }
        return;
    // The remaining kinds need nothing here; wrong counts, wrong echoes and exceptions are already
    // in the reply.
    default:
        break;
    }
    WriteAll(reply.data(), reply.size());
}

} // namespace drivesim

// Drives on a Modbus RTU line: a pseudo-terminal whose slave side the link opens.
#pragma once

#include "SimDrive.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drivesim {

class ModbusServer {
public:
    ModbusServer();
    ~ModbusServer();
    ModbusServer(const ModbusServer &) = delete;
    ModbusServer &operator=(const ModbusServer &) = delete;

    // Creates the pseudo-terminal and starts serving; false when it cannot.
    bool Start();
    void Stop();
    // The device path the link opens (valid after Start).
    const std::string &SlavePath() const { return m_slavePath; }

    // Drives answer by station; add them before or after Start.
    SimDrive &AddDrive(uint8_t station);
    SimDrive *FindDrive(uint8_t station);

    // Bytes straight onto the line, for tests that answer by hand.
    void WriteRaw(const std::vector<uint8_t> &bytes);
    // Every byte the link has sent so far.
    std::vector<uint8_t> ReceivedBytes() const;

private:
    void Serve();
    void Handle(const std::vector<uint8_t> &frame);
    void Answer(SimDrive &drive, std::vector<uint8_t> reply, const Fault &fault, uint8_t function);
    void WriteAll(const uint8_t *data, size_t length);
    // Sleeps up to ms, less when stopping.
    void Pause(int ms);
    // A reply held back until the test releases it (FaultKind::Hold).
    void Hold(const SimDrive &drive, const Fault &fault);

    int m_master = -1;
    int m_slaveKeep = -1;
    std::string m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<SimDrive>> m_drives;
    std::vector<uint8_t> m_received;
    std::mutex m_writeLock;
};

} // namespace drivesim

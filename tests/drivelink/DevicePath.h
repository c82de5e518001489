// The path a serial port names, a link to the device of the moment: as a
// USB adapter unplugged and plugged in again comes back under its old name.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>
#include <unistd.h>

class DevicePath {
public:
    DevicePath()
    {
        char pattern[] = "/tmp/dd_serial_XXXXXX";
        m_Dir = ::mkdtemp(pattern) ? pattern : "";
        m_Path = m_Dir + "/ttyDrive";
    }
    ~DevicePath()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    DevicePath(const DevicePath &) = delete;
    DevicePath &operator=(const DevicePath &) = delete;

    const std::string &Path() const { return m_Path; }
    // Points the path at the device; false when no link could be made.
    bool PointAt(const std::string &device)
    {
        Remove();
        return !m_Dir.empty() && ::symlink(device.c_str(), m_Path.c_str()) == 0;
    }
    void Remove() { ::unlink(m_Path.c_str()); }

private:
    std::string m_Dir, m_Path;
};

// A Modbus RTU slave on libmodbus, serving the master side of a pseudo-terminal
// whose slave side the link (or a libmodbus master) opens.
#pragma once

#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Answers Modbus RTU requests on its own thread from a register map that tests read and change
// through Get and Set. Start opens the pseudo-terminal and sets Path, the name a client opens, so
// Path is of use only after Start has succeeded. The thread and the accessors share the map under
// m_lock. Stop joins the thread before it frees the context and closes the descriptors the thread
// uses, and the destructor frees the map last.
class LibmodbusSlave {
public:
    // Holding registers first .. first + count - 1; others answer exception 2.
    LibmodbusSlave(int station, int first, int count) : m_station(station)
    {
        m_map = modbus_mapping_new_start_address(0, 0, 0, 0, unsigned(first), unsigned(count), 0, 0);
    }

    ~LibmodbusSlave() { Stop(); modbus_mapping_free(m_map); }

    bool Start()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
            ptsname_r(m_master, name, sizeof name) != 0)
            return false;
        m_path = name;
        // Keeping the slave side open here spares the master a hang-up whenever a client closes
        // its end.
        m_keep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios tio {};
        tcgetattr(m_keep, &tio);
        // Without raw mode the terminal would echo bytes and translate some of them, which breaks
        // binary frames.
        cfmakeraw(&tio);
        tcsetattr(m_keep, TCSANOW, &tio);
        // The backend only needs a descriptor; the device name is not opened.
        m_ctx = modbus_new_rtu("/dev/null", 115200, 'N', 8, 1);
        if (!m_ctx)
            return false;
        modbus_set_slave(m_ctx, m_station);
        modbus_set_socket(m_ctx, m_master);
        m_thread = std::thread([this] { Serve(); });
        return true;
    }

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_ctx)
            modbus_free(m_ctx);
        m_ctx = nullptr;
        if (m_master >= 0)
            ::close(m_master);
        if (m_keep >= 0)
            ::close(m_keep);
        m_master = m_keep = -1;
    }

    const std::string &Path() const { return m_path; }

    uint16_t Get(int reg)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // With first = 100, register 102 is index 2; reg must lie in the range given to the
        // constructor.
        return m_map->tab_registers[reg - m_map->start_registers];
    }

    void Set(int reg, uint16_t value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_map->tab_registers[reg - m_map->start_registers] = value;
    }

private:
    void Serve()
    {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!m_stop) {
            // The 20 ms limit lets the loop see m_stop soon even when no request comes.
            pollfd p {m_master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
                continue;
            int rc = modbus_receive(m_ctx, query);
            // Zero is a frame for another station and -1 an error; neither gets a reply.
            if (rc > 0) {
                std::lock_guard<std::mutex> lock(m_lock);
                modbus_reply(m_ctx, query, rc, m_map);
            }
        }
    }

    int m_station;
    modbus_mapping_t *m_map = nullptr;
    modbus_t *m_ctx = nullptr;
    int m_master = -1;
    int m_keep = -1;
    std::string m_path;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::mutex m_lock;
};

// The drivesim program as a subprocess: UDP on 127.0.0.17 (ports 6130-6149) and a pseudo-terminal.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

using namespace dltest;

namespace {

// Starts drivesim and reads its announcement lines up to "READY".
class DrivesimProcess {
public:
    explicit DrivesimProcess(std::vector<std::string> args)
    {
        const char *program = std::getenv("DRIVESIM_PROGRAM");
        if (!program)
            return;
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char *> argv {const_cast<char *>(program)};
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = ::fdopen(out[0], "r");
        char line[512];
        while (m_out && std::fgets(line, sizeof line, m_out)) {
            std::string l(line);
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
                l.pop_back();
            if (l == "READY") {
                m_ready = true;
                break;
            }
            if (l.rfind("PTY ", 0) == 0)
                m_pty = l.substr(4);
        }
    }

    ~DrivesimProcess() { Stop(); }

    int Stop()
    {
        int status = -1;
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_out)
            std::fclose(m_out);
        m_out = nullptr;
        return status;
    }

    bool Ready() const { return m_ready; }
    const std::string &Pty() const { return m_pty; }

private:
    pid_t m_pid = -1;
    FILE *m_out = nullptr;
    bool m_ready = false;
    std::string m_pty;
};

} // namespace

TEST(DrivesimProgram, ServesUdpAndSerialDrives)
{
    DrivesimProcess sim({"--udp", "127.0.0.17:6130:6131", "--station", "3", "--reg", "0x10=11,22,0xFFFF",
                         "--fault", "exception:4:1"});
    ASSERT_TRUE(sim.Ready());
    ASSERT_FALSE(sim.Pty().empty());

    CCommuManage udp(6130, 6131);
    ASSERT_TRUE(udp.UserConnect());
    Recorder rec;
    // The first request meets the injected exception, the second is answered.
    ASSERT_TRUE(udp.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, Ip("127.0.0.17"), 3, 0x10, 3, &rec)));
    ASSERT_TRUE(udp.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 2, Ip("127.0.0.17"), 3, 0x10, 3, &rec)));
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.All()[0].result, 4);
    EXPECT_EQ(rec.All()[1].result, 0);
    EXPECT_EQ(rec.All()[1].data, (std::vector<uint16_t> {11, 22, 0xFFFF}));

    ASSERT_TRUE(SetComPortPath(2, sim.Pty()));
    tagSerialInfo info;
    info.ComPort = 2;
    CCommuManage serial(info);
    ASSERT_TRUE(serial.UserConnect());
    ASSERT_TRUE(serial.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, 3, 3, 0x10, 3, &rec)));
    ASSERT_TRUE(serial.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 2, 3, 3, 0x10, 3, &rec)));
    ASSERT_TRUE(rec.WaitFor(4));
    EXPECT_EQ(rec.All()[2].result, 4);
    EXPECT_EQ(rec.All()[3].result, 0);
    EXPECT_EQ(rec.All()[3].data, (std::vector<uint16_t> {11, 22, 0xFFFF}));
    serial.UserDisconnect();
    udp.UserDisconnect();
    SetComPortPath(2, "");

    int status = sim.Stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DrivesimProgram, RefusesBadArguments)
{
    DrivesimProcess sim({"--fault", "nonsense"});
    EXPECT_FALSE(sim.Ready());
    int status = sim.Stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The drivesim program (DRIVESIM_PROGRAM names it) as a subprocess of a
// test: started with its arguments, its announcement lines read up to
// "READY", stopped with SIGTERM.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// Starts drivesim and reads its announcement lines up to "READY".
class DrivesimProcess {
public:
    // Blocks until the child prints READY or its output ends. Without the environment variable or
    // a pipe no child is started and Ready stays false.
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
            // The pointers refer to the strings in args, which live until execv replaces the
            // process.
            std::vector<char *> argv {const_cast<char *>(program)};
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // With the parent's write end closed, a child that dies early ends the input, so the loop
        // below stops instead of waiting forever.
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
            // "PTY /dev/pts/3" yields "/dev/pts/3"; the line counts only if it comes before READY.
            if (l.rfind("PTY ", 0) == 0)
                m_pty = l.substr(4);
        }
    }

    ~DrivesimProcess() { Stop(); }

    // Returns the raw wait status, or -1 when no child is left to stop. Clearing m_pid makes the
    // destructor's second call harmless to a reused process id.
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
    // Kept open after READY, since closing it would break the child's later writes to the pipe.
    FILE *m_out = nullptr;
    bool m_ready = false;
    std::string m_pty;
};


// Context switches of this process's threads by name, read from /proc: a
// thread that sleeps without waking has none. The libraries name their
// threads ("link manage", "drive record", ...).
#pragma once

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace dltest {

// What the threads of one name have done so far.
struct tagThreadStat {
    long switches = 0;      // voluntary plus involuntary context switches
    long preempted = 0;     // the involuntary ones
    double cpu = 0;         // seconds on a processor
};

// The threads of the given names (every thread when names is empty),
// summed by name.
inline std::map<std::string, tagThreadStat> ThreadStats(const std::vector<std::string> &names = {})
{
    std::map<std::string, tagThreadStat> stats;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return stats;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(task + "/comm"), name);
        bool wanted = names.empty();
        for (const auto &n : names)
            wanted = wanted || n == name;
        if (!wanted)
            continue;
        tagThreadStat &stat = stats[name];
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            const auto colon = line.find(':');
            const std::string key = line.substr(0, colon);
            if (key == "voluntary_ctxt_switches" || key == "nonvoluntary_ctxt_switches")
                stat.switches += std::stol(line.substr(colon + 1));
            if (key == "nonvoluntary_ctxt_switches")
                stat.preempted += std::stol(line.substr(colon + 1));
        }
        // The first field is the time on a processor in nanoseconds.
        double ns = 0;
        if (std::ifstream(task + "/schedstat") >> ns)
            stat.cpu += ns / 1e9;
    }
    closedir(dir);
    return stats;
}

// Voluntary plus involuntary switches, summed over the threads of each name.
inline std::map<std::string, long> ThreadSwitches(const std::vector<std::string> &names)
{
    std::map<std::string, long> switches;
    for (const auto &[name, stat] : ThreadStats(names))
        switches[name] = stat.switches;
    return switches;
}

// The switches once the named threads have gone to sleep: two readings a
// tenth of a second apart agree (or the last reading after 10 s).
inline std::map<std::string, long> SettledThreadSwitches(const std::vector<std::string> &names)
{
    auto last = ThreadSwitches(names);
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto now = ThreadSwitches(names);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

} // namespace dltest

/*
 * Looks up serial device paths in a process-wide table guarded by one mutex, falling back to
 * device numbers that start at 0, so port 3 gives /dev/ttyS2 unless a path was set.
 */
#include "ComPortPath.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_ComPathLock;
std::map<int, std::string> g_ComPaths;

} // namespace

bool SetComPortPath(int nPort, const std::string &path)
{
    if (nPort < 1)
        return false;
    std::lock_guard<std::mutex> lock(g_ComPathLock);
    if (path.empty())
        g_ComPaths.erase(nPort);
    else
        g_ComPaths[nPort] = path;
    return true;
}

std::string GetComPortPath(int nPort)
{
    if (nPort < 1)
        return std::string();
    std::lock_guard<std::mutex> lock(g_ComPathLock);
    auto it = g_ComPaths.find(nPort);
    if (it != g_ComPaths.end())
        return it->second;
    return "/dev/ttyS" + std::to_string(nPort - 1);
}

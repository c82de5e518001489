// Reads two registers from a drive over a serial line with DriveLink and keeps
// them in a project with ProjStore, then reopens the project and checks them.
// The drive is a Modbus RTU station of our own on a pseudo-terminal.
//   consumer <install prefix> <empty work folder>
#include "drivelink.h"
#include "projstore/projstore.h"

#include <link.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The station and the final checks share these values. The four bytes of kWords all differ, so
// swapped bytes or swapped registers can't pass unnoticed.
constexpr uint8_t kStation = 5;
constexpr uint16_t kRegister = 0x0100;
constexpr uint16_t kWords[2] = {0x1234, 0xABCD};

// Returns 1 so that a caller can print and leave in one statement; main hands the value on as the
// exit code.
int Fail(const std::string &what)
{
    std::fprintf(stderr, "consumer: %s\n", what.c_str());
    return 1;
}

// The CRC of Modbus RTU, computed low bit first. For the first byte 5, 0xFFFF becomes 0xFFFA; its
// low bit is 0, so it shifts to 0x7FFD, whose low bit is 1, giving 0x3FFE ^ 0xA001 = 0x9FFF.
uint16_t Crc16(const uint8_t *p, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// Answers one "read holding registers" request for kStation at kRegister, or
// nothing when none arrives within a few seconds.
void ServeOneRead(int master)
{
    std::vector<uint8_t> in;
    // A read request is always 8 bytes, but the terminal may deliver it in pieces. The 5000 ms
    // apply to each wait, and giving up after one lets the thread end, so that the join in
    // ReadFromDrive returns.
    while (in.size() < 8) {
        pollfd p {master, POLLIN, 0};
        uint8_t buf[64];
        if (poll(&p, 1, 5000) <= 0)
            return;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            return;
        in.insert(in.end(), buf, buf + n);
    }
    // Register and count come high byte first, the CRC low byte first. Any mismatch is met with
    // silence, which the link sees as a time-out.
    const bool wanted = in[0] == kStation && in[1] == 3 && (in[2] << 8 | in[3]) == kRegister &&
                        (in[4] << 8 | in[5]) == 2 && Crc16(in.data(), 6) == (in[6] | in[7] << 8);
    if (!wanted)
        return;
    // The 4 is the number of data bytes. The whole reply is 05 03 04 12 34 AB CD and two CRC
    // bytes.
    std::vector<uint8_t> out {kStation, 3, 4, uint8_t(kWords[0] >> 8), uint8_t(kWords[0]),
                              uint8_t(kWords[1] >> 8), uint8_t(kWords[1])};
    uint16_t crc = Crc16(out.data(), out.size());
    out.push_back(uint8_t(crc));
    out.push_back(uint8_t(crc >> 8));
    if (write(master, out.data(), out.size()) != ssize_t(out.size()))
        std::fprintf(stderr, "consumer: reply not written\n");
}

// Shared by the waiting thread and the link's callback, under lock. The initial result 0xFF can't
// be mistaken for success.
struct Reply {
    std::mutex lock;
    std::condition_variable cond;
    bool done = false;
    uint8_t result = 0xFF;
    uint16_t words[2] = {};
};

void OnTask(void *user, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t count, uint16_t *data, int32_t,
            enCommuType, enCommuState, uint8_t result)
{
    auto *reply = static_cast<Reply *>(user);
    std::lock_guard<std::mutex> guard(reply->lock);
    reply->result = result;
    // Copies at most the two words there is room for, and doesn't touch data when count is 0.
    for (uint32_t i = 0; i < count && i < 2; ++i)
        reply->words[i] = data[i];
    reply->done = true;
    // Notifying under the lock keeps the waiter from going on before notify_all has returned.
    reply->cond.notify_all();
}

// The libraries must be the installed ones, not copies from a build tree:
// the path the loader took for the library whose file name starts with name.
std::string LoadedPath(const std::string &name)
{
    struct Search {
        std::string name, path;
    } search {name, {}};
    // Walks the loaded objects until the callback returns nonzero. Comparing only the start of the
    // name also accepts a version suffix after ".so". The path stays empty when nothing matches.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            std::filesystem::path file = info->dlpi_name ? info->dlpi_name : "";
            if (file.filename().string().rfind(s->name, 0) != 0)
                return 0;
            // Reached only for a match, since canonical throws for a path that doesn't exist, such
            // as the main program's empty name.
            s->path = std::filesystem::canonical(file).string();
            return 1;
        },
        &search);
    return search.path;
}

bool LoadedFrom(const std::string &name, const std::string &prefix, std::string &file)
{
    file = LoadedPath(name);
    // Both paths have their symbolic links resolved. The added slash keeps a prefix /opt/a from
    // matching /opt/ab.
    return !file.empty() && file.rfind(std::filesystem::canonical(prefix).string() + "/", 0) == 0;
}

int ReadFromDrive(uint16_t words[2])
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The other end of the terminal can't be opened until both grantpt and unlockpt have
    // succeeded.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return Fail("no pseudo-terminal");
    if (!SetComPortPath(1, ptsname(master)))
        return Fail("SetComPortPath refused the pseudo-terminal");

    tagSerialInfo line;
    line.ComPort = 1;
    // Only the address matters: it identifies this user of the link and must be the same when the
    // link is removed.
    int user = 0;
    CCommuManage *link = g_CommuAction.GetSerialManager(line, &user);
    if (!link)
        return Fail("serial link not opened");

    // Started after the last early return, because destroying a thread that was not joined ends
    // the program. From here to the join, failures are only remembered and reported later.
    std::thread drive(ServeOneRead, master);
    Reply reply;
    tagTaskItem task;
    std::memset(&task, 0, sizeof task);
    task.TaskType = TASK_TYPE_ONCE_0;
    task.TaskState = TASK_STATE_READY;
    task.TaskID = 1;
    // Three tries of 1000 ms end well within the 20 seconds waited below.
    task.TimeOut = 1000;
    task.TryTimes = 3;
    task.pCallback = OnTask;
    task.pUser = &reply;
    task.Address = kStation;
    task.Function = 3;
    task.Register = kRegister;
    task.Count = 2;
    bool added = link->UserAddTask(task);
    {
        std::unique_lock<std::mutex> guard(reply.lock);
        // The condition covers a completion that came before the wait began, as well as false
        // wake-ups.
        reply.cond.wait_for(guard, std::chrono::seconds(20), [&] { return reply.done; });
    }
    // The link goes while reply still exists, as OnTask writes to it. The terminal is closed only
    // after the join, because the station thread reads from it.
    g_CommuAction.RemoveManager(link, &user);
    drive.join();
    close(master);
    if (!added)
        return Fail("task refused");
    if (!reply.done)
        return Fail("no completion of the read");
    if (reply.result != COMMU_RESULT_OK)
        return Fail("read ended with result " + std::to_string(reply.result));
    words[0] = reply.words[0];
    words[1] = reply.words[1];
    return 0;
}

int KeepInProject(const std::string &folder, const uint16_t words[2])
{
    tagConverterInfo drive;
    drive.strModel = "M";
    drive.strVersion = "V";
    drive.strName = "Drive1";
    drive.nLinkType = 0;
    drive.nComPort = 1;
    drive.nStation = kStation;
    drive.nBaud = 19200;
    drive.nDataBits = 8;
    drive.cParity = 'n';
    drive.nStopBits = 1;
    {
        // This block ends the first project object before the second one opens the same file, so
        // the values checked below can't come from its memory.
        CProjectAllFile project;
        if (project.CreateProject(folder, "Consumer", &drive) != EM_SUCCESS ||
            project.AddConverter(&drive) != EM_SUCCESS)
            return Fail("project not created");
        // SaveConfig gets no length, only the array and group 0. The 98 words not named here are
        // zero.
        unsigned short group[100] = {words[0], words[1]};
        CConverterFile *file = project.FindConverterFile("Drive1");
        if (!file || !file->SaveConfig(group, 0))
            return Fail("values not stored");
        project.CloseProject();
    }
    CProjectAllFile project;
    if (project.OpenProject(folder + "/Consumer/Consumer.vkx") != EM_SUCCESS)
        return Fail("project not reopened");
    CConverterFile *file = project.FindConverterFile("Drive1");
    if (project.GetInfo().nConverterCount != 1 || !file)
        return Fail("drive missing from the reopened project");
    // Group 0, words 0 and 1, where SaveConfig put them.
    if (file->GetConfig(0, 0) != kWords[0] || file->GetConfig(0, 1) != kWords[1])
        return Fail("stored values differ");
    project.CloseProject();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return Fail("usage: consumer <install prefix> <empty work folder>");
    std::string file;
    // The libraries are checked before any use, so that a pass can't come from a wrong copy. On
    // failure, file names the one found, or is empty if none was loaded.
    if (!LoadedFrom("libdrivelink.so", argv[1], file))
        return Fail("DriveLink loaded from \"" + file + "\"");
    if (!LoadedFrom("libprojstore.so", argv[1], file))
        return Fail("ProjStore loaded from \"" + file + "\"");

    uint16_t words[2] = {};
    if (int rc = ReadFromDrive(words))
        return rc;
    // Checked before storing, so a bad read isn't reported as a storage fault.
    if (words[0] != kWords[0] || words[1] != kWords[1])
        return Fail("read values differ");
    if (int rc = KeepInProject(argv[2], words))
        return rc;
    std::puts("consumer: read two registers and kept them in a project");
    return 0;
}

// Any undo record left beside a file: opening the file applies it or drops
// it, never crashes, and never writes anything but that file. The input is
// the record's body; the target puts the record's head (magic, length,
// checksum) in front of it, so that the fuzzer reaches the fields. An input
// starting with 'R' is taken as a whole record instead.
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "FuzzFile.h"
#include "projstore/projstore.h"

namespace {
std::string g_strRecordName;

ssize_t FailingWrite(int, const void *, size_t, off_t)
{
    errno = EIO;
    return -1;
}

// The name of u.db's undo record, learnt from a write that leaves one: the
// record is written, then the write and its undo both fail.
const std::string &RecordName(const std::string &folder)
{
    if (!g_strRecordName.empty())
        return g_strRecordName;
    CFileBase f;
    if (f.OpenBaseFile(folder + "/u.db") != EM_SUCCESS)
        std::abort();
    static int calls = 0;
    SetWriteHook([](int fd, const void *b, size_t n, off_t pos) -> ssize_t {
        return calls++ == 0 ? ::pwrite(fd, b, n, pos) : FailingWrite(fd, b, n, pos);
    });
    try {
        f.WriteBaseFile("x", 0, 1);
    } catch (const CFileException &) {
    }
    SetWriteHook(nullptr);
    for (const auto &e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind("\\undo", 0) == 0)
            g_strRecordName = e.path().filename().string();
    if (g_strRecordName.empty())
        std::abort();
    return g_strRecordName;
}

void Put(std::string &out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string WithHead(const std::string &body)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : body) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    std::string record = "VKUNDO01";
    Put(record, 24 + body.size());
    Put(record, h);
    return record + body;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string root = fuzzfile::Folder();
    const std::string folder = root + "/undo", outside = root + "/outside";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(outside);
    const std::string file = folder + "/u.db";
    const std::string name = RecordName(folder);
    const std::string sentinel = "VELK_STUDIO_FILEsentinelVELK_STUDIO_FILE";
    fuzzfile::Write(outside + "/u.db", sentinel);
    fuzzfile::Write(file, "VELK_STUDIO_FILE0123456789abcdefghijVELK_STUDIO_FILE");

    std::string input(reinterpret_cast<const char *>(data), size);
    std::string record = !input.empty() && input[0] == 'R' ? input.substr(1) : WithHead(input);
    fuzzfile::Write(folder + "/" + name, record);

    try {
        CFileBase f;
        f.OpenBaseFile(file);
    } catch (const CFileException &) {
        // A record that names a folder, say: reported, not applied.
    }
    // Only the file itself may have changed, and the record is gone.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    if (names != std::vector<std::string>{"u.db"})
        std::abort();
    for (const auto &e : std::filesystem::directory_iterator(outside))
        if (e.path().filename() != "u.db")
            std::abort();
    if (fuzzfile::Read(outside + "/u.db") != sentinel)
        std::abort();
    return 0;
}

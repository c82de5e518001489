// Puts a fuzz input into a file of a scratch folder (in memory where possible).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fuzzfile {

// The folder is made once, on the first call, and shared by every later call in the process.
inline const std::string &Folder()
{
    static const std::string folder = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/projstore-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        return tmpl;
    }();
    // Registered once the path string exists, so the handler runs before that string is destroyed
    // and can still read it. The error code overload keeps a failed removal from throwing during
    // exit.
    static const bool cleanUp = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
        return true;
    }();
    (void)cleanUp;
    return folder;
}

inline void Write(const std::string &path, const std::string &bytes)
{
    // Truncation matters because targets reuse one path: a shorter input must not keep the tail of
    // a longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bytes as the payload of a container file.
inline std::string Container(const uint8_t *data, size_t size)
{
    // Two 16-byte marks enclose the complemented bytes, so 0x41 is stored as 0xBE and 8 payload
    // bytes make a 40-byte file.
    std::string s = "VELK_STUDIO_FILE";
    for (size_t i = 0; i < size; ++i)
        s.push_back(char(~data[i]));
    return s + "VELK_STUDIO_FILE";
}

} // namespace fuzzfile

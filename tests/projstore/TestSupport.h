// Shared helpers of the data-store tests: a temporary folder, a fixed
// "today", raw file access.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "projstore/projstore.h"

namespace testsupport {

inline std::atomic<int> &TodayStamp()
{
    static std::atomic<int> stamp{0};
    return stamp;
}

inline tagLocalDate FixedToday()
{
    return SplitDateStamp(TodayStamp().load());
}

inline void SetToday(int year, int month, int day)
{
    TodayStamp() = MakeDateStamp({year, month, day});
    SetLocalDateHook(&FixedToday);
}

inline std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s.push_back(char(c));
    return s;
}

inline std::string ReadRaw(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteRaw(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string Invert(std::string s)
{
    for (char &c : s)
        c = char(~static_cast<unsigned char>(c));
    return s;
}

inline std::string Magic()
{
    return "VELK_STUDIO_FILE";
}

// A container file's bytes holding the payload.
inline std::string Container(const std::string &payload)
{
    return Magic() + Invert(payload) + Magic();
}

// The payload of a container file as read from disk (magics stripped).
inline std::string Payload(const std::string &path)
{
    std::string raw = ReadRaw(path);
    if (raw.size() < 32)
        return "<short>";
    return Invert(raw.substr(16, raw.size() - 32));
}

inline tagValueInfo Record(std::vector<std::string> strings, std::vector<int32_t> values)
{
    tagValueInfo r;
    r.nStringCount = int(strings.size());
    for (size_t i = 0; i < strings.size(); ++i)
        r.strValue[i] = strings[i];
    r.nValueCount = int(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        r.nValue[i] = values[i];
    return r;
}

inline tagConverterInfo SerialDrive(const std::string &name, const std::string &model = "M")
{
    tagConverterInfo c;
    c.strModel = model;
    c.strVersion = "V";
    c.strName = name;
    c.nLinkType = 0;
    c.nIPAddress = 0;
    c.nPort = 0;
    c.nOsciPort = 0;
    c.nComPort = 1;
    c.nStation = 1;
    c.nBaud = 19200;
    c.nDataBits = 8;
    c.cParity = 'n';
    c.nStopBits = 1;
    return c;
}

// Every regular file below a folder (relative path -> bytes), and every
// folder (relative path -> "<dir>"): what a failed call must leave as it was.
inline std::map<std::string, std::string> Snapshot(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder)) {
        std::string rel = std::filesystem::relative(e.path(), folder).string();
        if (e.is_symlink())
            files[rel] = "<link>";
        else if (e.is_directory())
            files[rel] = "<dir>";
        else
            files[rel] = ReadRaw(e.path().string());
    }
    return files;
}

// Files the store keeps only while a write is under way (temporary files,
// undo records): their names begin with a backslash.
inline std::vector<std::string> LeftOvers(const std::string &folder)
{
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().filename().string()[0] == '\\')
            found.push_back(e.path().string());
    return found;
}

// Cuts the store's writes short through its write hook: after a budget of
// bytes a write stops part way and the next one fails with ENOSPC, once or
// from then on.
struct CutWrites {
    static std::atomic<long long> &Budget()
    {
        static std::atomic<long long> budget{-1}; // -1: no cut
        return budget;
    }
    static std::atomic<long long> &Written()
    {
        static std::atomic<long long> written{0};
        return written;
    }
    static std::atomic<bool> &Once()
    {
        static std::atomic<bool> once{false};
        return once;
    }
    static ssize_t Write(int fd, const void *buffer, size_t length, off_t position)
    {
        long long budget = Budget();
        if (budget >= 0 && (long long)length > budget) {
            if (budget > 0) {
                Budget() = 0;
                ssize_t n = ::pwrite(fd, buffer, size_t(budget), position);
                if (n > 0)
                    Written() += n;
                return n;
            }
            if (Once())
                Budget() = -1;
            errno = ENOSPC;
            return -1;
        }
        ssize_t n = ::pwrite(fd, buffer, length, position);
        if (n > 0) {
            Written() += n;
            if (budget >= 0)
                Budget() -= n;
        }
        return n;
    }
    // Counts what passes (no cut).
    CutWrites() { Arm(-1, false); }
    ~CutWrites() { SetWriteHook(nullptr); }
    void Arm(long long budget, bool once)
    {
        Budget() = budget;
        Once() = once;
        Written() = 0;
        SetWriteHook(&CutWrites::Write);
    }
    void Off() { Budget() = -1; }
    long long Bytes() const { return Written(); }
};

// A fresh folder per test, removed afterwards; "today" is fixed to
// 20 December 2026 unless the test sets another day. Tests that write
// many times may ask for a folder in memory (/dev/shm) where there is one.
class StoreTest : public ::testing::Test {
protected:
    virtual bool InMemory() const { return false; }
    void SetUp() override
    {
        const char *base = std::getenv("TMPDIR");
        std::string root = base && *base ? base : "/tmp";
        if (InMemory() && access("/dev/shm", W_OK) == 0)
            root = "/dev/shm";
        std::string tmpl = root + "/projstore-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        m_dir = buf.data();
        SetToday(2026, 12, 20);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        SetLocalDateHook(nullptr);
    }
    std::string Path(const std::string &name) const { return m_dir + "/" + name; }
    bool Exists(const std::string &name) const { return std::filesystem::exists(Path(name)); }

    std::string m_dir;
};

} // namespace testsupport

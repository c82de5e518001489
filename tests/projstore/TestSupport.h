// Shared helpers of the data-store tests: a temporary folder, a fixed
// "today", raw file access.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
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

// A fresh folder per test, removed afterwards; "today" is fixed to
// 20 December 2026 unless the test sets another day.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/projstore-XXXXXX";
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

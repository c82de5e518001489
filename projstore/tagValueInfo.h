// One record of a record file: up to 60 texts and up to 60 32-bit values.
#pragma once

#include <cstdint>
#include <list>
#include <string>

struct tagValueInfo {
    static constexpr int MAX_COUNT = 60;

    int nStringCount = 0;                  // 0 to 60
    std::string strValue[MAX_COUNT];       // UTF-8
    int nValueCount = 8;                   // 0 to 60
    int32_t nValue[MAX_COUNT] = {};
};

// The records of one file in file order; the file object owns them.
using CValueInfoList = std::list<tagValueInfo *>;

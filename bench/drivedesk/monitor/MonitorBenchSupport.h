// What the monitoring benchmarks share: a parent window for bare tree-lists,
// a stopwatch and the spread of a figure over its rounds.
#pragma once

#include "WinMessage.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

class CBenchParent : public QWidget, public CMessageWnd {
public:
    CBenchParent() : CMessageWnd(this) {}
};

inline double TimeMs(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct tagSpread {
    double median, low, high;
};

inline tagSpread Spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// "title  median unit (lowest to highest)".
inline void PrintSpread(const char *title, const std::vector<double> &v, const char *unit = "ms")
{
    const tagSpread s = Spread(v);
    std::printf("%-56s %9.3f %s (%.3f to %.3f)\n", title, s.median, unit, s.low, s.high);
}

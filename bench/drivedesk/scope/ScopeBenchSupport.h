// What the oscilloscope's benchmarks share: figures as the median of several
// runs with their spread (min..max), cases run in turn so that peers share
// the shared machine's moods.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace sbench {

using Clock = std::chrono::steady_clock;

inline constexpr int RUNS = 7;

struct tagFigure {
    double median, low, high;
};

inline tagFigure Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// Runs every case once per round, `runs` rounds; each case gives one figure
// per run.
inline std::vector<tagFigure> Alternate(const std::vector<std::function<double()>> &cases, int runs = RUNS)
{
    std::vector<std::vector<double>> figures(cases.size());
    for (int r = 0; r < runs; ++r)
        for (size_t c = 0; c < cases.size(); ++c)
            figures[c].push_back(cases[c]());
    std::vector<tagFigure> out;
    for (auto &v : figures)
        out.push_back(Summarise(v));
    return out;
}

inline void Print(const char *what, const tagFigure &f, const char *unit)
{
    std::printf("  %-44s %10.1f %s  (%.1f .. %.1f)\n", what, f.median, unit, f.low, f.high);
}

// Milliseconds fn takes.
inline double Ms(const std::function<void()> &fn)
{
    const auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace sbench

// The trend files, the CSV export and an auto-save file beside the intake.
void BenchFiles();

// The oscilloscope benchmarks' figures: every case run once per round,
// several rounds taken in turn, so peers share the machine's moods; each
// printed as its median with the spread (min..max).
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

inline constexpr int RUNS = 7;

struct tagFigure {
    double median, low, high;
};

inline tagFigure Summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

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

// The trend files, the CSV export and an auto-save file beside the intake.
void BenchFiles();

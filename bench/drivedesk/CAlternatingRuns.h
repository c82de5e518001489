// An operation measured against its peer on a shared, noisy machine: both
// run in the same process, in rounds that alternate which side goes first,
// and each round gives one ratio (ours / peer). The figure is the median of
// the rounds' ratios, printed with their spread (lowest to highest).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CAlternatingRuns {
public:
    // One run of a side: its seconds for one unit of work.
    using Run = std::function<double()>;

    // "--rounds N" sets the rounds (at least 5); with "--filter TEXT" only the
    // comparisons whose name contains the text run.
    CAlternatingRuns(int argc, char **argv, int rounds = 7) : m_nRounds(rounds)
    {
        for (int i = 1; i + 1 < argc; ++i) {
            if (std::string(argv[i]) == "--rounds")
                m_nRounds = std::atoi(argv[i + 1]);
            else if (std::string(argv[i]) == "--filter")
                m_Filter = argv[i + 1];
        }
        m_nRounds = std::max(5, m_nRounds);
    }

    void Compare(const std::string &name, const Run &ours, const Run &peer)
    {
        if (name.find(m_Filter) == std::string::npos)
            return;
        tagFigures f{name, {}, {}, {}};
        for (int r = 0; r < m_nRounds; ++r) {
            double a, b;
            if (r % 2 == 0) {
                a = ours();
                b = peer();
            } else {
                b = peer();
                a = ours();
            }
            f.ours.push_back(a);
            f.peer.push_back(b);
            f.ratio.push_back(b > 0 ? a / b : 0.0);
        }
        m_Figures.push_back(std::move(f));
    }

    // The median ratio of a comparison made before; 0 when there is none.
    double MedianRatio(const std::string &name) const
    {
        for (const tagFigures &f : m_Figures)
            if (f.name == name)
                return Median(f.ratio);
        return 0.0;
    }

    // One line per comparison: median milliseconds of each side, the median
    // ratio and its spread over the rounds.
    void Print(const char *oursTitle, const char *peerTitle, std::FILE *out = stdout) const
    {
        std::fprintf(out, "\n%-32s %14s %14s %7s %15s   (%d alternating rounds)\n", "operation",
                     (std::string(oursTitle) + " ms").c_str(), (std::string(peerTitle) + " ms").c_str(), "ratio",
                     "spread", m_nRounds);
        for (const tagFigures &f : m_Figures) {
            const auto [lo, hi] = std::minmax_element(f.ratio.begin(), f.ratio.end());
            std::fprintf(out, "%-32s %14.5g %14.5g %7.2f %7.2f - %5.2f\n", f.name.c_str(), Median(f.ours) * 1e3,
                         Median(f.peer) * 1e3, Median(f.ratio), *lo, *hi);
        }
        std::fflush(out);
    }

    static double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

private:
    struct tagFigures {
        std::string name;
        std::vector<double> ours, peer, ratio;
    };
    int m_nRounds;
    std::string m_Filter;
    std::vector<tagFigures> m_Figures;
};

// Seconds per call of work, called until at least minSeconds of it have
// passed (at least once). setup runs before each call, outside the time.
inline double SecondsPerCall(const std::function<void()> &work, double minSeconds,
                             const std::function<void()> &setup = {})
{
    using Clock = std::chrono::steady_clock;
    double spent = 0;
    int calls = 0;
    do {
        if (setup)
            setup();
        const auto start = Clock::now();
        work();
        spent += std::chrono::duration<double>(Clock::now() - start).count();
        ++calls;
    } while (spent < minSeconds);
    return spent / calls;
}

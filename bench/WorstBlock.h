#pragma once
// The worst single block of a benchmark's runs, for the programs that must
// say how much of a block the heaviest one takes (a hop's work lands in one
// block), and the line that gives a mean and a worst block as shares of the
// 10.67 ms a 512-frame block lasts at 48 kHz. A block is timed on the
// thread's own CPU clock, so a preemption on a busy machine (which the real
// render thread's priority keeps away) does not pass for the block's work.
//
//   bench::WorstBlock worst("BM_FreezVerbNode");
//   for (auto _ : state) worst.time([&] { processBlock(...); });
//   ... in the summary: bench::printBlockShares("FreezVerb node", mean, bench::WorstBlock::runs("BM_FreezVerbNode"));
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace brellin::bench {

inline constexpr double applicationBlockNanoseconds = 1e9 * applicationBlockSize / applicationSampleRate;

class WorstBlock {
public:
    /// Keeps the run's worst block under `name` when it goes.
    explicit WorstBlock(std::string name) : _name(std::move(name)) {}
    ~WorstBlock() { table()[_name].push_back(_worst); }
    WorstBlock(const WorstBlock&) = delete;
    WorstBlock& operator=(const WorstBlock&) = delete;

    /// Runs `block`, noting how long it took.
    template <class Block>
    void time(const Block& block) {
        const double start = threadNanoseconds();
        block();
        _worst = std::max(_worst, threadNanoseconds() - start);
    }

    /// The worst block of every run of `name` so far, in nanoseconds.
    static const std::vector<double>& runs(const std::string& name) { return table()[name]; }

private:
    static double threadNanoseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
    }

    static std::map<std::string, std::vector<double>>& table() {
        static std::map<std::string, std::vector<double>> runs;
        return runs;
    }

    std::string _name;
    double _worst = 0.0;
};

/// "label: mean block X us, Y % of the block; worst block Z % (median over
/// runs; highest W %)", with the aims when given.
inline void printBlockShares(const std::string& label, double meanBlockNs, std::vector<double> worstRuns,
                             const char* aims = nullptr) {
    std::sort(worstRuns.begin(), worstRuns.end());
    const double median = worstRuns.empty() ? 0.0 : worstRuns[worstRuns.size() / 2];
    const double highest = worstRuns.empty() ? 0.0 : worstRuns.back();
    std::printf("%s: mean block %.1f us, %.2f%% of the block; worst block %.2f%% (median over runs; highest %.2f%%)%s%s\n",
                label.c_str(), meanBlockNs / 1e3, 100.0 * meanBlockNs / applicationBlockNanoseconds,
                100.0 * median / applicationBlockNanoseconds, 100.0 * highest / applicationBlockNanoseconds,
                aims != nullptr ? "; aims: " : "", aims != nullptr ? aims : "");
}

}  // namespace brellin::bench

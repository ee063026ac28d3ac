#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"

#include <atomic>

namespace brellin {

namespace {

std::atomic<int> tableBuilds{0};

HalfbandCoefficients buildTable() {
    // The prototype's outer taps, outermost first. They add up to
    // 0.2488971530204765; scaled to 0.25 the filter passes DC at exactly 1.
    constexpr HalfbandCoefficients prototype{-0.0023149809904275693, 0.0054120947830147365,
                                             -0.015865887715102795,  0.038545087945368525,
                                             -0.08925790518529714,   0.3123787441829207};
    double sum = 0.0;
    for (const double p : prototype) sum += p;
    HalfbandCoefficients table{};
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = prototype[k] * 0.25 / sum;
    tableBuilds.fetch_add(1, std::memory_order_relaxed);
    return table;
}

}  // namespace

const HalfbandCoefficients& halfbandCoefficients() {
    // The language makes the first call build it once while racing callers wait.
    static const HalfbandCoefficients table = buildTable();
    return table;
}

int halfbandCoefficientBuilds() { return tableBuilds.load(std::memory_order_relaxed); }

}  // namespace brellin

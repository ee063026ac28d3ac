#pragma once
// The reference the spectral benchmarks measure against: the bare transforms
// of one hop, one forward and one inverse N-point real FFT through
// platform::RealFft on the test loop's first N samples.
#include "Platform/RealFft.h"
#include "bench/PluckedString.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace brellin::bench {

/// Times the pair at N = state.range(0).
inline void runBareTransforms(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto fft = platform::RealFft::plan(n);
    if (!fft) return state.SkipWithError("no plan");
    std::vector<float> time(static_cast<std::size_t>(n)), out(time.size()), re(time.size() / 2), im(re.size());
    for (int i = 0; i < n; ++i) time[std::size_t(i)] = static_cast<float>(testLoop().samples()[std::size_t(i)]);
    for (auto _ : state) {
        fft->forward(time.data(), re.data(), im.data());
        fft->inverse(re.data(), im.data(), out.data());
        benchmark::DoNotOptimize(out[std::size_t(n) - 1]);
    }
}

}  // namespace brellin::bench

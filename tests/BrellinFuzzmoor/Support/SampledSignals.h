#pragma once
// Signals a pedal test feeds a wet graph: formulas of the sample index,
// sampled up front into a source so a render computes nothing but the graph.
#include "tests/support/TestSignals.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fuzzmoor::test {

using Signal = std::function<double(std::int64_t)>;

/// `blocks` blocks of `signal` played once, then zeros; the index runs on
/// across computes.
inline std::shared_ptr<TestSource> sourceOf(const Signal& signal, int blocks, int blockSize = 512) {
    auto samples = std::make_shared<std::vector<double>>(static_cast<std::size_t>(blocks) * blockSize);
    for (std::size_t i = 0; i < samples->size(); ++i) (*samples)[i] = signal(static_cast<std::int64_t>(i));
    auto source = std::make_shared<TestSource>(1, [samples](int, std::int64_t i) {
        return i < static_cast<std::int64_t>(samples->size()) ? (*samples)[static_cast<std::size_t>(i)] : 0.0;
    });
    source->running = true;
    return source;
}

/// Reproducible white noise in [-amplitude, amplitude).
inline Signal noise(double amplitude, std::uint64_t seed) {
    return [amplitude, seed](std::int64_t n) {
        std::uint64_t x = seed + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(n + 1);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        return amplitude * (2.0 * static_cast<double>(x >> 11) * 0x1.0p-53 - 1.0);
    };
}

}  // namespace fuzzmoor::test

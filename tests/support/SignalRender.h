#pragma once
// Signals and renders the generator tests share: a repeatable noise, sources
// made of it, and a render of whole blocks (optionally cut) with every
// channel joined end to end, or of whole blocks pulled under the audio-thread
// guard.
//
//   GeneratorHarness h;
//   const Channels out = renderBlocks(h, verb, 20, {1, 300});   // out[0], out[1]
//   const Channels guarded = renderGuardedBlocks(h, cloud, 20);
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace fuzzmoor::test {

using Channels = std::vector<std::vector<double>>;

/// White noise in -1...1 from a hash of the index, the same in every run.
inline double hashNoise(std::int64_t i) {
    std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u + 0x9e3779b9u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<double>(h >> 8) / 8388608.0 - 1.0;
}

/// Noise that runs on from compute to compute, zero from `until` on when given.
inline std::shared_ptr<TestSource> runningNoise(std::int64_t until = -1, double amplitude = 1.0) {
    auto source = std::make_shared<TestSource>(1, [until, amplitude](int, std::int64_t i) {
        return until >= 0 && i >= until ? 0.0 : amplitude * hashNoise(i);
    });
    source->running = true;
    return source;
}

/// `blocks` blocks of 512, each pulled in the segments `cuts` make.
inline Channels renderBlocks(GeneratorHarness& h, const brellin::ValidGeneratorInput& g, int blocks,
                             std::initializer_list<int> cuts = {}) {
    Channels out;
    for (int b = 0; b < blocks; ++b) {
        for (const auto& pulled : h.pull(g, GeneratorHarness::splitBlock(512, cuts))) {
            out.resize(static_cast<std::size_t>(pulled.channelCount()));
            for (int c = 0; c < pulled.channelCount(); ++c) {
                const auto& samples = pulled.channel(c);
                auto& joined = out[static_cast<std::size_t>(c)];
                joined.insert(joined.end(), samples.begin(), samples.end());
            }
        }
    }
    return out;
}

/// `blocks` blocks of 512, each pulled whole with the calling thread under the
/// audio-thread guard (the copies out of the pulls are the test's own).
inline Channels renderGuardedBlocks(GeneratorHarness& h, const std::shared_ptr<brellin::Generator>& g, int blocks) {
    Channels out;
    AllocationGuard guard;
    for (int b = 0; b < blocks; ++b) {
        const brellin::BlockResult r = g->calculatedSamples(h.beginSegment({.length = 512}), 512);
        AllocationGuard::Pause copying;
        out.resize(static_cast<std::size_t>(r.channelCount));
        for (int c = 0; c < r.channelCount; ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), r.channel(c), r.channel(c) + 512);
    }
    return out;
}

/// Where the first non-zero sample is; -1 when there is none.
inline int firstNonZeroAt(const std::vector<double>& samples, std::size_t from = 0) {
    for (std::size_t n = from; n < samples.size(); ++n)
        if (samples[n] != 0.0) return static_cast<int>(n);
    return -1;
}

}  // namespace fuzzmoor::test

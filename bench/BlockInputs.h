#pragma once
// Input channels for benchmarks that render nodes through the engine's
// processBlock: float blocks that the engine copies, each block, into the
// buses after its outputs (channel i into bus numOutputChannels + i), as a
// device callback hands them over. A fused reference copies the same blocks,
// so both sides pay for the same bus traffic. processBlock copies every
// channel it is handed, past the engine's input count too: where the bus
// allocator hands out buses (a board), hand it no more channels than inputs,
// or the copies overwrite the buses it gave out.
#include "bench/BenchSupport.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace brellin::bench {

/// The output channels of applicationConfig(): input channel i lands on bus
/// applicationOutputChannels + i.
inline constexpr int applicationOutputChannels = 2;

/// One application block of a sine at `level`, as a string near its fundamental gives.
inline std::vector<float> sineBlock(double frequency, double level) {
    std::vector<float> samples(applicationBlockSize);
    for (int i = 0; i < applicationBlockSize; ++i)
        samples[i] =
            static_cast<float>(level * std::sin(2.0 * std::numbers::pi * frequency * i / applicationSampleRate));
    return samples;
}

/// One application block of uniform noise in -level...level, the same every
/// run for one seed.
inline std::vector<float> noiseFloatBlock(unsigned seed, double level) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-level, level);
    std::vector<float> block(applicationBlockSize);
    for (float& x : block) x = static_cast<float>(unit(random));
    return block;
}

/// The input channels of one block, and the spans processBlock takes.
class BlockInputs {
public:
    explicit BlockInputs(std::vector<std::vector<float>> channels) : _channels(std::move(channels)) {
        for (const std::vector<float>& channel : _channels) _spans.emplace_back(channel);
    }

    std::span<const std::span<const float>> spans() const { return _spans; }
    const float* channel(std::size_t index) const { return _channels[index].data(); }
    std::size_t channelCount() const { return _channels.size(); }

    /// The bus processBlock copies channel `index` into.
    static int busOf(int index) { return applicationOutputChannels + index; }

private:
    std::vector<std::vector<float>> _channels;
    std::vector<std::span<const float>> _spans;
};

}  // namespace brellin::bench

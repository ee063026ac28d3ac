#pragma once
// Renders of the spatial generators' tests: every pull runs under the
// allocation guard, the samples copied out into room made beforehand, so a
// render that checks numbers checks the audio-thread rules too.
//
//   GeneratorHarness h;
//   const Channels out = guardedRender(h, panner, 4);        // 4 blocks of 512
//   const double level = rmsOf(out[0], 512);                  // from sample 512 on
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {

/// `blocks` segments of `length` samples, every channel joined end to end.
inline Channels guardedRender(GeneratorHarness& h, const std::shared_ptr<brellin::Generator>& g, int blocks,
                              int length = 512) {
    const auto total = static_cast<std::size_t>(blocks) * static_cast<std::size_t>(length);
    Channels out(static_cast<std::size_t>(g->outputChannelCount()), std::vector<double>(total));
    AllocationGuard guard;
    for (int b = 0; b < blocks; ++b) {
        const brellin::SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = length});
        const brellin::BlockResult r = g->calculatedSamples(graph, length);
        EXPECT_EQ(r.channelCount, static_cast<int>(out.size()));
        for (int c = 0; c < std::min(r.channelCount, static_cast<int>(out.size())); ++c)
            std::copy_n(r.channel(c), length, out[static_cast<std::size_t>(c)].begin() + b * length);
    }
    return out;
}

/// Root mean square of `samples` from `from` to `to` (the end by default).
inline double rmsOf(const std::vector<double>& samples, std::size_t from = 0, std::size_t to = 0) {
    if (to == 0 || to > samples.size()) to = samples.size();
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += samples[i] * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

/// The frequency of a steady tone in `samples[from, to)`, from the mean spacing
/// of its upward zero crossings (interpolated), at 48 kHz.
inline double toneFrequency(const std::vector<double>& samples, std::size_t from, std::size_t to,
                            double sampleRate = 48000.0) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0.0 && samples[i] >= 0.0) {
            const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? sampleRate * (crossings - 1) / (last - first) : 0.0;
}

/// Level of a one-pole low-pass y = a y + (1 - a) x at `frequency` for a
/// corner `corner`, a = exp(-2 pi corner / rate), as a gain.
inline double onePoleGain(double corner, double frequency, double sampleRate = 48000.0) {
    const double a = std::exp(-2.0 * std::numbers::pi * corner / sampleRate);
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    return (1.0 - a) / std::sqrt(1.0 - 2.0 * a * std::cos(w) + a * a);
}

}  // namespace fuzzmoor::test

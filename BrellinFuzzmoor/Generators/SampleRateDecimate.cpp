/*
 * Turns a stream of samples into a staircase by repeating one value for a whole number of output
 * samples. Each block first derives its hold length, then fills channel 0 through one shared loop,
 * fed either by a pulled generator or by a single value read for the block. The countdown and the
 * held value are copied into locals at the start and stored back at the end, which lets a hold
 * span blocks.
 */
#include "BrellinFuzzmoor/Generators/SampleRateDecimate.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace brellin;

namespace fuzzmoor {

namespace {

/// What an input without a channel reads: made once, never written.
const std::array<double, 512>& silence() {
    static const std::array<double, 512> zeros{};
    return zeros;
}

}  // namespace

SampleRateDecimate::SampleRateDecimate(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _downsample(parameters.downsample.resolved()) {}

std::int64_t SampleRateDecimate::effectiveFactor(double downsample) {
    // Infinity ends here together with NaN, so it gives a factor of 1 and not the maximum.
    if (!std::isfinite(downsample) || downsample <= static_cast<double>(minimumFactor)) return minimumFactor;
    // Rounded after the cap, and converted saturating: no value can come out of range.
    const std::int64_t n = saturatingInt64(std::round(std::min(downsample, maximumFactor)));
    return std::clamp<std::int64_t>(n, minimumFactor, static_cast<std::int64_t>(maximumFactor));
}

BlockResult SampleRateDecimate::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);
    const std::int64_t n = effectiveFactor(_downsample.floatValue(graph));
    double* out = _result.channel(0);
    std::int64_t countdown = _countdown;
    double held = _held;
    // Writes out[from, to) from `sampleAt(i)`, taking a fresh sample when the hold ends.
    const auto hold = [&](int from, int to, auto sampleAt) {
        for (int i = from; i < to; ++i) {
            if (countdown < 1) {
                held = sampleAt(i);
                // The sample just taken is the first of its hold: with n = 3 the countdown stands
                // at 2, 1 and 0 after three outputs, and the fourth takes a fresh sample.
                countdown = n - 1;
            } else {
                --countdown;
            }
            out[i] = held;
        }
    };
    if (!_inputIsGenerator) {
        const double value = _input.floatValue(graph);
        hold(0, count, [value](int) { return value; });
    } else {
        const BlockResult in = _input.calculatedSamples(graph, count);
        const double* x = in.channelCount > 0 ? in.channel(0) : silence().data();
        const int pulled = std::min(count, in.channelCount > 0 ? in.length : static_cast<int>(silence().size()));
        hold(0, pulled, [x](int i) { return x[i]; });
        // The countdown runs on into this tail, so the last pulled value lasts until its hold ends
        // and only then is a 0 taken.
        hold(pulled, count, [](int) { return 0.0; });
    }
    _countdown = countdown;
    _held = held;
    return finish(graph, count);
}

}  // namespace fuzzmoor

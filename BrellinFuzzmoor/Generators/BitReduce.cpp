#include "BrellinFuzzmoor/Generators/BitReduce.h"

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

BitReduce::BitReduce(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _bits(parameters.bits.resolved()) {}

int BitReduce::effectiveBits(double bits) {
    if (!std::isfinite(bits) || bits <= minimumBits) return 1;
    // Rounded after the cap, and converted saturating: no value can come out of range.
    const std::int64_t n = saturatingInt64(std::round(std::min(bits, maximumBits)));
    return static_cast<int>(std::clamp<std::int64_t>(n, 1, 16));
}

BlockResult BitReduce::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);
    const int n = effectiveBits(_bits.floatValue(graph));
    // Powers of two: the product by the step is the exact quotient by the scale.
    const double scale = std::ldexp(1.0, n - 1);
    const double step = std::ldexp(1.0, 1 - n);
    double* out = _result.channel(0);
    if (!_inputIsGenerator) {
        std::fill_n(out, count, std::round(_input.floatValue(graph) * scale) * step);
        return finish(graph, count);
    }
    const BlockResult in = _input.calculatedSamples(graph, count);
    const double* x = in.channelCount > 0 ? in.channel(0) : silence().data();
    const int held = std::min(count, in.channelCount > 0 ? in.length : static_cast<int>(silence().size()));
    for (int i = 0; i < held; ++i) out[i] = std::round(x[i] * scale) * step;
    std::fill(out + held, out + count, 0.0);
    return finish(graph, count);
}

}  // namespace fuzzmoor

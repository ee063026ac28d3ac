/*
 * Folds B-format into two channels through one Hilbert transformer each on W, X and Y. The
 * constructor checks the input's width and wires a selector and transformer per channel;
 * computeSamples pulls all three transformers, then mixes direct and quadrature parts into left
 * and right.
 */
#include "BrellinSynth/Generators/Spatial/AmbiEncoderUHJ.h"

#include "BrellinSynth/Generators/Filters/Hilbert.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"
#include "Platform/Vector.h"

namespace brellin {

namespace {
std::shared_ptr<Hilbert::Audio> transformerOf(const std::shared_ptr<Generator>& input, int channel) {
    return std::make_shared<Hilbert::Audio>(Hilbert::Parameters{.input = ChannelSelect::audio(input, channel)});
}

const std::shared_ptr<Generator>& checked(const std::shared_ptr<Generator>& input) {
    bformat::checkFourChannels(input, "AmbiEncoderUHJ");
    return input;
}
}  // namespace

// _hilbertW is declared first, so its initialiser runs checked before the other two select
// channels from the same input.
AmbiEncoderUHJ::AmbiEncoderUHJ(const Parameters& parameters)
    : AudioGenerator(2),
      _hilbertW(transformerOf(checked(parameters.input), 0)),
      _hilbertX(transformerOf(parameters.input, 1)),
      _hilbertY(transformerOf(parameters.input, 2)),
      _mulAdd(parameters.mul, parameters.add) {}

AmbiEncoderUHJ::~AmbiEncoderUHJ() = default;

BlockResult AmbiEncoderUHJ::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* left = _result.channel(0);
    double* right = _result.channel(1);
    const BlockResult w = _hilbertW->calculatedSamples(graph, count);
    const BlockResult x = _hilbertX->calculatedSamples(graph, count);
    const BlockResult y = _hilbertY->calculatedSamples(graph, count);
    // All three widths are tested before a channel pointer is taken, since the mix reads channel 1
    // of W and X.
    if (w.channelCount != 2 || x.channelCount != 2 || y.channelCount != 2) {
        platform::vec::clear(left, count);
        platform::vec::clear(right, count);
        return finish(graph, count, _mulAdd);
    }
    const double* __restrict w0 = w.channel(0);
    const double* __restrict w1 = w.channel(1);
    const double* __restrict x0 = x.channel(0);
    const double* __restrict x1 = x.channel(1);
    const double* __restrict y0 = y.channel(0);
    for (int i = 0; i < count; ++i) {
        const double s = 0.9397 * w0[i] + 0.1856 * x0[i];
        // t is the quadrature part of D with its sign turned, which is why left subtracts it and
        // right adds it. With w1 = 1 and the rest 0, t = 0.342, so left = -0.171 and right =
        // 0.171.
        const double t = 0.342 * w1[i] - 0.5099 * x1[i];
        // This y hides the pulled block of the same name, so y0 has to be taken before the loop.
        const double y = 0.655 * y0[i];
        left[i] = (s - t + y) * 0.5;
        right[i] = (s + t - y) * 0.5;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin

/*
 * Builds B-format from a stereo input through one Hilbert transformer per side, each fed by a
 * selector on its own channel. The constructor checks the input and wires the selectors and
 * transformers; computeSamples then pulls both transformers and mixes their outputs into W, X and
 * Y.
 */
#include "BrellinSynth/Generators/Spatial/AmbiDecoderUHJ.h"

#include "BrellinSynth/Generators/Filters/Hilbert.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

namespace brellin {

namespace {
std::shared_ptr<Hilbert::Audio> transformerOf(const std::shared_ptr<Generator>& input, int channel) {
    return std::make_shared<Hilbert::Audio>(Hilbert::Parameters{.input = ChannelSelect::audio(input, channel)});
}

const std::shared_ptr<Generator>& checked(const std::shared_ptr<Generator>& input) {
    platform::precondition(input != nullptr && input->outputChannelCount() == 2,
                           "AmbiDecoderUHJ: the input must be a generator of 2 channels");
    return input;
}
}  // namespace

// Members are built in declaration order, so checked runs in _hilbertL's initialiser before a
// selector touches the input; _hilbertR relies on that.
AmbiDecoderUHJ::AmbiDecoderUHJ(const Parameters& parameters)
    : AudioGenerator(4),
      _hilbertL(transformerOf(checked(parameters.input), 0)),
      _hilbertR(transformerOf(parameters.input, 1)),
      _mulAdd(parameters.mul, parameters.add) {}

AmbiDecoderUHJ::~AmbiDecoderUHJ() = default;

BlockResult AmbiDecoderUHJ::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* w = _result.channel(0);
    double* x = _result.channel(1);
    double* y = _result.channel(2);
    // Z is cleared ahead of the width test because both ways out need it silent.
    platform::vec::clear(_result.channel(3), count);
    const BlockResult l = _hilbertL->calculatedSamples(graph, count);
    const BlockResult r = _hilbertR->calculatedSamples(graph, count);
    // Both transformers are pulled before either is tested, so a wrong width from one does not
    // keep the other from being read.
    if (l.channelCount != 2 || r.channelCount != 2) {
        platform::vec::clear(w, count);
        platform::vec::clear(x, count);
        platform::vec::clear(y, count);
        return finish(graph, count, _mulAdd);
    }
    const double* __restrict l0 = l.channel(0);
    const double* __restrict l1 = l.channel(1);
    const double* __restrict r0 = r.channel(0);
    const double* __restrict r1 = r.channel(1);
    for (int i = 0; i < count; ++i) {
        // Channel 0 carries the direct part and channel 1 the quadrature part. With l0 = 1 and the
        // rest 0, w = 0.491, x = 0.2095 and y = 0.3815.
        w[i] = (0.982 * r0[i] + 0.982 * l0[i] + 0.164 * l1[i] - 0.164 * r1[i]) * 0.5;
        x[i] = (0.419 * r0[i] + 0.419 * l0[i] - 0.828 * l1[i] + 0.828 * r1[i]) * 0.5;
        y[i] = (0.763 * l0[i] - 0.763 * r0[i] + 0.385 * l1[i] + 0.385 * r1[i]) * 0.5;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin

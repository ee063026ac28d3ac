#include "BrellinFuzzmoor/Generators/OversampledRingModulator.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

using namespace brellin;

namespace fuzzmoor {

namespace {

int checkedFactor(int factor) {
    platform::precondition(factor == 2 || factor == 4,
                           "OversampledRingModulator: the oversampling factor must be 2 or 4");
    return factor;
}

/// The phase after a sample's last step, back in [0, 2 pi) when it left it.
inline double reduced(double phase) {
    constexpr double twoPi = OversampledRingModulator::twoPi;
    if (phase >= twoPi || phase < 0.0) {
        phase = std::fmod(phase, twoPi);
        if (phase < 0.0) {
            phase += twoPi;
            // A remainder a rounding step below 0 would land on 2 pi itself.
            if (phase >= twoPi) phase = 0.0;
        }
    }
    return phase;
}

}  // namespace

OversampledRingModulator::OversampledRingModulator(const Parameters& parameters)
    : AudioGenerator(1),
      _inputSource(parameters.input.resolved()),
      _freqInput(parameters.freq.resolved()),
      _oversampleFactor(checkedFactor(parameters.oversample)) {}

BlockResult OversampledRingModulator::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);
    const BlockResult in = _inputSource.calculatedSamples(graph, count);
    const double* x = in.channelCount > 0 ? in.channel(0) : nullptr;
    const int held = x != nullptr ? std::min(count, in.length) : 0;
    double* const out = _result.channel(0);
    const double sampleRate = graph.engine->sampleRate();
    if (!(sampleRate >= 1.0)) {
        std::fill_n(out, count, 0.0);
        return finish(graph, count);
    }
    const double inc = _freqInput.floatValue(graph) * twoPi / (sampleRate * _oversampleFactor);
    if (_oversampleFactor == 4)
        run<4>(x, held, out, count, inc);
    else
        run<2>(x, held, out, count, inc);
    return finish(graph, count);
}

template <int Factor>
void OversampledRingModulator::run(const double* x, int held, double* out, int count, double inc) {
    // Piece by piece through the resamplers' block calls, which give the bits
    // their sample-by-sample calls give; the carrier multiplies the up-sampled
    // values in time order in between.
    constexpr int piece = halfbandBlockPiece;
    constexpr int pairs = piece * Factor / 2;
    double input[piece];
    double earlier[pairs];
    double later[pairs];
    double phase = _phase;
    for (int start = 0; start < count; start += piece) {
        const int n = std::min(piece, count - start);
        for (int i = 0; i < n; ++i) input[i] = start + i < held ? x[start + i] : 0.0;
        if constexpr (Factor == 4)
            _upsampler4x.processBlock(input, n, earlier, later);
        else
            _upsampler2x.processBlock(input, n, earlier, later);
        for (int j = 0; j < n * Factor / 2; ++j) {
            earlier[j] *= std::sin(phase);
            phase += inc;
            later[j] *= std::sin(phase);
            phase += inc;
            // An input sample's last step is its last pair's.
            if constexpr (Factor == 4) {
                if (j % 2 == 1) phase = reduced(phase);
            } else {
                phase = reduced(phase);
            }
        }
        if constexpr (Factor == 4)
            _downsampler4x.processBlock(earlier, later, n, out + start);
        else
            _downsampler2x.processBlock(earlier, later, n, out + start);
    }
    _phase = phase;
}

}  // namespace fuzzmoor

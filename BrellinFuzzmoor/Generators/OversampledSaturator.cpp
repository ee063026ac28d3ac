/*
 * Distorts a mono signal block by block: computeSamples reads the input and the drive, runCurve
 * turns the curve's kind into a callable, and run sends each sample through up-sampler, shape and
 * down-sampler. Factor and curve kind are both settled before the sample loop starts. The
 * resamplers carry their state from one sample to the next, so blocks have to be computed in time
 * order.
 */
#include "BrellinFuzzmoor/Generators/OversampledSaturator.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace brellin;

namespace fuzzmoor {

namespace {

// Hands the factor back so the check fits in the initializer list. It has to stop a 3 here,
// because computeSamples runs anything but 4 at 2x.
int checkedFactor(int factor) {
    platform::precondition(factor == 2 || factor == 4,
                           "OversampledSaturator: the oversampling factor must be 2 or 4");
    return factor;
}

/// What an input without a channel reads: made once, never written.
const std::array<double, 512>& silence() {
    static const std::array<double, 512> zeros{};
    return zeros;
}

}  // namespace

OversampledSaturator::OversampledSaturator(const Parameters& parameters)
    : AudioGenerator(1),
      _inputSource(parameters.input.resolved()),
      _driveInput(parameters.drive.resolved()),
      _curve(parameters.curve),
      _oversampleFactor(checkedFactor(parameters.oversample)) {}

BlockResult OversampledSaturator::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);
    const BlockResult in = _inputSource.calculatedSamples(graph, count);
    const double* x = in.channelCount > 0 ? in.channel(0) : silence().data();
    // Without a channel, 512 zeros are readable: a count of 600 gives held = 512, and run supplies
    // the other 88.
    const int held = std::min(count, in.channelCount > 0 ? in.length : static_cast<int>(silence().size()));
    const double drive = _driveInput.floatValue(graph);
    // The floor keeps d, and so tanh(d), above 0; a drive of -2 becomes 0.0001 as well.
    const double d = drive > minDrive ? drive : minDrive;  // NaN fails the test too
    if (_oversampleFactor == 4)
        runCurve<4>(x, held, _result.channel(0), count, d);
    else
        runCurve<2>(x, held, _result.channel(0), count, d);
    return finish(graph, count);
}

template <int Factor>
void OversampledSaturator::runCurve(const double* x, int held, double* out, int count, double d) {
    // The case is chosen once per block, so each loop inlines its own shape.
    switch (_curve.kind()) {
        case SaturationCurve::Kind::tanhPostGainHardClip: {
            const double low = _curve.low();
            const double high = _curve.high();
            run<Factor>(x, held, out, count, [=](double u) { return SaturationCurve::clip(u, d, low, high); });
            break;
        }
        case SaturationCurve::Kind::tanhPreGain:
            run<Factor>(x, held, out, count, [=](double u) { return SaturationCurve::preGain(u, d); });
            break;
        case SaturationCurve::Kind::softClipNormalized: {
            const double tanhD = std::tanh(d);
            run<Factor>(x, held, out, count, [=](double u) { return SaturationCurve::softClip(u, d, tanhD); });
            break;
        }
    }
}

template <int Factor, class Shape>
void OversampledSaturator::run(const double* x, int held, double* out, int count, Shape shape) {
    for (int i = 0; i < count; ++i) {
        // Past held, x must not be read, yet the zeros still pass through the resamplers so their
        // state advances by count samples.
        const double sample = i < held ? x[i] : 0.0;
        if constexpr (Factor == 4) {
            // The shape is applied at the raised rate, so the down-sampler can filter what it adds
            // above half the engine rate.
            const auto [u0, u1, u2, u3] = _upsampler4x.process(sample);
            out[i] = _downsampler4x.process(shape(u0), shape(u1), shape(u2), shape(u3));
        } else {
            const auto [u0, u1] = _upsampler2x.process(sample);
            out[i] = _downsampler2x.process(shape(u0), shape(u1));
        }
    }
}

}  // namespace fuzzmoor

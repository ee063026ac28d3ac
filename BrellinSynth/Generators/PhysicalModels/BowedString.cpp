/*
 * Runs the string one sample at a time: both delay lines are read, the bridge side is filtered,
 * the bow's contribution is worked out and both lines are written again. A single step function
 * does this for two loops, one for inputs that hold one value over the compute and one for inputs
 * that vary. The line cursors and the filter memory are worked on as locals and handed back at the
 * end, so successive computes continue the same string.
 */
#include "BrellinSynth/Generators/PhysicalModels/BowedString.h"

#include "BrellinSynth/Generators/PhysicalModels/StringLoop.h"

#include <algorithm>
#include <cmath>

namespace brellin::BowedString {

// Both lines are sized from _lineLength, which must stay declared before them.
Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _freq(p.freq.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _bowVelocity(p.bowVelocity.resolved()),
      _bowVelocityIsGenerator(_bowVelocity.isGenerator()),
      _bowForce(p.bowForce.resolved()),
      _bowForceIsGenerator(_bowForce.isGenerator()),
      _bowPosition(p.bowPosition.resolved()),
      _bowPositionIsGenerator(_bowPosition.isGenerator()),
      _sampleRate(p.sampleRate),
      _lineLength(waveguides::lineLengthFor(p.sampleRate, p.maxDelay)),
      _bridge(2 * _lineLength),
      _neck(2 * _lineLength),
      _mulAdd(p.mul, p.add) {}

// At 48000 Hz with L = 2400, 110 Hz gives about 436.4 samples, while 5 Hz would need 9600 and is
// held at 4798. The lower limit is applied last, so it wins even when a very short line makes the
// longest period less than 2.
double Audio::periodFor(double frequency) const noexcept {
    double period = frequency >= 1.0 ? _sampleRate / frequency : _sampleRate;
    const auto longest = static_cast<double>(2 * _lineLength - 2);
    if (period > longest) period = longest;
    return period >= 2.0 ? period : 2.0;
}

// A period of 436.4 bowed at 0.1 splits into about 43.6 samples for the bridge and 392.7 for the
// neck.
Audio::Delays Audio::delaysFor(double frequency, double position) const noexcept {
    const double period = periodFor(frequency);
    const double beta = std::isnan(position) ? 0.5 : (position < 0.02 ? 0.02 : (position > 0.5 ? 0.5 : position));
    const double bridge = beta * period;
    const double neck = (1.0 - beta) * period;
    // Raising a short side to 1 is not taken off the other side, so at extreme pitches the sum can
    // exceed the period: 2 split at 0.02 gives 1 and 1.96.
    return Delays{bridge > 1.0 ? bridge : 1.0, neck > 1.0 ? neck : 1.0};
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const strings::SampleReader freq(_freq, _freqIsGenerator, graph, count);
    const strings::SampleReader velocity(_bowVelocity, _bowVelocityIsGenerator, graph, count);
    const strings::SampleReader force(_bowForce, _bowForceIsGenerator, graph, count);
    const strings::SampleReader position(_bowPosition, _bowPositionIsGenerator, graph, count);
    double* out = _result.channel(0);
    waveguides::LineCursor bridge = _bridge.cursor();
    waveguides::LineCursor neck = _neck.cursor();
    double lp = _bridgeLpPrev;
    // Both reads come before both writes. The waves arriving at the bow are -neckOut and -lp,
    // inverted at the ends, so delta is the bow velocity minus their sum, and each wave passes on
    // to the opposite line with n added.
    auto step = [&](double v, double k, waveguides::Tap bridgeTap, waveguides::Tap neckTap) {
        const double bridgeOut = bridge.read(bridgeTap);
        const double neckOut = neck.read(neckTap);
        lp = 0.6 * lp + 0.4 * bridgeOut;
        const double delta = v + neckOut + lp;
        // (|k delta| + 0.75)^-4, at most 1: the bow sticks below |k delta| = 0.25.
        const double x = std::fabs(k * delta) + 0.75;
        // With empty lines, v = 0.3 and k = 3, x is 1.65 and the factor about 0.135, so n is about
        // 0.04. As x is at least 0.75, the division never meets zero.
        const double x2 = x * x;
        const double n = delta * std::min(1.0, 1.0 / (x2 * x2));
        bridge.write(n - neckOut);
        neck.write(n - lp);
        // Flushed only after both lines were written, so it affects the next sample's filter and
        // not this one's waves.
        lp = waveguides::flushed(lp);
        return bridgeOut;
    };
    if (freq.holdsOneValue(count) && velocity.holdsOneValue(count) && force.holdsOneValue(count) &&
        position.holdsOneValue(count)) {
        // The usual bow: one value of each input for the whole compute.
        const double v = waveguides::limited(velocity.at(0)), k = waveguides::limited(force.at(0));
        const Delays d = delaysFor(freq.at(0), position.at(0));
        const auto bridgeTap = waveguides::Tap::of(d.bridge), neckTap = waveguides::Tap::of(d.neck);
        for (int i = 0; i < count; ++i) out[i] = step(v, k, bridgeTap, neckTap);
    } else {
        // The taps are worked out again only when the frequency or position changes.
        double lastFrequency = std::nan(""), lastPosition = std::nan("");
        waveguides::Tap bridgeTap{1, 0.0}, neckTap{1, 0.0};
        for (int i = 0; i < count; ++i) {
            const double fr = freq[i], pos = position[i];
            // The remembered values start as NaN, which equals nothing, so the first sample sets
            // the taps before they are used. A NaN input likewise works them out again on each
            // sample.
            if (!(fr == lastFrequency && pos == lastPosition)) {
                const Delays d = delaysFor(fr, pos);
                bridgeTap = waveguides::Tap::of(d.bridge);
                neckTap = waveguides::Tap::of(d.neck);
                lastFrequency = fr;
                lastPosition = pos;
            }
            out[i] = step(waveguides::limited(velocity[i]), waveguides::limited(force[i]), bridgeTap, neckTap);
        }
    }
    _bridge.takeBack(bridge);
    _neck.takeBack(neck);
    _bridgeLpPrev = lp;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::BowedString

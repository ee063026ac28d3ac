/*
 * Sweeps the corner of a resonant state-variable filter with the loudness of its own input.
 * Base::run reads and limits the parameters once per compute, then runMode and runDirection pick
 * the sample loop built for the mode, direction and input kind. The loop works on a local copy of
 * the follower and filter states, which run stores back at the end. Audio keeps every sample,
 * while Control runs the same loop and uses just the last value. Both turn away sample rates below
 * 1 before calling run, which divides by the rate.
 */
#include "BrellinSynth/Generators/Filters/EnvelopeFilter.h"

#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace brellin::EnvelopeFilter {

using smoothing::flushed;

namespace {

/// One compute's parameters, limited as the filter takes them.
struct Settings {
    double sens;
    // Damping, the inverse of the peak: above 0 and at most 1, with smaller values ringing more.
    double q;
    double lo;
    /// ln(hi / lo): the sweep's ratio raised to e is exp(e ln(hi / lo)).
    double logRatio;
    // A coefficient, not seconds: the share of the old level kept per sample. A time of 0.01 s at
    // 48000 Hz gives exp(-1 / 480), about 0.9979.
    double attack;
    double release;
    double fs;
};

/// A follower coefficient; a time that is not above 0 (NaN included) follows at once.
double followerCoefficient(double seconds, double fs) { return seconds > 0.0 ? std::exp(-1.0 / (seconds * fs)) : 0.0; }

/// The input's samples: a pull's, 0 past its end.
struct PulledInput {
    // May be null, but only with held at 0, so at() never reads through it.
    const double* x;
    int held;
    double at(int i) const { return i < held ? x[i] : 0.0; }
};

/// A plain input: its value at every sample.
struct ConstantInput {
    double value;
    double at(int) const { return value; }
};

struct States {
    double amp;
    double low;
    double band;
};

// Mode, direction and input kind are template arguments, so the loop does not test them per
// sample. Returns the last output, or 0 for a count of 0.
template <EnvelopeFilterMode mode, bool up, class Input>
double runSamples(const Settings& s, const Input& input, int count, double* out, States& states) {
    double amp = states.amp;
    double low = states.low;
    double band = states.band;
    double y = 0.0;
    // The corner moves only with the clamped level, which rests at 0 in
    // silence and at 1 when loud: its coefficient is worked out again only
    // when the level changes (NaN always does).
    double lastE = std::numeric_limits<double>::quiet_NaN();
    double coef = 0.0;
    for (int i = 0; i < count; ++i) {
        const double x = input.at(i);
        const double a = std::fabs(x) * s.sens;
        // Picks the attack when the scaled input is above the level, the release otherwise. With a
        // level of 0, an input of 1 and a coefficient of 0.9, the level goes to 0.1, then 0.19.
        const double c = amp < a ? s.attack : s.release;
        amp = flushed((1.0 - c) * a + c * amp);
        // Limits only the sweep position, not amp itself: after a level of 4 the corner stays at
        // its loud end until the release brings amp below 1.
        const double e = amp < 0.0 ? 0.0 : (amp > 1.0 ? 1.0 : amp);
        if (!(e == lastE)) {
            lastE = e;
            // Sweeps evenly in pitch: from 100 to 1600 Hz, e = 0.5 gives 400 Hz. Downwards the
            // exponent is 1 - e, so silence rests at the high end and e = 0.25 gives 800 Hz.
            const double f = s.lo * std::exp((up ? e : 1.0 - e) * s.logRatio);
            // The cap is reached at fs / 6, where 2 sin(pi / 6) = 1, so higher corners behave as
            // that one. With coef and q both at most 1, coef² + 2 coef q is at most 3, below the 4
            // at which this recursion becomes unstable.
            coef = std::min(2.0 * std::sin(std::numbers::pi * f / s.fs), 1.0);
        }
        // The order matters: low takes the old band, high takes the new low and the old band, and
        // the new band takes that high.
        const double newLow = low + coef * band;
        const double high = x - newLow - s.q * band;
        const double newBand = band + coef * high;
        low = flushed(newLow);
        band = flushed(newBand);
        if constexpr (mode == EnvelopeFilterMode::lowpass)
            y = newLow;
        else if constexpr (mode == EnvelopeFilterMode::bandpass)
            y = newBand;
        else
            y = high;
        if (out != nullptr) out[i] = y;
    }
    states = {amp, low, band};
    return y;
}

template <EnvelopeFilterMode mode, class Input>
double runDirection(bool up, const Settings& s, const Input& input, int count, double* out, States& states) {
    return up ? runSamples<mode, true>(s, input, count, out, states)
              : runSamples<mode, false>(s, input, count, out, states);
}

template <class Input>
double runMode(EnvelopeFilterMode mode, bool up, const Settings& s, const Input& input, int count, double* out,
               States& states) {
    switch (mode) {
        case EnvelopeFilterMode::lowpass:
            return runDirection<EnvelopeFilterMode::lowpass>(up, s, input, count, out, states);
        case EnvelopeFilterMode::bandpass:
            return runDirection<EnvelopeFilterMode::bandpass>(up, s, input, count, out, states);
        // Handled after the switch, so every path returns a value.
        case EnvelopeFilterMode::highpass:
            break;
    }
    return runDirection<EnvelopeFilterMode::highpass>(up, s, input, count, out, states);
}

}  // namespace

Base::Base(const Parameters& parameters)
    : _input(parameters.input.resolved()),
      _sensitivity(parameters.sensitivity.resolved()),
      _peak(parameters.peak.resolved()),
      _freqLo(parameters.freqLo.resolved()),
      _freqHi(parameters.freqHi.resolved()),
      _attack(parameters.attackTime.resolved()),
      _release(parameters.releaseTime.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _sensitivityIsGenerator(_sensitivity.isGenerator()),
      _peakIsGenerator(_peak.isGenerator()),
      _freqLoIsGenerator(_freqLo.isGenerator()),
      _freqHiIsGenerator(_freqHi.isGenerator()),
      _attackIsGenerator(_attack.isGenerator()),
      _releaseIsGenerator(_release.isGenerator()),
      _mode(parameters.mode),
      _directionUp(parameters.direction == EnvelopeFilterSweep::up),
      _mulAdd(parameters.mul, parameters.add) {}

// Needs a sample rate of at least 1, which keeps nyquist above the 0.001 floor of the low corner.
// Parameter generators count with one value per compute, their last sample.
double Base::run(const SynthGraph& graph, int count, double* out) {
    const double fs = graph.engine->sampleRate();
    const double sensitivity = lastGeneratorSampleOrFloat(_sensitivity, _sensitivityIsGenerator, graph, count);
    const double peak = lastGeneratorSampleOrFloat(_peak, _peakIsGenerator, graph, count);
    const double freqLo = lastGeneratorSampleOrFloat(_freqLo, _freqLoIsGenerator, graph, count);
    const double freqHi = lastGeneratorSampleOrFloat(_freqHi, _freqHiIsGenerator, graph, count);
    const double attack = lastGeneratorSampleOrFloat(_attack, _attackIsGenerator, graph, count);
    const double release = lastGeneratorSampleOrFloat(_release, _releaseIsGenerator, graph, count);

    // Each limit written so that a NaN parameter takes it.
    const double nyquist = 0.5 * fs;
    const double lo = std::min(freqLo > 0.001 ? freqLo : 0.001, nyquist);
    // Never below lo, so the logarithm is defined and not negative. With freqLo = 2000 and freqHi
    // = 500, both ends become 2000 and the corner stands still.
    const double hi = std::min(freqHi > lo ? freqHi : lo, nyquist);
    const Settings settings{
        .sens = sensitivity > 0.0 ? sensitivity : 0.0,
        .q = 1.0 / (peak > 1.0 ? peak : 1.0),
        .lo = lo,
        .logRatio = std::log(hi / lo),
        .attack = followerCoefficient(attack, fs),
        .release = followerCoefficient(release, fs),
        .fs = fs,
    };

    States states{_prevAmp, _svfLow, _svfBand};
    const InputSamples in = _input.readAllowingShortPull(graph, count, _inputIsGenerator);
    double y;
    if (in.isScalar) {
        y = runMode(_mode, _directionUp, settings, ConstantInput{in.scalar}, count, out, states);
    } else {
        const double* x = in.pulledChannel(0);
        const PulledInput pulled{x, x != nullptr ? std::min(count, in.pulled.length) : 0};
        y = runMode(_mode, _directionUp, settings, pulled, count, out, states);
    }
    _prevAmp = states.amp;
    _svfLow = states.low;
    _svfBand = states.band;
    return y;
}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    double* out = _result.channel(0);
    // Written with a negation so that a NaN rate also ends here. The block is silent, without mul
    // and add, and the filter states stay as they were.
    if (!(graph.engine->sampleRate() >= 1.0)) {
        std::fill(out, out + count, 0.0);
        return finish(graph, count);
    }
    run(graph, count, out);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (!(graph.engine->sampleRate() >= 1.0)) {
        std::fill(_result.channel(0), _result.channel(0) + count, 0.0);
        // Matches the zeros just written.
        _previousOutputValue = 0.0;
        return finish(graph, count);
    }
    // A pull of no sample moves nothing. (Taking the value after the stage
    // as the raw value to ramp from would make the next ramp jump whenever
    // the stage is not the identity.)
    if (count == 0) return finish(graph, count);
    // Steps through all count samples, so the follower and filter move as they do in Audio; the
    // null pointer means that no sample is stored.
    const double y = run(graph, count, nullptr);
    _previousOutputValue = fillRampedResult(_result.view(), _rampTarget, y, _mulAdd, graph, count);
    // Set after the fill, which ramps from the old target to y. It keeps the value before mul and
    // add, unlike _previousOutputValue.
    _rampTarget = y;
    return finish(graph, count);
}

}  // namespace brellin::EnvelopeFilter

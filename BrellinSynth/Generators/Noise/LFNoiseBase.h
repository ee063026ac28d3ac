#pragma once
// What the low-frequency noises share: the frequency input (new values per
// second), its conversion to a step length, and the control form. The
// control classes use the control-block pull: one compute per control block,
// whose phase advances by f count / sampleRate and which takes one new value
// per whole period crossed, then ramps to the value at the new phase.
//
// A control block takes at most one value per sample, as the audio forms do:
// a huge or infinite frequency would otherwise loop millions of times, or for
// ever, on the audio thread. Up to the sample rate nothing changes.
//
// The family's Base supplies, for the control form:
//
//   /// Takes `periods` new values (drawing as many as it needs).
//   void advance(std::uint64_t periods) noexcept;
//   /// The value `phase` (0 <= phase < 1) into the current period.
//   double valueAt(double phase) const noexcept;
#include "BrellinSynth/Generators/Noise/NoiseRates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace brellin {

struct LFNoiseParameters {
    /// New values per second.
    ValidGeneratorInput freq = 500.0;
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class LFNoiseBase : public NoiseBase {
protected:
    LFNoiseBase(NoiseClass noiseClass, NoiseForm form, const LFNoiseParameters& parameters);

    /// The samples one value lasts at `frequency`: infinite at 0 or below, or NaN.
    static double stepLength(double frequency, double sampleRate) noexcept {
        return frequency > 0.0 ? sampleRate / frequency : std::numeric_limits<double>::infinity();
    }

    /// The audio forms' frequency for a pull: per sample (`samples`) when the
    /// input is a generator with a channel, else the one value `scalar`.
    GeneratorOrScalar readAudioFrequency(const SynthGraph& graph, int count) const;

    /// The control form's frequency for a compute: a generator's first sample
    /// (0 without a channel), else floatValue; below 0 or NaN as 0.
    double readControlFrequency(const SynthGraph& graph, int count) const;

    ValidGeneratorInput _freq;
    bool _freqIsGenerator;
};

/// The periods a control block crosses, at most `count`; `phase` keeps its
/// fractional part (0 when it is not finite).
std::uint64_t takeWholePeriods(double& phase, int count) noexcept;

template <class Base>
class LFNoiseControl : public ControlGenerator, public Base {
public:
    explicit LFNoiseControl(const LFNoiseParameters& parameters = {})
        : ControlGenerator(1), Base(NoiseForm::control, parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The part of the current period that has passed, in [0, 1).
    double phase() const noexcept { return _phase; }
    /// The last value reached, before mul/add: where the next ramp starts.
    double rampTarget() const noexcept { return _rampTarget; }

private:
    double _phase = 0.0;
    double _rampTarget = 0.0;
};

double lfNoiseSampleRate(const SynthGraph& graph) noexcept;

/// The audio form of a noise whose values are joined by segments, one value
/// per step length. The family's Base supplies `shift()` (take one new
/// value) and `valueAt(t)` (the segment at 0 <= t <= 1).
///
/// The segment fraction is limited to 1, so a segment whose position ran
/// past its length (a frequency above the sample rate, or one that jumped
/// up) holds its end instead of extrapolating; and a new value leaves the
/// position within the new length, so stale draws never come in a burst.
template <class Base>
class LFSegmentAudio : public AudioGenerator, public Base {
public:
    explicit LFSegmentAudio(const LFNoiseParameters& parameters = {})
        : AudioGenerator(1), Base(NoiseForm::audio, parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// How far into the current segment, at most 1.
    double segmentFraction() const noexcept {
        return _samplesPerStep > 0.0 ? std::min(_samplePos / _samplesPerStep, 1.0) : 1.0;
    }

private:
    double _samplePos = 0.0;
    double _samplesPerStep = 1.0;
};

template <class Base>
BlockResult LFNoiseControl<Base>::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double f = this->readControlFrequency(graph, count);
    _phase += f * count / lfNoiseSampleRate(graph);
    if (_phase >= 1.0 || !std::isfinite(_phase)) this->advance(takeWholePeriods(_phase, count));
    const double from = _rampTarget;
    _rampTarget = this->valueAt(_phase);
    if (count == 0) return finish(graph, count);
    _previousOutputValue = fillRampedResult(_result.view(), from, _rampTarget, this->_mulAdd, graph, count);
    return _result.view(count);
}

template <class Base>
BlockResult LFSegmentAudio<Base>::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    const double sampleRate = lfNoiseSampleRate(graph);
    const GeneratorOrScalar f = this->readAudioFrequency(graph, count);
    const double blockLength = Base::stepLength(f.scalar, sampleRate);
    for (int i = 0; i < count; ++i) {
        _samplesPerStep = f.samples != nullptr ? Base::stepLength(f.samples[i], sampleRate) : blockLength;
        if (_samplePos >= _samplesPerStep) {
            this->shift();
            _samplePos -= _samplesPerStep;
            // An infinite frequency makes the length 0, which no position fits in.
            if (_samplePos >= _samplesPerStep)
                _samplePos = _samplesPerStep > 0.0 ? std::fmod(_samplePos, _samplesPerStep) : 0.0;
        }
        out[i] = this->valueAt(segmentFraction());
        _samplePos += 1.0;
    }
    return finish(graph, count, this->_mulAdd);
}

}  // namespace brellin

#pragma once
// What the band-limited oscillators (OscSawtooth, OscSquare, OscDutyCycle,
// OscTriangle) share: their parameters, the two-sample residuals that smooth
// a corner of a naive waveform, the walk through an audio block, and the
// classes of the families that differ only in their waveform:
//
//   struct Wave {
//       static double naive(double t);               // the control form's value
//       static double corrected(double t, double dt);  // the audio form's
//   };
//   using Audio = bandlimited::WaveAudio<Wave>;      // compiled once, in the family's .cpp
//   using Control = bandlimited::WaveControl<Wave>;
//
// A residual is non-zero only within one increment of a corner, so away from
// the corners an audio form costs what the naive waveform costs. An increment
// that is not above 0 (a frequency of 0 or below) gets no residual: the naive
// waveform, running backwards for a negative frequency. An increment that is
// not finite counts as 0, so the phase never leaves 0 ..< 1.
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <cmath>

namespace brellin::bandlimited {

struct Parameters {
    /// Hertz; a generator gives one frequency per sample (the audio form) or
    /// per pull (its first sample, the control form).
    ValidGeneratorInput freq;
    /// Start phase in cycles; wrapped into 0 ..< 1.
    double phase = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// B(t): what smooths a jump of the waveform at phase 0, for a phase `t` in
/// 0 ..< 1 and an increment `dt` in cycles.
inline double stepResidual(double t, double dt) {
    if (!(dt > 0.0)) return 0.0;
    if (t < dt) {
        const double u = t / dt;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - dt) {
        const double u = (t - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

/// A(t): what smooths a change of slope at phase 0 (the triangle's corners).
inline double cornerResidual(double t, double dt) {
    if (!(dt > 0.0)) return 0.0;
    if (t < dt) {
        const double u = t / dt;
        const double v = u - 1.0;
        return (2.0 * u + v * v * v - u * u * u - 1.0) * dt / 6.0;
    }
    if (t > 1.0 - dt) {
        const double u = (t - 1.0) / dt;
        const double v = u + 1.0;
        return (u * u * u + v * v * v - 2.0 * u - 1.0) * dt / 6.0;
    }
    return 0.0;
}

/// The phase half a cycle away: where the square and the triangle meet
/// their second corner.
inline double halfCycleAway(double t) { return t < 0.5 ? t + 0.5 : t - 0.5; }

/// The increment of a frequency: f / sampleRate cycles, 0 when not finite.
inline double increment(double frequency, double sampleRate) {
    const double dt = frequency / sampleRate;
    return std::isfinite(dt) ? dt : 0.0;
}

/// Walks `count` samples from `phase`: out[j] = sample(t, dt, j) at the
/// phase t the previous sample left, then the phase moves on by dt. A
/// constant frequency's increment is worked out once.
template <class Sample>
inline void render(double* out, int count, const BlockFrequency& f, double sampleRate, double& phase,
                   const Sample& sample) {
    double t = phase;
    if (f.isConstant()) {
        const double dt = increment(f.constant, sampleRate);
        if (dt > 0.0 && dt < 1.0) {
            // The common case, a frequency between 0 and the rate: the phase
            // advance comes down to one wrap (a sum that rounds up to 2 wraps
            // to 0, as advanceCyclePhase wraps it).
            for (int j = 0; j < count; ++j) {
                out[j] = sample(t, dt, j);
                t += dt;
                if (t >= 1.0) {
                    t -= 1.0;
                    if (!(t < 1.0)) t = 0.0;
                }
            }
        } else {
            for (int j = 0; j < count; ++j) {
                out[j] = sample(t, dt, j);
                t = OscillatorBase::advanceCyclePhase(t, dt);
            }
        }
    } else {
        for (int j = 0; j < count; ++j) {
            const double dt = increment(f.at(j), sampleRate);
            out[j] = sample(t, dt, j);
            t = OscillatorBase::advanceCyclePhase(t, dt);
        }
    }
    phase = t;
}

/// The state of a family: the oscillator base, built from the parameters.
template <class Wave>
class WaveBase : public OscillatorBase {
protected:
    explicit WaveBase(const Parameters& p) : OscillatorBase(p.freq, p.phase, p.mul, p.add) {}
};

/// One corrected value per sample.
template <class Wave>
class WaveAudio final : public AudioGenerator, public WaveBase<Wave> {
public:
    explicit WaveAudio(const Parameters& parameters) : AudioGenerator(1), WaveBase<Wave>(parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        render(_result.channel(0), count, this->audioFrequency(graph, count), graph.engine->sampleRate(), this->_phase,
               [](double t, double dt, int) { return Wave::corrected(t, dt); });
        return finish(graph, count, this->_mulAdd);
    }
};

/// The phase moves on by a whole pull first; the pull ramps to the naive
/// value there.
template <class Wave>
class WaveControl final : public BlockRateControlGenerator, public WaveBase<Wave> {
public:
    explicit WaveControl(const Parameters& parameters) : BlockRateControlGenerator(1), WaveBase<Wave>(parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        const double f = this->controlFrequency(graph, count);
        this->_phase = OscillatorBase::advanceCyclePhase(this->_phase, f * count / graph.engine->sampleRate());
        rampToBlockValue(_result.view(), Wave::naive(this->_phase), _rampTarget, _previousOutputValue, this->_mulAdd,
                         graph, count);
        return finish(graph, count);
    }

    /// The last pull's value before mul/add: where the next ramp starts.
    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::bandlimited

#pragma once
// A pulse wave: +1 for the first fraction of each cycle (the duty cycle),
// -1 for the rest. At a duty cycle of 0.5 it is OscSquare, sample for sample.
//
//   auto pulse = std::make_shared<OscDutyCycle::Audio>(
//       OscDutyCycle::Parameters{.freq = 110.0, .dutyCycle = widthLfo});
//
// The duty cycle is clamped into 0 ... 1 (NaN reads 0): 0 gives -1
// throughout, 1 and above +1 throughout. The audio form reads a generator
// duty cycle sample by sample, 0 past the end of a short pull, and smooths
// both jumps with the two-sample step residual; the control form reads one
// per pull and gives the naive value, ramped to (see BandLimitedWave.h).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin::OscDutyCycle {

struct Parameters {
    /// Hertz; see bandlimited::Parameters.
    ValidGeneratorInput freq;
    /// The fraction of each cycle at +1.
    ValidGeneratorInput dutyCycle = 0.5;
    /// Start phase in cycles.
    double phase = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// `w` clamped into 0 ... 1; NaN gives 0.
inline double clampedDutyCycle(double w) { return w > 0.0 ? (w < 1.0 ? w : 1.0) : 0.0; }

/// +1 while the duty cycle `w` lies above the phase, else -1.
inline double naive(double t, double w) { return w > t ? 1.0 : -1.0; }

class Base : public OscillatorBase {
public:
    const ValidGeneratorInput& dutyCycleInput() const { return _dutyCycleInput; }

protected:
    explicit Base(const Parameters& parameters);

    /// Walks an audio block: out[j] = value(t, dt, w) with w the clamped duty
    /// cycle of sample j, then the phase moves on.
    template <class Value>
    void renderBlock(double* out, const SynthGraph& graph, int count, const Value& value) {
        const BlockFrequency f = audioFrequency(graph, count);
        const double sampleRate = graph.engine->sampleRate();
        const InputSamples duty = _dutyCycleInput.readAllowingShortPull(graph, count, _dutyCycleIsGenerator);
        if (duty.isScalar) {
            const double w = clampedDutyCycle(duty.scalar);
            bandlimited::render(out, count, f, sampleRate, _phase,
                                [w, &value](double t, double dt, int) { return value(t, dt, w); });
        } else {
            const double* w = duty.pulledChannel(0);
            const int held = w == nullptr ? 0 : (duty.pulled.length < count ? duty.pulled.length : count);
            bandlimited::render(out, count, f, sampleRate, _phase, [w, held, &value](double t, double dt, int j) {
                return value(t, dt, clampedDutyCycle(j < held ? w[j] : 0.0));
            });
        }
    }

    ValidGeneratorInput _dutyCycleInput;
    bool _dutyCycleIsGenerator;
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// The phase moves on by a whole pull first; the pull ramps to the naive
/// value there.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The last pull's value before mul/add: where the next ramp starts.
    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::OscDutyCycle

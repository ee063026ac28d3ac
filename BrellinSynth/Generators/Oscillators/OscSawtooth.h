#pragma once
// A rising sawtooth from -1 to 1 over each cycle.
//
//   auto saw = std::make_shared<OscSawtooth::Audio>(OscSawtooth::Parameters{.freq = 110.0});
//
// The audio form smooths the fall at the cycle's end with the two-sample
// step residual; the control form gives the naive value once per pull,
// ramped to (see BandLimitedWave.h).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin::OscSawtooth {

using Parameters = bandlimited::Parameters;

/// 2t - 1.
inline double naive(double t) { return 2.0 * t - 1.0; }

class Base : public OscillatorBase {
protected:
    explicit Base(const Parameters& parameters);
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

}  // namespace brellin::OscSawtooth

#pragma once
// A square wave: +1 for the first half of each cycle, -1 for the second.
//
//   auto sub = std::make_shared<OscSquare::Audio>(OscSquare::Parameters{.freq = trackedHz * 0.5});
//
// The audio form smooths both jumps with the two-sample step residual and
// aliases far less than a naive square; the control form gives the naive
// value once per pull, ramped to (see BandLimitedWave.h).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin::OscSquare {

using Parameters = bandlimited::Parameters;

/// +1 below half a cycle, else -1.
inline double naive(double t) { return t < 0.5 ? 1.0 : -1.0; }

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

}  // namespace brellin::OscSquare

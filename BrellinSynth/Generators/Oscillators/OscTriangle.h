#pragma once
// A triangle from -1 up to +1 at mid-cycle and back down.
//
//   auto tri = std::make_shared<OscTriangle::Audio>(OscTriangle::Parameters{.freq = 220.0});
//
// The audio form smooths both corners with the two-sample corner residual;
// the control form gives the naive value once per pull, ramped to (see
// BandLimitedWave.h).
#include "BrellinSynth/Generators/Oscillators/BandLimitedWave.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin::OscTriangle {

using Parameters = bandlimited::Parameters;

/// 4t - 1 below half a cycle, else 3 - 4t.
inline double naive(double t) { return t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t; }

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

}  // namespace brellin::OscTriangle

#pragma once
// A lag section (see Lag.h) whose time depends on the direction of travel: the
// rise time while the input is at or above the state, the fall time while it
// is below. A noise gate opens fast and closes slowly through it.
//
//   auto gain = std::make_shared<LagUpDown::Audio>(
//       LagUpDown::Parameters{.in = open, .lagUp = 0.001, .lagDown = 0.2});
//
// The two times are read independently: one may be a generator while the
// other is a constant.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::LagUpDown {

struct Parameters {
    /// The signal to smooth.
    ValidGeneratorInput in;
    /// Seconds to settle within 60 dB while rising (the input at or above the state).
    ValidGeneratorInput lagUp;
    /// Seconds to settle within 60 dB while falling.
    ValidGeneratorInput lagDown;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs and the section's state.
class Base {
public:
    /// The state carried to the next compute (before mul/add).
    double state() const { return _y1; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _lagUp;
    ValidGeneratorInput _lagDown;
    bool _lagUpIsGenerator;
    bool _lagDownIsGenerator;
    MulAddSpec _mulAdd;
    double _y1 = 0.0;
};

/// As Lag::Audio, with the factor of the direction at each sample.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// As Lag::Control, with the factor of the direction at each compute.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::LagUpDown

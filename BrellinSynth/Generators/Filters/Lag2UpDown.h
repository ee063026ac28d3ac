#pragma once
// Two direction-dependent lag sections in series (see LagUpDown.h). Each
// section chooses its own direction: the first compares its state with the
// input, the second with the first section's new value.
#include "BrellinSynth/Generators/Filters/LagUpDown.h"

namespace brellin::Lag2UpDown {

using Parameters = LagUpDown::Parameters;

/// What both rates store: the inputs and the two sections' states.
class Base {
public:
    /// The first section's state, then the second's (the output before mul/add).
    double firstState() const { return _y1a; }
    double secondState() const { return _y1b; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _lagUp;
    ValidGeneratorInput _lagDown;
    bool _lagUpIsGenerator;
    bool _lagDownIsGenerator;
    MulAddSpec _mulAdd;
    double _y1a = 0.0;
    double _y1b = 0.0;
};

/// As LagUpDown::Audio, through both sections per sample.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// As LagUpDown::Control, through both sections once per compute.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Lag2UpDown

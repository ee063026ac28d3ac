#pragma once
// Passes a signal through while a trigger is above 0 and holds the last value
// passed while it is not: a level-driven track-and-hold. Before the trigger is
// first positive the output is 0.
//
//   auto held = std::make_shared<Gate::Audio>(Gate::Parameters{.in = pitch, .trigger = noteOn});
//
// The gate looks at the trigger's level only, so it keeps no memory of the
// previous trigger sample; a NaN trigger is not above 0 and holds.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Gate {

struct Parameters {
    /// The signal passed while the trigger is positive; always pulled.
    ValidGeneratorInput in;
    /// Always pulled.
    ValidGeneratorInput trigger;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs, the stage and the held value.
class Base {
public:
    /// The value held after the last compute (before mul/add).
    double heldValue() const { return _heldValue; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _trigInput;
    MulAddSpec _mulAdd;
    double _heldValue = 0.0;
};

/// Sample by sample: the input where the trigger is positive, else the held value.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Holds the input at the last positive trigger sample of the pull (unchanged
/// without one) and ramps to it from the value the previous pull reached.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::Gate

#pragma once
// Samples a signal at each rising edge of a trigger and holds it until the
// next; before the first edge the output is 0. A trigger that stays above 0
// samples once: it must fall to 0 or below before it samples again.
//
//   auto stepped = std::make_shared<SampleAndHold::Audio>(
//       SampleAndHold::Parameters{.in = noise, .trigger = clock});
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::SampleAndHold {

struct Parameters {
    /// The signal sampled; always pulled.
    ValidGeneratorInput in;
    /// Always pulled.
    ValidGeneratorInput trigger;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs, the stage, the held value and the last
/// trigger sample.
class Base {
public:
    /// The value held after the last compute (before mul/add).
    double heldValue() const { return _heldValue; }
    /// The last trigger sample of the last compute.
    double previousTrigger() const { return _edges.previous(); }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _trigInput;
    MulAddSpec _mulAdd;
    double _heldValue = 0.0;
    triggers::EdgeDetector _edges;
};

/// Every rising edge of the pull samples the input at that sample.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Only the first rising edge of a pull samples; later ones in the same pull
/// are ignored, though the trigger's memory follows every sample. The held
/// value is written as a ramp from the value the previous pull reached.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::SampleAndHold

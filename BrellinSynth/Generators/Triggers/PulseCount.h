#pragma once
// Counts the rising edges of a trigger until a reset. Within a sample the
// reset comes first: a rising reset sets the count to 0, or to 1 when the
// trigger rises on the same sample; otherwise a rising trigger adds 1. Before
// the first edge the count is 0.
//
//   auto bar = std::make_shared<PulseCount::Audio>(PulseCount::Parameters{.trigger = beats, .reset = downbeat});
#include "BrellinSynth/Generators/Triggers/RuleRates.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::PulseCount {

struct Parameters {
    /// Always pulled.
    ValidGeneratorInput trigger;
    /// Always pulled.
    ValidGeneratorInput reset;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The inputs, the stage, the count and both inputs' last samples.
class Base {
public:
    using Parameters = PulseCount::Parameters;

    /// The count after the last compute (before mul/add).
    double count() const { return _count; }

protected:
    explicit Base(const Parameters& parameters);

    /// The rule over one pull; returns the count after its last sample.
    double run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _trigInput;
    ValidGeneratorInput _resetInput;
    MulAddSpec _mulAdd;
    double _count = 0.0;
    triggers::EdgeDetector _trigEdges;
    triggers::EdgeDetector _resetEdges;
};

/// The count after each sample.
class Audio final : public triggers::RuleAudio<Base> {
public:
    using RuleAudio::RuleAudio;
};

/// The count after the pull's last sample, held across the pull.
class Control final : public triggers::RuleControl<Base> {
public:
    using RuleControl::RuleControl;
};

}  // namespace brellin::PulseCount

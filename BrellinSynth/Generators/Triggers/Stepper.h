#pragma once
// Steps an integer through a wrapping range on each rising edge of a trigger:
// the value moves by `step` and wraps into min...max as often as needed (a
// negative step counts down, wrapping from min to max). Within a sample a
// rising reset comes first and restores the reset value, so a reset and a
// trigger on one sample give the reset value advanced by one step. Before the
// first edge the output is the reset value.
//
//   auto note = std::make_shared<Stepper::Audio>(Stepper::Parameters{
//       .trigger = clock, .reset = bar, .min = 0, .max = 7, .step = 1, .resetValue = 0});
//
// No valid range overflows: the step is reduced into the range once, and the
// sum formed in 128-bit arithmetic. The reset value is clamped to the range.
// A max below min, or a range of more values than a signed 64-bit integer
// holds, stops the program naming the values (a programming error).
#include "BrellinSynth/Generators/Triggers/RuleRates.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace brellin::Stepper {

struct Parameters {
    /// Always pulled.
    ValidGeneratorInput trigger;
    /// Always pulled.
    ValidGeneratorInput reset;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t step = 0;
    /// Clamped to min...max: the value before the first edge and after each reset.
    std::int64_t resetValue = 0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The inputs, the stage, the range, the value and both inputs' last samples.
class Base {
public:
    using Parameters = Stepper::Parameters;

    /// The value after the last compute.
    std::int64_t value() const { return _value; }
    /// The reset value as clamped into the range.
    std::int64_t resetValue() const { return _resetval; }

protected:
    explicit Base(const Parameters& parameters);

    /// The rule over one pull; returns the value after its last sample.
    double run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _trigInput;
    ValidGeneratorInput _resetInput;
    MulAddSpec _mulAdd;
    std::int64_t _min;
    /// max - min + 1.
    std::int64_t _span;
    /// The step reduced into 0...span - 1: the same move on the wrapping range.
    std::int64_t _step;
    std::int64_t _resetval;
    std::int64_t _value;
    triggers::EdgeDetector _trigEdges;
    triggers::EdgeDetector _resetEdges;
};

/// The value after each sample.
class Audio final : public triggers::RuleAudio<Base> {
public:
    using RuleAudio::RuleAudio;
};

/// The value after the pull's last sample, held across the pull.
class Control final : public triggers::RuleControl<Base> {
public:
    using RuleControl::RuleControl;
};

}  // namespace brellin::Stepper

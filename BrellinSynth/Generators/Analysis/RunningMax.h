#pragma once
// The largest value of a signal since the last rising edge of a trigger. At an
// edge, and at the very first sample after construction, the output starts
// again from the input sample itself; after that a sample replaces the held
// value when a <= x, so a NaN input never replaces it except right after a
// reset, and a NaN held value stays until the next reset.
//
//   auto peak = std::make_shared<RunningMax::Audio>(RunningMax::Parameters{.in = level, .trigger = bar});
#include "BrellinSynth/Generators/Analysis/RunningExtreme.h"
#include "BrellinSynth/Generators/Triggers/RuleRates.h"

namespace brellin::RunningMax {

using Parameters = analysis::ExtremeParameters;

/// The inputs, the stage, the extreme, the trigger's last sample and whether
/// the first sample has been seen.
class Base : public analysis::RunningExtreme<true> {
protected:
    explicit Base(const Parameters& parameters);
};

/// The extreme after each sample.
class Audio final : public triggers::RuleAudio<Base> {
public:
    using RuleAudio::RuleAudio;
};

/// The extreme after the pull's last sample, held across the pull.
class Control final : public triggers::RuleControl<Base> {
public:
    using RuleControl::RuleControl;
};

}  // namespace brellin::RunningMax

#pragma once
// Repeats a trigger a fixed time later: a rising edge sets off a delay of
// `dur` seconds, after which the output is 1 for exactly one sample, D
// samples after the edge sample. One delay is pending at a time: edges that
// come while it is pending, one on the pulse sample itself included, are
// dropped.
//
//   auto echo = std::make_shared<TriggeredDelay::Audio>(TriggeredDelay::Parameters{.trigger = tap, .dur = 0.25});
//
// D is the engine's sample rate times `dur`, rounded half away from zero and
// at least one sample, taken anew on every compute.
#include "BrellinSynth/Generators/Triggers/RuleRates.h"
#include "BrellinSynth/Generators/Triggers/TriggerPulse.h"

#include <cstdint>

namespace brellin::TriggeredDelay {

using Parameters = triggers::PulseParameters;

/// The trigger, the stage, the duration and the pending delay.
class Base {
public:
    using Parameters = TriggeredDelay::Parameters;

    /// Samples until the delayed pulse, the pulse sample counting as 1; -1
    /// while no delay is pending.
    std::int64_t remaining() const { return _remaining; }

protected:
    explicit Base(const Parameters& parameters);

    /// The rule over one pull; returns 1 when the delayed pulse fell in it.
    double run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _input;
    MulAddSpec _mulAdd;
    double _dur;
    triggers::EdgeDetector _edges;
    std::int64_t _remaining = -1;
};

/// The delayed one-sample pulse.
class Audio final : public triggers::RuleAudio<Base> {
public:
    using RuleAudio::RuleAudio;
};

/// 1 for the whole pull in which the delayed pulse falls, else 0.
class Control final : public triggers::RuleControl<Base> {
public:
    using RuleControl::RuleControl;
};

}  // namespace brellin::TriggeredDelay

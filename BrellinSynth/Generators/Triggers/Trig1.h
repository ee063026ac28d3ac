#pragma once
// A pulse of 1 for a fixed time after each rising edge of a trigger, counted
// from the edge sample itself, then 0. An edge during a pulse restarts it at
// the full length.
//
//   auto gate = std::make_shared<Trig1::Audio>(Trig1::Parameters{.trigger = clock, .dur = 0.1});
//
// The length is the engine's sample rate times `dur`, rounded half away from
// zero and at least one sample, taken anew on every compute.
#include "BrellinSynth/Generators/Triggers/RuleRates.h"
#include "BrellinSynth/Generators/Triggers/TriggerPulse.h"

namespace brellin::Trig1 {

using Parameters = triggers::PulseParameters;

/// The trigger, the stage, the duration and the running pulse.
class Base : public triggers::HeldPulse {
protected:
    explicit Base(const Parameters& parameters);
};

/// The pulse, sample by sample.
class Audio final : public triggers::RuleAudio<Base> {
public:
    using RuleAudio::RuleAudio;
};

/// 1 when the pulse still runs at the pull's last sample, else 0, held across the pull.
class Control final : public triggers::RuleControl<Base> {
public:
    using RuleControl::RuleControl;
};

}  // namespace brellin::Trig1

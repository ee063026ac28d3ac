#pragma once
// Holds a trigger's level for a fixed time: at each rising edge the output
// takes the trigger's value at the edge and keeps it for `dur` seconds,
// counted from the edge sample itself, then falls to 0. An edge during a
// pulse restarts it with the new level and the full length.
//
//   auto accent = std::make_shared<Trig::Audio>(Trig::Parameters{.trigger = hits, .dur = 0.05});
//
// The length is the engine's sample rate times `dur`, rounded half away from
// zero and at least one sample, taken anew on every compute.
#include "BrellinSynth/Generators/Triggers/RuleRates.h"
#include "BrellinSynth/Generators/Triggers/TriggerPulse.h"

namespace brellin::Trig {

using Parameters = triggers::PulseParameters;

/// The trigger, the stage, the duration, the level and the running pulse.
class Base : public triggers::HeldPulse {
protected:
    explicit Base(const Parameters& parameters);
};

/// The held level, sample by sample.
class Audio final : public triggers::RuleAudio<Base> {
public:
    using RuleAudio::RuleAudio;
};

/// What the audio class outputs at the pull's last sample, held across the pull.
class Control final : public triggers::RuleControl<Base> {
public:
    using RuleControl::RuleControl;
};

}  // namespace brellin::Trig

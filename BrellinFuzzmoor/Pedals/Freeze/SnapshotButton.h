#pragma once
// The one footswitch of a snapshot pedal (FreezVerb, TunedVerb): a momentary
// button lit by the pedal's indicator, reading `engagedLabel` while the pedal
// holds its snapshot. Its action and its label hold the pedal weakly: once the
// pedal is gone the button does nothing and reads `label`; a pedal no
// shared_ptr holds gets a button that does nothing.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"

#include <memory>
#include <string>
#include <utility>

namespace fuzzmoor {

template <class Kind>
PedalButton snapshotButton(const Kind& pedal, std::string label, std::string engagedLabel,
                           std::shared_ptr<brellin::UIParamNode> indicator, bool (Kind::*isEngaged)() const,
                           void (Kind::*toggle)()) {
    const std::weak_ptr<const brellin::Synthesizer> weak = pedal.weak_from_this();
    const auto self = [weak]() { return std::const_pointer_cast<Kind>(std::static_pointer_cast<const Kind>(weak.lock())); };
    return PedalButton::momentary(
        label, std::move(indicator),
        [self, label, engagedLabel, isEngaged] {
            const auto held = self();
            return held && (held.get()->*isEngaged)() ? engagedLabel : label;
        },
        [self, toggle] {
            if (const auto held = self()) (held.get()->*toggle)();
        });
}

}  // namespace fuzzmoor

#pragma once
// One pedal as a rig saves it. Control values are held by position in the
// kind's control lists, not by label, so a record reads back only into a
// pedal of the same kind (or a kind that kept its list order).
#include "BrellinFuzzmoor/Pedals/TempoSync.h"
#include "Platform/JsonForward.h"
#include "Platform/Uuid.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor {

struct PedalState {
    /// The pedal's identity; MIDI bindings and undo entries address it.
    platform::Uuid id;
    /// The kind's display name, e.g. "Overdrive".
    std::string type;
    /// The kind's effect knobs in order, then Mix, then Level.
    std::vector<double> knobValues;
    std::vector<double> switchValues;
    std::vector<double> sliderValues;
    std::vector<double> selectorValues;
    std::vector<double> advancedValues;
    /// 1 bypassed, 0 engaged.
    double bypass{};
    /// By parameter key. An empty map is kept apart from an absent one: both
    /// survive a save as they were.
    std::optional<std::map<std::string, TempoSync>> tempoSync;
    std::optional<std::string> resourcePath;

    /// The saved form. The four secondary value lists are always written;
    /// `tempoSync` and `resourcePath` only when present.
    platform::JsonValue toJson() const;
    /// Reads the saved form: `type`, `knobValues` and `bypass` are required;
    /// a missing `id` becomes a new random one, missing secondary lists empty
    /// ones. Throws platform::JsonError naming the member's path.
    static PedalState fromJson(const platform::JsonReader& reader);

    /// Field by field; a NaN anywhere makes a record unequal to itself.
    friend bool operator==(const PedalState&, const PedalState&) = default;
};

}  // namespace fuzzmoor

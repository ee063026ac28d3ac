#pragma once
// The tempo-sync knob's rules, apart from its widgets: what a parameter
// follows, whether a note can be reached at the tempo, the rows of the
// division list and the button's help text.
#include "BrellinFuzzmoor/Pedals/TempoSync.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

/// The division the pedal's parameter `key` follows; none when it is free
/// or has no setting.
std::optional<NoteDivision> syncedDivision(const Pedal& pedal, const std::string& key);

/// The tempo of the pedal's clock; none without a clock.
std::optional<double> pedalTempo(const Pedal& pedal);

/// Whether `division` at `bpm` gives a value outside the parameter's range
/// (the parameter then sits at the nearer end). Never without a tempo.
bool divisionClamped(const TempoSyncableParam& param, NoteDivision division, std::optional<double> bpm);

/// One row of the division list: "Free" (no division) or a division.
struct DivisionRow {
    std::optional<NoteDivision> division;
    bool current;
    bool enabled;
    friend bool operator==(const DivisionRow&, const DivisionRow&) = default;
};

/// "Free", then every division longest first. The row of `selection` is
/// current; a division is disabled when it cannot be reached at `bpm`; with
/// no tempo, and for "Free", every row is enabled.
std::vector<DivisionRow> divisionRows(std::optional<NoteDivision> selection, const TempoSyncableParam& param,
                                      std::optional<double> bpm);

/// The division button's hover text, naming the knob.
std::string syncHelpText(std::string_view knobLabel, bool clamped);

}  // namespace fuzzmoor::ui

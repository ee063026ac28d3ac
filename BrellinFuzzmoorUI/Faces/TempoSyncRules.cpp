/*
 * Turns a pedal's sync settings and clock into plain values for the tempo-sync knob, without
 * keeping any state. A missing clock travels on as an empty tempo, which the clamping test, and so
 * the row list, takes as no limit.
 */
#include "BrellinFuzzmoorUI/Faces/TempoSyncRules.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"

namespace fuzzmoor::ui {

std::optional<NoteDivision> syncedDivision(const Pedal& pedal, const std::string& key) {
    const auto& settings = pedal.tempoSync();
    const auto found = settings.find(key);
    if (found == settings.end()) return std::nullopt;
    return found->second.noteDivision();
}

std::optional<double> pedalTempo(const Pedal& pedal) {
    if (const auto clock = pedal.clock()) return clock->bpm();
    return std::nullopt;
}

// The empty check comes first, as `*bpm` may be read only when there is a tempo.
bool divisionClamped(const TempoSyncableParam& param, NoteDivision division, std::optional<double> bpm) {
    return bpm && param.value(division, *bpm).clamped;
}

std::vector<DivisionRow> divisionRows(std::optional<NoteDivision> selection, const TempoSyncableParam& param,
                                      std::optional<double> bpm) {
    std::vector<DivisionRow> rows;
    rows.reserve(1 + NoteDivision::caseCount);
    // Row 0 is "Free", and the division at position i of `allCases()` lands in row i + 1. Without
    // a selection only row 0 is current, since an empty optional equals no division.
    rows.push_back({.division = std::nullopt, .current = !selection, .enabled = true});
    for (NoteDivision division : NoteDivision::allCases())
        rows.push_back({.division = division,
                        .current = selection == division,
                        .enabled = !divisionClamped(param, division, bpm)});
    return rows;
}

std::string syncHelpText(std::string_view knobLabel, bool clamped) {
    if (clamped)
        return "This note can't be represented at the current tempo — " + std::string(knobLabel) +
               " is clamped to its limit.";
    return "Sync " + std::string(knobLabel) + " to the tempo, or set it freely";
}

}  // namespace fuzzmoor::ui

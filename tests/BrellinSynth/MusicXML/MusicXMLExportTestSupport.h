#pragma once
// What the export's whole-document tests compare after a read-back: a score's
// lowered events as sorted (beat, MIDI note, duration, velocity) quadruples.
#include "BrellinSynth/Score/Model/Score.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace fuzzmoor::test {

using EventQuadruple = std::tuple<double, int, double, double>;

inline std::vector<EventQuadruple> sortedEvents(const brellin::Score& score) {
    std::vector<EventQuadruple> events;
    for (const brellin::ScoreEvent& event : score.lowerToEvents())
        events.emplace_back(event.beat, event.pitch.midiNote().value_or(-1), event.duration, event.velocity);
    std::sort(events.begin(), events.end());
    return events;
}

}  // namespace fuzzmoor::test

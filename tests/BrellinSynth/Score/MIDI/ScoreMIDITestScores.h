#pragma once
// Small scores the MIDI export, import and player tests build their cases from.
#include "BrellinSynth/Score/Model/Score.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brellin::scoretest {

/// A bare note, so that lengths the builders refuse (zero) still go in.
inline ScoreElement plainNote(Pitch pitch, NoteDuration duration, double velocity = 0.6,
                              Articulation articulation = Articulation::normal) {
    return ScoreElement::note({.pitch = pitch,
                               .duration = duration,
                               .dynamic = Dynamic::raw(velocity),
                               .articulation = articulation,
                               .voice = 0,
                               .tie = false});
}

inline Score onePartScore(std::vector<ScoreElement> elements, int channel = 0, std::string name = "Lead",
                          double bpm = 120.0, TimeSignature timeSignature = TimeSignature::fourFour()) {
    return Score::fromParts({.bpm = bpm,
                             .timeSignature = std::move(timeSignature),
                             .parts = {ScorePart({.name = std::move(name), .channel = channel, .elements = std::move(elements)})}});
}

}  // namespace brellin::scoretest

#pragma once
// One timed note of a lowered part, in quarter beats from the part's start.
// Positions are exact fractions until the event is made; only here do they
// become reals.
#include "BrellinSynth/Score/Values/Articulation.h"
#include "BrellinSynth/Score/Values/Pitch.h"

#include <vector>

namespace brellin {

class ScoreElement;

struct ScoreEvent {
    double beat;
    /// The written length after tuplet scaling; the articulation is not applied.
    double duration;
    Pitch pitch;
    /// 0...1: the dynamic's amplitude plus the articulation's boost.
    double velocity;
    /// 0 when no voice was given anywhere above the note.
    int voice;
    Articulation articulation;
    int channel;

    /// The duration the articulation lets sound.
    double gatedDuration() const noexcept { return duration * articulation.gateFactor(); }
    /// An event on MIDI note -1 stands for silence; the lowering never makes one.
    bool isRest() const noexcept { return pitch == Pitch::midi(-1); }

    friend bool operator==(const ScoreEvent&, const ScoreEvent&) = default;

    /// The elements lowered from position 0, scale 1 and inherited voice 0 on
    /// the given channel, then with tied notes merged. In lowering order.
    static std::vector<ScoreEvent> lower(const std::vector<ScoreElement>& elements, int channel);
    /// Merges tied notes and chords into longer events. Only pitch and voice
    /// decide: the onset of an absorbed event is not compared with the end of
    /// the one before it. Lists of different lengths come back unchanged.
    static std::vector<ScoreEvent> mergeTies(const std::vector<ScoreEvent>& events, const std::vector<bool>& ties);
};

}  // namespace brellin

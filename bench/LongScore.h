#pragma once
// The score the score benchmarks share: two parts of 1000 bars, the short
// melody's four bars repeated (a chord in every bar, a 3:2 triplet, a 5:4
// quintuplet, a tie across a barline, metres 4/4 and 3/4), the second part an
// octave lower on another channel.
#include "BrellinSynth/Score/Model/Score.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brellin::bench {

// ---- The phrase ------------------------------------------------------------

struct PhraseNote {
    std::vector<int> midi;
    NoteDuration duration;
    bool tie = false;
    Articulation articulation = Articulation::normal;
};

/// A run of notes, in a tuplet when actual > 1.
struct PhraseGroup {
    int actual = 1;
    int normal = 1;
    std::vector<PhraseNote> notes;
};

using PhraseBar = std::vector<PhraseGroup>;

/// The short melody's four bars, each with a chord: 4/4, 4/4, 3/4, 3/4.
inline const std::array<PhraseBar, 4>& phrase() {
    static const std::array<PhraseBar, 4> bars = [] {
        const NoteDuration q = NoteDuration::quarter, e = NoteDuration::eighth, h = NoteDuration::half,
                           s = NoteDuration::sixteenth;
        return std::array<PhraseBar, 4>{
            PhraseBar{{1, 1, {{{62, 66, 69}, q}}}, {3, 2, {{{66}, e}, {{67}, e}, {{69}, e}}}, {1, 1, {{{71}, h, true}}}},
            PhraseBar{{1, 1, {{{71}, q}, {{73, 76}, q}, {{74}, h}}}},
            PhraseBar{{5, 4, {{{74}, s}, {{73}, s}, {{71}, s}, {{69}, s}, {{67}, s}}}, {1, 1, {{{69, 73}, h}}}},
            PhraseBar{{1, 1, {{{64, 67}, h.dotted(), false, Articulation::staccato}}}},
        };
    }();
    return bars;
}

inline ScoreElement elementOf(const PhraseNote& note, int shift) {
    const NoteOptions options{.articulation = note.articulation, .tie = note.tie};
    if (note.midi.size() == 1) return ScoreElement::makeMIDINote(note.midi[0] + shift, note.duration, options);
    std::vector<Pitch> pitches;
    for (int number : note.midi) pitches.push_back(Pitch::midi(number + shift));
    return ScoreElement::makeChord(std::move(pitches), note.duration, options);
}

inline void appendBar(std::vector<ScoreElement>& elements, const PhraseBar& bar, int shift) {
    for (const PhraseGroup& group : bar) {
        std::vector<ScoreElement> notes;
        for (const PhraseNote& note : group.notes) notes.push_back(elementOf(note, shift));
        if (group.actual == 1)
            elements.insert(elements.end(), notes.begin(), notes.end());
        else
            elements.push_back(ScoreElement::makeTuplet(group.actual, group.normal, std::nullopt, std::move(notes)));
    }
}

/// The phrase's metre from bar `first` on.
inline void appendPhraseMetre(std::vector<MeterMap::Segment>& segments, std::int64_t first) {
    segments.emplace_back(first, TimeSignature::fourFour());
    segments.emplace_back(first + 2, TimeSignature::threeFour());
}

inline constexpr int loweredBars = 1000;
inline constexpr int octave = -12;

inline const Score& longScore() {
    static const Score score = [] {
        std::vector<ScoreElement> melody, bass;
        std::vector<MeterMap::Segment> segments;
        for (int bar = 0; bar < loweredBars; ++bar) {
            appendBar(melody, phrase()[std::size_t(bar % 4)], 0);
            appendBar(bass, phrase()[std::size_t(bar % 4)], octave);
            if (bar % 4 == 0) appendPhraseMetre(segments, bar + 1);
        }
        return Score::fromParts({.meterMap = MeterMap(std::move(segments)),
                                 .parts = {ScorePart({.name = "Melody", .channel = 0, .elements = std::move(melody)}),
                                           ScorePart({.name = "Bass", .channel = 1, .elements = std::move(bass)})}});
    }();
    return score;
}

}  // namespace brellin::bench

/*
 * Turns short descriptions into score elements and those into atoms, so that a test can state its
 * input in one line. The note and chord builders copy a NoteTraits into the element, and lowered
 * hands the finished list to appendAtoms. None of the later passes run here; a test calls those
 * itself.
 */
#pragma once
// Small builders for the MusicXML export's tests: bare elements with exactly
// the fields a case sets, and the lowering of a list at the top of a part.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/Score/Model/ScoreElement.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fuzzmoor::test::mxl {

using namespace brellin;
using namespace brellin::musicxml;

inline NoteDuration frac(std::int64_t num, std::int64_t den = 1) { return NoteDuration::fraction(Fraction(num, den)); }

struct NoteTraits {
    NoteDuration duration = NoteDuration::quarter;
    // 0 means no voice of its own: the atom then takes the voice around it.
    int voice = 0;
    bool tie = false;
    Articulation articulation = Articulation::normal;
    Dynamic dynamic = Dynamic::mf;
};

inline ScoreElement note(Pitch pitch, const NoteTraits& traits = {}) {
    return ScoreElement::note({pitch, traits.duration, traits.dynamic, traits.articulation, traits.voice, traits.tie});
}
inline ScoreElement note(std::int64_t midi, const NoteTraits& traits = {}) { return note(Pitch::midi(midi), traits); }
// Order and duplicates are kept as given, since chord atoms compare pitch by pitch.
inline ScoreElement chord(std::vector<std::int64_t> midis, const NoteTraits& traits = {}) {
    std::vector<Pitch> pitches;
    for (const std::int64_t midi : midis) pitches.push_back(Pitch::midi(midi));
    return ScoreElement::chord({pitches, traits.duration, traits.dynamic, traits.articulation, traits.voice, traits.tie});
}
inline ScoreElement rest(NoteDuration duration = NoteDuration::quarter) { return ScoreElement::rest(duration); }
inline ScoreElement tuplet(int actual, int normal, std::optional<NoteDuration> type,
                           std::vector<ScoreElement> children) {
    return ScoreElement::tuplet({actual, normal, type, std::move(children)});
}

/// The part-level lowering: scale 1, voice 1, staff 1.
inline std::vector<Atom> lowered(const std::vector<ScoreElement>& elements, StaffClefs* clefs = nullptr) {
    // Takes the clefs when the caller passes no place for them; they are dropped on return.
    StaffClefs own;
    std::vector<Atom> atoms;
    appendAtoms(elements, Fraction::one, 1, 1, clefs != nullptr ? *clefs : own, atoms);
    return atoms;
}

}  // namespace fuzzmoor::test::mxl

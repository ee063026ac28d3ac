/*
 * Builds one small two-part score in code, so that different tests can check their results against
 * the same known music. A thin helper makes each named note, the parts are assembled from those
 * notes, and Score::fromParts joins them with tempo, metre and key. Every call builds a new Score,
 * so callers share no state. The functions are inline because several test sources may include the
 * header.
 */
#pragma once
// The short score the score tests, the MIDI export and the player share.
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Model/Score.h"

namespace brellin::scoretest {

inline ScoreElement named(NoteName name, int octave, NoteDuration duration, NoteOptions options = {}) {
    return ScoreElement::makeNamedNote(name, octave, duration, options);
}

// A triplet, a tie across the barline, a quintuplet and a metre change; the
// bass starts a bar late with its notes in a voice.
inline Score shortScore() {
    using N = NoteName;
    const NoteDuration q = NoteDuration::quarter, e = NoteDuration::eighth, h = NoteDuration::half,
                       s = NoteDuration::sixteenth;
    // The lengths fill the bars exactly: 1 + 1 + 2 beats, then 1 + 1 + 2, then 1 + 2 and 3 in 3/4,
    // 14 beats in all. Each tuplet takes one beat: three eighths in the time of two, five
    // sixteenths in the time of four. Changing one length moves every later note against the
    // barlines.
    ScorePart melody({.name = "Melody",
                      .channel = 0,
                      .elements = {
                          named(N::dNatural, 4, q),
                          ScoreElement::makeTuplet(3, 2, e,
                                                   {named(N::fSharp, 4, e), named(N::gNatural, 4, e),
                                                    named(N::aNatural, 4, e)}),
                          named(N::bNatural, 4, h, {.tie = true}),
                          named(N::bNatural, 4, q),
                          named(N::cSharp, 5, q),
                          named(N::dNatural, 5, h),
                          ScoreElement::makeTuplet(5, 4, s,
                                                   {named(N::dNatural, 5, s), named(N::cSharp, 5, s),
                                                    named(N::bNatural, 4, s), named(N::aNatural, 4, s),
                                                    named(N::gNatural, 4, s)}),
                          named(N::aNatural, 4, h),
                          named(N::eNatural, 4, h.dotted(), {.articulation = Articulation::staccato}),
                      }});
    // The offset skips the four beats of bar 1; then 4 + 3 + 3 beats bring the bass to beat 14,
    // level with the end of the melody.
    ScorePart bass({.name = "Bass",
                    .channel = 1,
                    .offset = ScoreOffset::measures(1),
                    .elements = {ScoreElement::makeVoice(2, {named(N::dNatural, 3, NoteDuration::whole, {.dynamic = Dynamic::f}),
                                                             named(N::aNatural, 2, h.dotted(), {.dynamic = Dynamic::f}),
                                                             named(N::dNatural, 3, h.dotted(), {.dynamic = Dynamic::f})})}});
    // Metre changes are keyed by bar number from 1, so 3/4 begins at bar 3. The parts are moved in
    // and must not be read afterwards.
    return Score::fromParts({.bpm = 120,
                             .meterMap = MeterMap({{1, TimeSignature::fourFour()}, {3, TimeSignature::threeFour()}}),
                             .keySignature = KeySignature::dMajor,
                             .parts = {std::move(melody), std::move(bass)}});
}

}  // namespace brellin::scoretest

// The passes over the lowered atoms: ties, bar lengths and beams.
#include "BrellinSynth/MusicXML/MusicXMLAtomPasses.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLAtomTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace fuzzmoor::test::mxl {
namespace {

/// "s" for a kept tie start, "t" for a tie stop, "st" for both, "-" for none.
std::string tieMarks(const std::vector<Atom>& atoms) {
    std::string marks;
    for (const Atom& atom : atoms) {
        if (!marks.empty()) marks += ' ';
        // Taken after the separator is added, so an unchanged size further down means that the
        // atom had neither mark.
        const std::size_t before = marks.size();
        if (atom.tieAuthoredStart) marks += 's';
        if (atom.tieAuthoredStop) marks += 't';
        if (marks.size() == before) marks += '-';
    }
    return marks;
}

// Lowering marks a start wherever a tie is written; resolveTies then keeps it or clears it and
// puts the stop on the partner. Hence "- -" means that the start was taken back, not that none was
// written.
TEST(MusicXMLAtomPassesTest, TiesStandOnlyAgainstTheNextTimedAtomOfTheSameVoiceAndPitches) {
    const NoteTraits tied{.tie = true};
    const NoteTraits tiedInVoice2{.voice = 2, .tie = true};
    const ScoreElement grace = ScoreElement::grace(Pitch::midi(60), false);
    // 0.001 beats is 0.48 of a 480th and rounds to zero, so this note has a pitch but no sounding
    // length. It must be skipped as a partner like a grace note.
    const ScoreElement instant = note(60, {.duration = NoteDuration::beats(0.001)});
    struct Case {
        const char* label;
        std::vector<ScoreElement> elements;
        std::string marks;
    };
    // Atoms without length are looked past, but a timed atom settles the matter: a rest, another
    // voice or other pitches clear the start. For chords neither order nor doubled pitches count,
    // so 60 64 64 67 matches 67 60 64, whereas a note never matches a chord of one. In the broken
    // chain the second note ends the first tie, but its own start falls against 62; the third note
    // then starts afresh, giving "s t s t".
    const Case cases[] = {
        {"equal pitches", {note(60, tied), note(60)}, "s t"},
        {"over a grace note and a pedal",
         {note(60, tied), grace, ScoreElement::pedal(PedalKind::start), note(60)},
         "s - - t"},
        {"over a note of no length", {note(60, tied), instant, note(60)}, "s - t"},
        {"a rest clears it", {note(60, tied), rest(), note(60)}, "- - -"},
        {"another voice clears it", {note(60, tied), note(60, {.voice = 2})}, "- -"},
        {"its own voice field counts", {ScoreElement::voice(2, {note(60, tied)}), note(60, {.voice = 2})}, "s t"},
        {"another pitch clears it", {note(60, tied), note(61)}, "- -"},
        {"a spelled pitch is not its MIDI number", {note(60, tied), note(Pitch::named(NoteName::cNatural, 4))}, "- -"},
        {"a note against a chord", {note(60, tied), chord({60})}, "- -"},
        {"a chord against a note", {chord({60}, tied), note(60)}, "- -"},
        {"chords by pitch set", {chord({60, 64, 64, 67}, tied), chord({67, 60, 64})}, "s t"},
        {"chords of other sets", {chord({60, 64}, tied), chord({60, 65})}, "- -"},
        {"a chain", {note(60, tied), note(60, tied), note(60, tied), note(60)}, "s st st t"},
        {"a chain broken in the middle", {note(60, tied), note(60, tied), note(62, tied), note(62)}, "s t s t"},
        {"nothing after it", {note(60, tied), grace}, "- -"},
        {"a zero-length start waits for the next timed atom",
         {note(60, {.duration = NoteDuration::beats(0.001), .tie = true}), grace, note(60)},
         "s - t"},
        {"voice 2 throughout", {note(60, tiedInVoice2), note(60, {.voice = 2})}, "s t"},
    };
    for (const Case& c : cases) {
        // resolveTies works in place on the flat list, so voices and tuplets have already been
        // resolved to atom fields by the time it runs.
        std::vector<Atom> atoms = lowered(c.elements);
        resolveTies(atoms);
        EXPECT_EQ(tieMarks(atoms), c.marks) << c.label;
    }
}

TEST(MusicXMLAtomPassesTest, BarLengthsFollowThePickupAndTheSegmentInForce) {
    // The segments start at bars 1, 3 and 5, with a pickup of half a beat. Lengths are in quarter
    // notes: 3/8 is 3 × 4/8 = 3/2, and 5/4 is 5.
    const MeterMap map({MeterMap::Segment(1, TimeSignature::fourFour()), MeterMap::Segment(3, TimeSignature(3, 8)),
                        MeterMap::Segment(5, TimeSignature(5, 4))},
                       Fraction(1, 2));
    // Bar 0 is the pickup, whose length comes from the anacrusis and not from the metre of bar 1.
    EXPECT_EQ(musicXMLMeasureLength(0, map), Fraction(1, 2));
    EXPECT_EQ(musicXMLMeasureLength(1, map), Fraction(4));
    EXPECT_EQ(musicXMLMeasureLength(2, map), Fraction(4));
    EXPECT_EQ(musicXMLMeasureLength(3, map), Fraction(3, 2));
    EXPECT_EQ(musicXMLMeasureLength(4, map), Fraction(3, 2));
    EXPECT_EQ(musicXMLMeasureLength(5, map), Fraction(5));
    // The last segment has no end, so it holds for any bar after its start.
    EXPECT_EQ(musicXMLMeasureLength(500, map), Fraction(5));
    const MeterMap noPickup(TimeSignature::threeFour());
    // Without a pickup bar 0 has length zero, not that of a full bar.
    EXPECT_EQ(musicXMLMeasureLength(0, noPickup), Fraction(0));
    EXPECT_EQ(musicXMLMeasureLength(1, noPickup), Fraction(3));
}

/// "b", "c", "e" for begin, continue and end, "-" for none.
std::string beamMarks(const std::vector<Atom>& atoms) {
    std::string marks;
    for (const Atom& atom : atoms) {
        if (!marks.empty()) marks += ' ';
        // The enum value is used as an index, so BeamKind has to keep the order none, begin,
        // continue, end for the letters to be right.
        marks += "-bce"[static_cast<int>(atom.beam)];
    }
    return marks;
}

// A run goes on while neighbouring beamable notes have the same beat index within their bar,
// counted in quarter notes whatever the metre. A run of one note gets no beam.
TEST(MusicXMLAtomPassesTest, BeamsJoinRunsWithinAQuarterNoteBeat) {
    const NoteTraits e{.duration = NoteDuration::eighth};
    const NoteTraits s{.duration = NoteDuration::sixteenth};
    const NoteTraits q{};
    const auto eighths = [&](int count) {
        std::vector<ScoreElement> notes;
        for (int i = 0; i < count; ++i) notes.push_back(note(60 + i, e));
        return notes;
    };
    const MeterMap fourFour(TimeSignature::fourFour());
    const MeterMap threeFour(TimeSignature::threeFour());
    const MeterMap sixEight(TimeSignature::sixEight());
    // A bar of one quarter note, so its beat index is always 0.
    const MeterMap twoEight(TimeSignature(2, 8));
    const MeterMap eighthPickup(TimeSignature::fourFour(), Fraction(1, 2));
    // 4/4 for the first bar only, then 3/8, whose bars are one and a half quarter notes long.
    const MeterMap changing(
        {MeterMap::Segment(1, TimeSignature::fourFour()), MeterMap::Segment(2, TimeSignature(3, 8))});
    struct Case {
        const char* label;
        // A reference, so the maps above must be declared before the table and outlive it.
        const MeterMap& map;
        std::vector<ScoreElement> elements;
        std::string marks;
    };
    // With the pickup, the eighth in bar 0 and the first two in bar 1 share index 0 and make "b c
    // e", leaving the fourth alone. In the barline case the half and the quarter reach beat 3 and
    // three sixteenths reach 3 3/4; the eighth would end at 4 1/4, so it has no beam and cuts the
    // run in two. The triplet eighths start at 0, 1/3 and 2/3 and so share a beat. Triplet
    // quarters sound for 2/3 each, but the written type decides and they stay unbeamed.
    const Case cases[] = {
        {"eighths in 4/4 pair by beat", fourFour, eighths(4), "b e b e"},
        {"sixteenths in one beat", fourFour, {note(60, s), note(62, s), note(64, s), note(65, s)}, "b c c e"},
        {"6/8 beams by quarter notes, not in threes", sixEight, eighths(6), "b e b e b e"},
        {"3/4", threeFour, eighths(6), "b e b e b e"},
        {"2/8: the beat index repeats over every barline", twoEight, eighths(4), "b c c e"},
        {"a dotted eighth and a sixteenth", fourFour, {note(60, {.duration = frac(3, 4)}), note(62, s)}, "b e"},
        {"in 2/8 a quarter breaks what would run on",
         twoEight,
         {note(60, e), note(62, e), note(64, q), note(65, e), note(67, e)},
         "b e - b e"},
        {"a rest breaks the run",
         fourFour,
         {note(60, s), rest(NoteDuration::sixteenth), note(62, s), note(64, s)},
         "- - b e"},
        {"a grace note breaks the run",
         fourFour,
         {note(60, s), note(62, s), ScoreElement::grace(Pitch::midi(60), false), note(64, s), note(65, s)},
         "b e - b e"},
        {"a note of no length is passed over and breaks the run",
         fourFour,
         {note(60, s), note(62, {.duration = NoteDuration::beats(0.001)}), note(64, s), note(65, s)},
         "- - b e"},
        {"a hidden beam",
         fourFour,
         {note(60, s), ScoreElement::displayed({.hideBeam = true}, note(62, s)), note(64, s), note(65, s)},
         "- - b e"},
        {"a note crossing the barline is not beamable",
         fourFour,
         {note(60, {.duration = NoteDuration::half}), note(62, q), note(64, s), note(65, s), note(67, s), note(69, e),
          note(71, s), note(72, s)},
         "- - b c e - b e"},
        {"the pickup eighth joins bar 1's first beat", eighthPickup, eighths(4), "b c e -"},
        {"a triplet of eighths in one beat",
         fourFour,
         {tuplet(3, 2, NoteDuration::eighth, eighths(3)), note(60, e), note(60, e)},
         "b c e b e"},
        {"beats and fractions beam alike",
         fourFour,
         {note(60, {.duration = NoteDuration::beats(0.5)}), note(62, e),
          note(64, {.duration = NoteDuration::beats(0.5)}), note(65, e)},
         "b e b e"},
        {"across a change of metre", changing,
         [&] {
             // The whole note fills the 4/4 bar, so the eighths begin with the first 3/8 bar.
             // There the indexes run 0 0 1, 0 0 1: each third eighth is alone in its beat.
             std::vector<ScoreElement> notes{note(60, {.duration = NoteDuration::whole})};
             for (ScoreElement& eighth : eighths(6)) notes.push_back(eighth);
             return notes;
         }(),
         "- b e - b e -"},
        {"chords beam like notes", fourFour, {chord({60, 64}, e), chord({62, 65}, e)}, "b e"},
        {"a quarter note's type is never beamed",
         fourFour,
         {tuplet(3, 2, std::nullopt, {note(60, q), note(62, q), note(64, q)})},
         "- - -"},
    };
    for (const Case& c : cases) {
        std::vector<Atom> atoms = lowered(c.elements);
        // The map is needed to place each atom in its bar: the same four eighths give "b e b e" in
        // 4/4 and "b c c e" in 2/8.
        assignBeams(atoms, c.map);
        EXPECT_EQ(beamMarks(atoms), c.marks) << c.label;
    }

    // Both passes must accept an empty list and leave it empty.
    std::vector<Atom> none;
    assignBeams(none, fourFour);
    resolveTies(none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace fuzzmoor::test::mxl

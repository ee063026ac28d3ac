// The export's lowering: every element kind into atoms, voices and staves
// inherited and overridden, tuplet ratios and brackets, exact written
// durations, display and marks.
#include "BrellinSynth/MusicXML/MusicXMLAtom.h"
#include "BrellinSynth/Score/Model/ScorePart.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "tests/BrellinSynth/MusicXML/MusicXMLAtomTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fuzzmoor::test::mxl {
namespace {

// Seven elements of different kinds go in side by side, without any container, so that the values
// seen below come from the element itself or are the defaults.
TEST(MusicXMLAtomTest, LowersEachKindWithItsCreationValues) {
    const std::vector<Atom> atoms = lowered({
        note(60, {.duration = frac(3, 2), .tie = true, .articulation = Articulation::accent, .dynamic = Dynamic::f}),
        rest(frac(1, 2)),
        chord({64, 60}, {.duration = NoteDuration::half, .articulation = Articulation::legato, .dynamic = Dynamic::p}),
        ScoreElement::grace(Pitch::midi(62), true),
        ScoreElement::clefChange(Clef::bass),
        ScoreElement::pedal(PedalKind::stop),
        ScoreElement::fillMeasure(),
    });
    ASSERT_EQ(atoms.size(), 6u);  // the fill leaves no trace

    EXPECT_EQ(atoms[0].kind, AtomKind(NoteAtom{Pitch::midi(60)}));
    // The raw duration keeps the value as written, while the sounding one is the exact fraction
    // used for placing the atom in time.
    EXPECT_EQ(atoms[0].rawDuration, frac(3, 2));
    EXPECT_EQ(atoms[0].soundingDuration, Fraction(3, 2));
    EXPECT_EQ(atoms[0].dynamic, Dynamic::f);
    EXPECT_EQ(atoms[0].articulation, Articulation::accent);
    // Lowering just records the tie as written. The next atom is a rest, so resolveTies would
    // clear this start, but it is not run here.
    EXPECT_TRUE(atoms[0].tieAuthoredStart);

    EXPECT_EQ(atoms[1].kind, AtomKind(RestAtom{}));
    EXPECT_EQ(atoms[1].soundingDuration, Fraction(1, 2));
    // A rest has no dynamic to give, so it takes the default mf.
    EXPECT_EQ(atoms[1].dynamic, Dynamic::mf);

    // The pitches stay in the order written, 64 before 60; lowering does not sort them.
    EXPECT_EQ(atoms[2].kind, AtomKind(ChordAtom{{Pitch::midi(64), Pitch::midi(60)}}));
    EXPECT_NE(atoms[2].kind, AtomKind(ChordAtom{{Pitch::midi(60), Pitch::midi(64)}}));  // element by element
    EXPECT_EQ(atoms[2].articulation, Articulation::legato);
    EXPECT_EQ(atoms[2].dynamic, Dynamic::p);

    EXPECT_EQ(atoms[3].kind, AtomKind(GraceAtom{Pitch::midi(62), true}));
    EXPECT_NE(atoms[3].kind, AtomKind(GraceAtom{Pitch::midi(62), false}));
    EXPECT_EQ(atoms[4].kind, AtomKind(ClefChangeAtom{Clef::bass}));
    EXPECT_EQ(atoms[5].kind, AtomKind(PedalAtom{PedalKind::stop}));
    // The grace note, the clef change and the pedal take no time and carry neutral values. A pass
    // can tell them from timed atoms by the zero length.
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_EQ(atoms[i].rawDuration, NoteDuration::zero) << i;
        EXPECT_EQ(atoms[i].soundingDuration, Fraction::zero) << i;
        EXPECT_EQ(atoms[i].dynamic, Dynamic::mf) << i;
        EXPECT_EQ(atoms[i].articulation, Articulation::normal) << i;
    }
    // Nothing here stands in a tuplet, a display or a mark, and no pass has run, so these fields
    // must hold their defaults. Beams and tie stops in particular are set later, by assignBeams
    // and resolveTies.
    for (const Atom& atom : atoms) {
        EXPECT_EQ(atom.voiceMusicXML, 1);
        EXPECT_EQ(atom.staff, 1);
        EXPECT_FALSE(atom.tupletRatio);
        EXPECT_TRUE(atom.tupletBrackets.empty());
        EXPECT_EQ(atom.beam, BeamKind::none);
        EXPECT_FALSE(atom.tieAuthoredStop);
        EXPECT_FALSE(atom.isTiedContinuation);
        EXPECT_EQ(atom.slur, SlurAnnotation{});
        EXPECT_EQ(atom.wedge, WedgeAnnotation{});
        EXPECT_EQ(atom.glissando, GlissandoAnnotation{});
        EXPECT_EQ(atom.display, NoteDisplay{});
        EXPECT_TRUE(atom.marks.empty());
        EXPECT_TRUE(atom.dynamicCurve.empty());
    }
}

// Voice and staff are passed down through the nesting and end with their container: the note after
// the first staff is back at voice 1 and staff 1.
TEST(MusicXMLAtomTest, VoicesAndStavesAreInheritedAndANotesOwnVoiceWins) {
    StaffClefs clefs;
    const std::vector<Atom> atoms = lowered(
        {
            ScoreElement::staff(2, Clef::treble8vb,
                                {ScoreElement::voice(
                                    3, {note(60), note(62, {.voice = 5}), rest(),
                                        ScoreElement::grace(Pitch::midi(64), false), chord({60, 67}, {.voice = -2})})}),
            note(65),
            ScoreElement::staff(2, Clef::bass, {ScoreElement::pedal(PedalKind::start)}),
            ScoreElement::staff(4, std::nullopt, {rest()}),
        },
        &clefs);
    struct Expected {
        std::int64_t voice;
        std::int64_t staff;
    };
    // One pair for each atom, in order. Inside voice 3 the first note, the rest and the grace note
    // inherit 3, while the note with voice 5 and the chord with voice -2 keep their own; a
    // negative number is passed on unchanged. The pedal and the last rest stand in a staff without
    // a voice and so have voice 1.
    const Expected expected[] = {{3, 2}, {5, 2}, {3, 2}, {3, 2}, {-2, 2}, {1, 1}, {1, 2}, {1, 4}};
    // The loop runs over the atoms and indexes the expected values, so the counts must agree
    // first.
    ASSERT_EQ(atoms.size(), std::size(expected));
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        EXPECT_EQ(atoms[i].voiceMusicXML, expected[i].voice) << i;
        EXPECT_EQ(atoms[i].staff, expected[i].staff) << i;
    }
    // A later clef for the same staff replaces the earlier; a staff without one adds none.
    EXPECT_EQ(clefs, (StaffClefs{{2, Clef::bass}}));
}

TEST(MusicXMLAtomTest, TupletsCarryTheirRatioProductAndBracketsInNestingOrder) {
    const NoteTraits eighth{.duration = NoteDuration::eighth};
    // Atoms 0 to 2 are the inner triplet, 3 and 4 the rest of the outer one, 5 the lone note of
    // the 5:4 tuplet, and 6 to 10 the last triplet, with a grace note first and a clef change
    // last.
    const std::vector<Atom> atoms = lowered({
        tuplet(3, 2, NoteDuration::eighth,
               {tuplet(3, 2, NoteDuration::sixteenth, {note(60, eighth), note(62, eighth), note(64, eighth)}),
                note(65, eighth), rest(NoteDuration::eighth)}),
        tuplet(5, 4, std::nullopt, {note(67, eighth)}),
        tuplet(3, 2, std::nullopt,
               {ScoreElement::grace(Pitch::midi(60), false), note(60, eighth), ScoreElement::pedal(PedalKind::start),
                note(62, eighth), ScoreElement::clefChange(Clef::alto)}),
    });
    ASSERT_EQ(atoms.size(), 11u);

    // The ratios multiply, 3/2 × 3/2 = 9/4, and are not reduced or merged with the brackets, which
    // keep each tuplet's own 3:2. The note type is that of the innermost tuplet.
    const TupletRatio inner{9, 4, NoteDuration::sixteenth};
    const TupletRatio outer{3, 2, NoteDuration::eighth};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(atoms[i].tupletRatio, inner) << i;
        EXPECT_EQ(atoms[i].soundingDuration, Fraction(2, 9)) << i;  // 1/2 × 2/3 × 2/3
    }
    EXPECT_EQ(atoms[3].tupletRatio, outer);
    EXPECT_EQ(atoms[4].tupletRatio, outer);  // rests carry it too
    // Directly in the outer triplet just one factor applies: 1/2 × 2/3 = 1/3.
    EXPECT_EQ(atoms[4].soundingDuration, Fraction(1, 3));

    using Brackets = std::vector<TupletBracket>;
    // The atom that opens both tuplets lists the outer start first; the inner
    // stop closes on its last note; the outer stop on the rest.
    EXPECT_EQ(atoms[0].tupletBrackets, (Brackets{{1, true, false, 3, 2}, {2, true, false, 3, 2}}));
    // An atom in the middle of both tuplets opens and closes nothing.
    EXPECT_EQ(atoms[1].tupletBrackets, Brackets{});
    // Only level 2 closes here, as the outer tuplet goes on for two more atoms.
    EXPECT_EQ(atoms[2].tupletBrackets, (Brackets{{2, false, true, 3, 2}}));
    EXPECT_EQ(atoms[4].tupletBrackets, (Brackets{{1, false, true, 3, 2}}));

    // A tuplet of one atom: one bracket that starts and stops.
    EXPECT_EQ(atoms[5].tupletBrackets, (Brackets{{1, true, true, 5, 4}}));
    // The tuplet gives no note type, and the ratio leaves it empty instead of deriving one from
    // the eighth inside.
    EXPECT_EQ(atoms[5].tupletRatio, (TupletRatio{5, 4, std::nullopt}));

    // Grace notes, pedals and clef changes in a tuplet have no ratio, yet
    // take the brackets when they stand first or last.
    EXPECT_FALSE(atoms[6].tupletRatio);
    EXPECT_EQ(atoms[6].tupletBrackets, (Brackets{{1, true, false, 3, 2}}));
    EXPECT_FALSE(atoms[8].tupletRatio);
    EXPECT_FALSE(atoms[10].tupletRatio);
    EXPECT_EQ(atoms[10].tupletBrackets, (Brackets{{1, false, true, 3, 2}}));
    // The ratio is on the first real note although the opening bracket went to the grace note
    // before it.
    EXPECT_EQ(atoms[7].tupletRatio, (TupletRatio{3, 2, std::nullopt}));
}

// EXPECT_DEATH runs its statement in a child process and matches the message on stderr. The first
// case fails on the actual count and the second on the normal count. Building and lowering are
// both inside the statement, so the test does not say which of the two stops.
TEST(MusicXMLAtomTest, ATupletWithoutTwoActualAndOneNormalNoteStopsTheProgram) {
    EXPECT_DEATH(lowered({tuplet(1, 1, std::nullopt, {note(60)})}), "a tuplet needs at least 2 actual and 1 normal");
    EXPECT_DEATH(lowered({tuplet(3, 0, std::nullopt, {note(60)})}), "a tuplet needs at least 2 actual and 1 normal");
}

TEST(MusicXMLAtomTest, BeatsAreTakenOnTheWrittenGridAndUnwritableOnesBecomeNothing) {
    struct Case {
        NoteDuration duration;
        Fraction sounding;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A duration in beats is rounded to a grid of 480 steps to the beat: a third is 160/480 = 1/3,
    // and 1/960 is half a step, which goes up to 1/480. A negative length keeps its sign. NaN,
    // infinity and 1e300 have no usable step and become 0. Exact fractions do not pass through the
    // grid, so 1/1000 survives where 0.001 beats would be lost.
    const Case cases[] = {
        {NoteDuration::beats(0.5), Fraction(1, 2)},
        {NoteDuration::beats(1.0 / 3.0), Fraction(1, 3)},
        {NoteDuration::beats(0.0010), Fraction(0)},            // 0.48 of 480 rounds to 0
        {NoteDuration::beats(1.0 / 960.0), Fraction(1, 480)},  // a half rounds away from zero
        {NoteDuration::beats(-0.25), Fraction(-1, 4)},
        {NoteDuration::beats(nan), Fraction(0)},
        {NoteDuration::beats(std::numeric_limits<double>::infinity()), Fraction(0)},
        {NoteDuration::beats(1e300), Fraction(0)},
        {frac(1, 1000), Fraction(1, 1000)},  // an exact fraction stays as it is
    };
    for (const Case& c : cases) {
        // The same duration goes through a note and a rest, since both must round alike.
        const std::vector<Atom> atoms = lowered({note(60, {.duration = c.duration}), rest(c.duration)});
        EXPECT_EQ(atoms[0].soundingDuration, c.sounding) << c.duration;
        EXPECT_EQ(atoms[1].soundingDuration, c.sounding) << c.duration;
        // The raw duration keeps the value given even where the sounding one became 0.
        EXPECT_EQ(atoms[0].rawDuration.description(), c.duration.description());  // NaN equals nothing
    }
    // In a tuplet the exact length is scaled.
    const std::vector<Atom> scaled =
        lowered({tuplet(3, 2, std::nullopt, {note(60, {.duration = NoteDuration::beats(0.5)})})});
    // Rounding comes to 1/2, and the tuplet makes it 1/2 × 2/3 = 1/3.
    EXPECT_EQ(scaled[0].soundingDuration, Fraction(1, 3));
}

// The two wrappers nest differently: an outer display replaces an inner one, whereas marks from
// both levels add up. Each is applied through a voice element, so they have to reach the atoms
// inside a container.
TEST(MusicXMLAtomTest, DisplayAndMarksGoOnEveryAtomButRests) {
    const NoteDisplay cue{.size = NoteSize::cue};
    const NoteDisplay hiddenStem{.hideStem = true};
    const std::vector<Atom> atoms = lowered({
        ScoreElement::displayed(
            hiddenStem, ScoreElement::displayed(cue, ScoreElement::voice(1, {note(60), rest(), chord({60, 64})}))),
        ScoreElement::marked(
            {NotationMark::accent},
            ScoreElement::marked(
                {NotationMark::upBow, NotationMark::staccato},
                ScoreElement::voice(1, {note(62), rest(), ScoreElement::grace(Pitch::midi(60), false)}))),
    });
    ASSERT_EQ(atoms.size(), 6u);
    // The whole display is compared, so this also shows that the cue size of the inner one is not
    // merged in.
    EXPECT_EQ(atoms[0].display, hiddenStem);  // the outermost display stays
    // A rest between two affected atoms keeps the default display; further down a rest likewise
    // gets no marks.
    EXPECT_EQ(atoms[1].display, NoteDisplay{});
    EXPECT_EQ(atoms[2].display, hiddenStem);
    const std::vector<NotationMark> marks{NotationMark::upBow, NotationMark::staccato, NotationMark::accent};
    EXPECT_EQ(atoms[3].marks, marks);  // inner marks first
    EXPECT_TRUE(atoms[4].marks.empty());
    EXPECT_EQ(atoms[5].marks, marks);
}

TEST(MusicXMLAtomTest, PreparesWholePartsOrVoiceByVoice) {
    const MeterMap fourFour(TimeSignature::fourFour());
    // Wraps a list in a part with nothing but a name, as prepareAtoms takes a whole part.
    const auto part = [](std::vector<ScoreElement> elements) {
        return ScorePart(ScorePartParameters{.name = "Part", .elements = std::move(elements)});
    };

    // A part without elements gives no voices at all, not one empty voice.
    const PreparedAtoms empty = prepareAtoms(part({}), fourFour);
    EXPECT_TRUE(empty.voices.empty());
    EXPECT_TRUE(empty.staffClefs.empty());

    // One voice: the whole list, beamed and slurred as one.
    const NoteTraits legatoEighth{.duration = NoteDuration::eighth, .articulation = Articulation::legato};
    // Two legato eighths fill one beat, so the beam and the slur both begin on the first note and
    // end on the second.
    const PreparedAtoms single = prepareAtoms(part({note(60, legatoEighth), note(62, legatoEighth)}), fourFour);
    ASSERT_EQ(single.voices.size(), 1u);
    EXPECT_EQ(single.voices[0].voice, 1);
    EXPECT_EQ(single.voices[0].atoms[0].beam, BeamKind::begin);
    EXPECT_TRUE(single.voices[0].atoms[0].slur.emitStart);
    EXPECT_TRUE(single.voices[0].atoms[1].slur.emitStop);

    // Two voices: ties resolve on the whole list first (a tie into another
    // voice falls), then each voice beams from the start of the part.
    const NoteTraits tiedEighth{.duration = NoteDuration::eighth, .tie = true};
    // Voice 2 comes first in the list and gives its number through a voice element, while the last
    // note names voice 1 in its own field as well. Its partner is in voice 1 by the element around
    // it, and the two must still count as one voice for the tie.
    const PreparedAtoms twoVoices = prepareAtoms(
        part(
            {ScoreElement::staff(
                 2, Clef::bass,
                 {ScoreElement::voice(2, {note(48, tiedEighth), note(50, {.duration = NoteDuration::eighth})})}),
             ScoreElement::voice(1, {note(60, tiedEighth), note(60, {.duration = NoteDuration::eighth, .voice = 1})})}),
        fourFour);
    ASSERT_EQ(twoVoices.voices.size(), 2u);
    EXPECT_EQ(twoVoices.staffClefs, (StaffClefs{{2, Clef::bass}}));
    // The voices come back in order of their numbers, not in the order of the list, where voice 2
    // stands first.
    const VoiceAtoms& first = twoVoices.voices[0];
    const VoiceAtoms& second = twoVoices.voices[1];
    EXPECT_EQ(first.voice, 1);
    EXPECT_EQ(second.voice, 2);
    // The lines below index two atoms in each voice, so the counts are asserted beforehand.
    ASSERT_EQ(first.atoms.size(), 2u);
    ASSERT_EQ(second.atoms.size(), 2u);
    EXPECT_TRUE(first.atoms[0].tieAuthoredStart);
    EXPECT_TRUE(first.atoms[1].tieAuthoredStop);
    EXPECT_FALSE(second.atoms[0].tieAuthoredStart);  // its partner is another pitch
    // Each voice holds two eighths within its first beat, which makes one beam of two in each.
    for (const VoiceAtoms* voice : {&first, &second}) {
        EXPECT_EQ(voice->atoms[0].beam, BeamKind::begin);
        EXPECT_EQ(voice->atoms[1].beam, BeamKind::end);
    }
}

}  // namespace
}  // namespace fuzzmoor::test::mxl

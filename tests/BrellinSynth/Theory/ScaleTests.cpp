// Scales: the presets' spellings on every major-key tonic, construction
// errors, degrees by signed index and by note name, and the interval between
// two spelled pitches.
#include "BrellinSynth/Theory/Scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using N = NoteName;
using Q = IntervalQuality;

std::string spelled(const std::vector<NoteName>& names) {
    std::string out;
    // The separator goes before each name but the first, so there is no trailing blank to upset
    // the comparisons, and an empty list gives an empty string.
    for (const NoteName& name : names) out += (out.empty() ? "" : " ") + name.displayName();
    return out;
}

/// The scale's spelling, or the name of what it threw.
template <class Work>
std::string attempt(Work&& work) {
    // Success and failure share one string type, which lets a table mix spellings with error
    // names. Both building the scale and reading its degrees happen inside the try.
    try {
        return spelled(work().degrees());
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(ScaleTest, ThePresetsOnCSpellTheirTable) {
    // The order matters: entry k is compared with entry k of allPresets, so a new preset needs its
    // line at the same position.
    const std::pair<ScalePreset, std::string> table[] = {
        {ScalePreset::major, "C D E F G A B"},
        {ScalePreset::ionian, "C D E F G A B"},
        {ScalePreset::dorian, "C D E♭ F G A B♭"},
        {ScalePreset::phrygian, "C D♭ E♭ F G A♭ B♭"},
        {ScalePreset::lydian, "C D E F♯ G A B"},
        {ScalePreset::mixolydian, "C D E F G A B♭"},
        {ScalePreset::aeolian, "C D E♭ F G A♭ B♭"},
        {ScalePreset::locrian, "C D♭ E♭ F G♭ A♭ B♭"},
        {ScalePreset::harmonicMinor, "C D E♭ F G A♭ B"},
        {ScalePreset::melodicMinor, "C D E♭ F G A B"},
        {ScalePreset::wholeTone, "C D E F♯ G♯ A♯"},
        {ScalePreset::chromatic, "C C♯ D D♯ E F F♯ G G♯ A A♯ B"},
        {ScalePreset::halfWholeDiminished, "C D♭ E♭ E F♯ G A B♭"},
        {ScalePreset::wholeHalfDiminished, "C D E♭ F G♭ A♭ A B"},
        {ScalePreset::augmented, "C E♭ E G A♭ B"},
        {ScalePreset::majorPentatonic, "C D E G A"},
        {ScalePreset::minorPentatonic, "C E♭ F G B♭"},
        {ScalePreset::blues, "C E♭ F G♭ G B♭"},
    };
    // This has to stop the test on a mismatch, because the loop indexes allPresets by the table's
    // length and could read past its end.
    ASSERT_EQ(std::size(table), Scale::allPresets().size());
    for (std::size_t k = 0; k < std::size(table); ++k) {
        const auto& [preset, degrees] = table[k];
        SCOPED_TRACE(Scale::presetName(preset));
        EXPECT_EQ(preset, Scale::allPresets()[k]);
        EXPECT_EQ(spelled(Scale::preset(preset, N::cNatural).degrees()), degrees);
    }
    EXPECT_EQ(Scale::major(N::gNatural), Scale::preset(ScalePreset::major, N::gNatural));
    EXPECT_EQ(spelled(Scale::major(N::gNatural).degrees()), "G A B C D E F♯");
    // The seventh degree is E sharp and not F, since a seven-note major scale uses each letter
    // once.
    EXPECT_EQ(spelled(Scale::major(N::fSharp).degrees()), "F♯ G♯ A♯ B C♯ D♯ E♯");
    // B locrian has the notes of C major, so it comes out without accidentals although its preset
    // on C needs five flats.
    EXPECT_EQ(spelled(Scale::locrian(N::bNatural).degrees()), "B C D E F G A");
}

// On each of the fifteen major-key tonics every preset either sounds its
// semitones with its letters stepping by the intervals' numbers, or refuses
// exactly when a degree would need a triple accidental. (On these tonics
// none does: the double accidentals of the flattest and sharpest keys are
// as far as the presets reach.)
TEST(ScaleTest, EveryPresetOnEveryMajorKeyTonicSpellsOrRefusesATripleAccidental) {
    const NoteName tonics[] = {N::cNatural, N::gNatural, N::dNatural, N::aNatural, N::eNatural,
                               N::bNatural, N::fSharp,   N::cSharp,   N::fNatural, N::bFlat,
                               N::eFlat,    N::aFlat,    N::dFlat,    N::gFlat,    N::cFlat};
    for (const ScalePreset preset : Scale::allPresets()) {
        for (const NoteName tonic : tonics) {
            SCOPED_TRACE(std::string(Scale::presetName(preset)) + " on " + tonic.displayName());
            const std::span<const Interval> intervals = Scale::presetIntervals(preset);
            bool needsTriple = false;
            for (const Interval& interval : intervals) {
                // The test works out the spelling by its own arithmetic. For the major seventh on
                // F sharp, six letters up from F is E, the target is (6 + 11) mod 12 = 5, and E is
                // 4, so the alteration is +1: E sharp.
                const int letter = (static_cast<int>(tonic.letter.value()) + static_cast<int>(interval.diatonicSteps())) % 7;
                const int target = static_cast<int>(floorModulo(tonic.roundedSemitones() + interval.semitones(), 12));
                // Adding 6 before the modulo and taking it off afterwards folds the difference
                // into -6 to 5, the short way round the octave. A target of 11 on the letter C
                // gives 17 mod 12 = 5, less 6 = -1, a flat, instead of eleven sharps.
                const int alteration =
                    static_cast<int>(floorModulo(target - Letter::allCases()[letter].semitones() + 6, 12)) - 6;
                needsTriple = needsTriple || alteration < -2 || alteration > 2;
            }
            // Both outcomes are checked against needsTriple, so a scale built with a wrong
            // spelling and a needless refusal each fail.
            try {
                const Scale scale = Scale::preset(preset, tonic);
                EXPECT_FALSE(needsTriple);
                // The loop reads a degree for each interval, so unequal lengths must end the test
                // first.
                ASSERT_EQ(scale.degrees().size(), intervals.size());
                for (std::size_t k = 0; k < intervals.size(); ++k) {
                    const NoteName degree = scale.degrees()[k];
                    // The differences are compared modulo 12 because note names have no octave and
                    // a degree's number may lie below the tonic's.
                    EXPECT_EQ(floorModulo(degree.roundedSemitones() - tonic.roundedSemitones(), 12),
                              floorModulo(intervals[k].semitones(), 12));
                    // Sound alone would accept F for E sharp; the letter has to advance by the
                    // interval's number less one.
                    EXPECT_EQ(static_cast<int>(degree.letter.value()),
                              (static_cast<int>(tonic.letter.value()) + intervals[k].diatonicSteps()) % 7);
                }
            } catch (const IntervalError& error) {
                EXPECT_EQ(error.kind(), IntervalError::Kind::unrepresentableSpelling);
                EXPECT_TRUE(needsTriple);
            }
        }
    }
}

TEST(ScaleTest, ConstructionRefusesWhatNoScaleIs) {
    struct Case {
        const char* name;
        std::string outcome;
        std::string expected;
    };
    // Chromatic on B sharp fails at its augmented second, 3 semitones up: the letter C would need
    // three sharps. On C the same step is simply D sharp. Each attempt runs as the array is built,
    // and a successful one gives a spelling instead of an error name.
    const Case cases[] = {
        {"chromatic on B sharp", attempt([] { return Scale::chromatic(N::bSharp); }), "unrepresentableSpelling"},
        {"a quarter-tone tonic", attempt([] { return Scale::chromatic(N::cQuarterSharp); }), "quarterToneUnsupported"},
        {"no intervals", attempt([] { return Scale::fromIntervals(N::cNatural, {}); }), "emptyDegrees"},
        {"no degrees", attempt([] { return Scale::fromDegrees(N::cNatural, {}); }), "emptyDegrees"},
        {"no pitches", attempt([] { return Scale::fromPitches(N::cNatural, {}); }), "emptyDegrees"},
        {"degrees from another tonic",
         attempt([] { return Scale::fromDegrees(N::cNatural, {N::dNatural, N::eNatural, N::fNatural}); }),
         "tonicMismatch"},
        {"a MIDI pitch", attempt([] { return Scale::fromPitches(N::cNatural, {Pitch::midi(60)}); }), "nonNamedPitch"},
        {"pitches drop their octaves",
         attempt([] {
             return Scale::fromPitches(N::dNatural, {Pitch::named(N::dNatural, 2), Pitch::named(N::fSharp, 7)});
         }),
         "D F♯"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.outcome, c.expected) << c.name;
    // The table compares error names only; these two blocks check the values the errors carry.
    try {
        Scale::fromDegrees(N::cNatural, {N::dNatural});
        // Without this the test would pass silently when nothing is thrown.
        FAIL();
    } catch (const ScaleError& error) {
        // The error holds the tonic asked for first and then the degree found in its place.
        EXPECT_EQ(error, ScaleError::tonicMismatch(N::cNatural, N::dNatural));
    }
    try {
        // The first pitch is a valid tonic, so the error has to name the second pitch and not just
        // the head of the list.
        Scale::fromPitches(N::cNatural, {Pitch::named(N::cNatural, 4), Pitch::noPitch});
        FAIL();
    } catch (const ScaleError& error) {
        EXPECT_EQ(error, ScaleError::nonNamedPitch(Pitch::noPitch));
    }
}

TEST(ScaleTest, DegreesWrapForAnySignedIndex) {
    const Scale cMajor = Scale::major(N::cNatural);
    const Scale aMinor = Scale::aeolian(N::aNatural);
    struct Case {
        // A reference, so the scales above must outlive the table.
        const Scale& scale;
        std::int64_t degree;
        NoteName name;
        Pitch inOctave4;
    };
    // Index and octave come from a floored division by the degree count. -8 over 7 is -2 with
    // remainder 6: B, two octaves below octave 4. In A minor the octave starts at A4, so degree 2
    // is C5 and not C4, and -5 is the same C one octave lower.
    const Case cases[] = {
        {cMajor, 0, N::cNatural, Pitch::named(N::cNatural, 4)},
        {cMajor, 7, N::cNatural, Pitch::named(N::cNatural, 5)},
        {cMajor, 9, N::eNatural, Pitch::named(N::eNatural, 5)},
        {cMajor, -1, N::bNatural, Pitch::named(N::bNatural, 3)},
        {cMajor, -8, N::bNatural, Pitch::named(N::bNatural, 2)},
        {aMinor, 2, N::cNatural, Pitch::named(N::cNatural, 5)},
        {aMinor, -5, N::cNatural, Pitch::named(N::cNatural, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degree);
        EXPECT_EQ(c.scale.noteName(c.degree), c.name);
        EXPECT_EQ(c.scale.pitch(c.degree, 4), c.inOctave4);
    }
    EXPECT_EQ(cMajor.degreeCount(), 7);
}

TEST(ScaleTest, ANoteNamesDegreeFollowsTheFirstRuleThatApplies) {
    const Scale cMajor = Scale::major(N::cNatural);
    const Scale pentatonic = Scale::majorPentatonic(N::cNatural);
    // With only C and E, D is two semitones from both, which makes a tie that a fuller scale would
    // not give.
    const Scale thirds = Scale::fromDegrees(N::cNatural, {N::cNatural, N::eNatural});
    struct Case {
        const char* name;
        const Scale& scale;
        NoteName of;
        ScaleDegree expected;
        bool contained;
    };
    // The expected pairs are the degree's index and the alteration in semitones. B sharp could be
    // the seventh degree raised, {6, 1}, but it sounds like C and gives {0, 0}. A quarter sharp's
    // 0.5 rounds to 1. In the pentatonic scale F has no letter of its own; E is one semitone away
    // and G two, so it is {2, 1}.
    const Case cases[] = {
        {"an equal degree", cMajor, N::cNatural, {0, 0}, true},
        {"the same letter, sharpened", cMajor, N::fSharp, {3, 1}, false},
        {"the same letter, flattened", cMajor, N::dFlat, {1, -1}, false},
        {"an enharmonic match wins over the letter", cMajor, N::bSharp, {0, 0}, true},
        {"a quarter tone rounds its alteration", cMajor, N::cQuarterSharp, {0, 1}, false},
        {"the nearest pitch class", pentatonic, N::fNatural, {2, 1}, false},
        {"the earlier of two equally near", thirds, N::dNatural, {0, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scale.degree(c.of), c.expected);
        // Containment goes by sound: B sharp counts as part of C major, while a quarter tone does
        // not, even though its degree can be found.
        EXPECT_EQ(c.scale.containsPitchClass(c.of), c.contained);
    }
}

TEST(ScaleTest, TheIntervalBetweenTwoPitchesAndItsDirection) {
    using R = std::variant<std::pair<Interval, IntervalDirection>, std::string>;
    // Scale errors and interval errors both end as text here, so one table can hold results and
    // refusals of either kind.
    const auto between = [](Pitch a, Pitch b) -> R {
        try {
            return intervalBetween(a, b);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    };
    const auto named = [](NoteName name, std::int64_t octave) { return Pitch::named(name, octave); };
    constexpr auto up = IntervalDirection::up;
    constexpr auto down = IntervalDirection::down;
    struct Case {
        Pitch a, b;
        R expected;
    };
    // C sharp 4 and D flat 4 sound alike, so the direction comes from the letters: a diminished
    // second up, and down when swapped. Compound intervals are not reduced: E3 to G sharp 4 is
    // nine letters and 16 semitones, a major tenth.
    const Case cases[] = {
        {named(N::cNatural, 4), named(N::gNatural, 4), std::pair{Interval::perfectFifth, up}},
        {named(N::gNatural, 4), named(N::cNatural, 4), std::pair{Interval::perfectFifth, down}},
        {named(N::cNatural, 4), named(N::cNatural, 5), std::pair{Interval::perfectOctave, up}},
        {named(N::cSharp, 4), named(N::dFlat, 4), std::pair{Interval(2, Q::diminished(1)), up}},
        {named(N::dFlat, 4), named(N::cSharp, 4), std::pair{Interval(2, Q::diminished(1)), down}},
        {named(N::eNatural, 3), named(N::gSharp, 4), std::pair{Interval(10, Q::major), up}},
        {Pitch::midi(60), named(N::cNatural, 4), std::string("nonNamedPitch")},
        {named(N::cNatural, 4), named(N::cQuarterSharp, 4), std::string("quarterToneUnsupported")},
    };
    for (const Case& c : cases) EXPECT_EQ(between(c.a, c.b), c.expected);
    try {
        // Here the unnamed pitch is the second argument, where the table has it first; the error
        // must carry the frequency itself.
        intervalBetween(Pitch::named(N::cNatural, 4), Pitch::freq(440));
        FAIL();
    } catch (const ScaleError& error) {
        EXPECT_EQ(error, ScaleError::nonNamedPitch(Pitch::freq(440)));
    }
}

}  // namespace
}  // namespace fuzzmoor::test

// Pitch spelling: accidentals, letters and note names, pitches of all three
// kinds to MIDI values and frequencies (huge octaves included), keys and
// transpositions.
#include "BrellinSynth/Score/Values/Accidental.h"
#include "BrellinSynth/Score/Values/KeySignature.h"
#include "BrellinSynth/Score/Values/Letter.h"
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Values/Pitch.h"
#include "BrellinSynth/Score/Values/Transpose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Follows pitch spelling from its parts to its sound: accidentals and letters make note names, a
// name with an octave makes a pitch, and a pitch gives a MIDI value and a frequency where it has
// them. Quarter tones run through all of these, so values may end in a half and whole-number
// results are either absent or rounded. Literal tables cover the named constants and edge cases,
// and a sweep over names and octaves recomputes the values from their parts. Keys and
// transpositions are checked against their numbers at the end.
TEST(AccidentalTest, NineCasesRisingByHalfASemitone) {
    const auto all = Accidental::allCases();
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(all.front(), Accidental::doubleFlat);
    EXPECT_EQ(all[4], Accidental::natural);
    EXPECT_EQ(all.back(), Accidental::doubleSharp);
    EXPECT_EQ(all.front().semitones(), -2.0);
    // Halves are exact in binary floating point, so the steps can be compared with plain equality.
    // Eight of them lead from -2 to 2.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].semitones() - all[i - 1].semitones(), 0.5) << i;

    struct Case {
        Accidental accidental;
        int cents;
        bool quarterTone;
        std::string_view glyph;
    };
    // The glyphs are UTF-8 bytes. The literals are split before the "d" because it is a hex digit,
    // and the escape \xAD would otherwise take it in.
    const Case cases[] = {
        {Accidental::doubleFlat, -200, false, "\xF0\x9D\x84\xAB"},
        {Accidental::threeQuarterFlat, -150, true, "\xE2\x99\xAD" "d"},
        {Accidental::flat, -100, false, "\xE2\x99\xAD"},
        {Accidental::quarterFlat, -50, true, "\xE2\x99\xAD" "q"},
        {Accidental::natural, 0, false, ""},
        {Accidental::quarterSharp, 50, true, "\xE2\x99\xAF" "q"},
        {Accidental::sharp, 100, false, "\xE2\x99\xAF"},
        {Accidental::threeQuarterSharp, 150, true, "\xE2\x99\xAF" "d"},
        {Accidental::doubleSharp, 200, false, "\xF0\x9D\x84\xAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        EXPECT_EQ(c.accidental.cents(), c.cents);
        EXPECT_EQ(c.accidental.isQuarterTone(), c.quarterTone);
        EXPECT_EQ(c.accidental.glyph(), c.glyph);
        EXPECT_EQ(c.accidental.symbol(), c.glyph);
    }
    EXPECT_EQ(Accidental::centsPerSemitone, 100.0);
    // The double signs lie outside the basic plane: one character, four bytes.
    EXPECT_EQ(Accidental::doubleFlat.glyph().size(), 4u);
    EXPECT_EQ(Accidental::doubleSharp.glyph().size(), 4u);
}

TEST(NoteNameTest, SixtyThreeConstantsInLetterThenAccidentalOrder) {
    const auto names = NoteName::allCases();
    const auto letters = Letter::allCases();
    const auto accidentals = Accidental::allCases();
    // Nine accidentals follow one another under each letter, so the quotient by 9 picks the letter
    // and the remainder the accidental.
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].letter, letters[i / 9]) << i;
        EXPECT_EQ(names[i].accidental, accidentals[i % 9]) << i;
    }
    EXPECT_EQ(NoteName::fDoubleFlat, (NoteName{Letter::f, Accidental::doubleFlat}));
    EXPECT_EQ(NoteName::eThreeQuarterFlat, (NoteName{Letter::e, Accidental::threeQuarterFlat}));
    EXPECT_EQ(NoteName::cSharp, (NoteName{Letter::c, Accidental::sharp}));
    // Index 58 is 6 × 9 + 4: the seventh letter, B, and the fifth accidental, natural.
    EXPECT_EQ(NoteName::bNatural, names[58]);
    EXPECT_EQ(NoteName::bDoubleSharp, names.back());
    EXPECT_EQ(NoteName::cDoubleFlat, names.front());
}

TEST(NoteNameTest, OffsetsAndDisplayNames) {
    struct Case {
        NoteName name;
        double offset;
        std::optional<int> semitones;
        int rounded;
        std::string display;
    };
    const Case cases[] = {
        {NoteName::cSharp, 1.0, 1, 1, "C\xE2\x99\xAF"},
        {NoteName::cQuarterSharp, 0.5, std::nullopt, 1, "C\xE2\x99\xAF" "q"},
        {NoteName::cQuarterFlat, -0.5, std::nullopt, -1, "C\xE2\x99\xAD" "q"},
        {NoteName::cFlat, -1.0, -1, -1, "C\xE2\x99\xAD"},
        {NoteName::bSharp, 12.0, 12, 12, "B\xE2\x99\xAF"},
        {NoteName::bDoubleFlat, 9.0, 9, 9, "B\xF0\x9D\x84\xAB"},
        {NoteName::eNatural, 4.0, 4, 4, "E"},
        {NoteName::eThreeQuarterFlat, 2.5, std::nullopt, 3, "E\xE2\x99\xAD" "d"},
        {NoteName::gDoubleSharp, 9.0, 9, 9, "G\xF0\x9D\x84\xAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // Offsets count from the C of the written octave and are not wrapped: B sharp is 12 rather
        // than 0, and C flat is -1.
        EXPECT_EQ(c.name.semitoneOffset(), c.offset);
        // Present only for a whole number of semitones; a name on a quarter tone gives nothing
        // instead of a rounded value.
        EXPECT_EQ(c.name.semitones(), c.semitones);
        // Halves round away from zero: 0.5 gives 1, -0.5 gives -1, and 2.5 gives 3.
        EXPECT_EQ(c.name.roundedSemitones(), c.rounded);
        EXPECT_EQ(c.name.displayName(), c.display);
    }
}

TEST(PitchTest, SpelledPitchesBecomeMIDIValuesAndFrequencies) {
    const Pitch a4 = Pitch::named(NoteName::aNatural, 4);
    // Octave 4 starts at (4 + 1) × 12 = 60, and A lies 9 semitones above, which gives 69, the note
    // tuned to 440 Hz.
    EXPECT_EQ(a4.midiValue(), 69.0);
    EXPECT_EQ(a4.frequency(), 440.0);
    const Pitch cSharp = Pitch::named(NoteName::cSharp, 4), dFlat = Pitch::named(NoteName::dFlat, 4);
    // Pitches compare by spelling, so these two differ although both sound as MIDI note 61.
    EXPECT_NE(cSharp, dFlat);
    EXPECT_EQ(cSharp.midiNote(), 61);
    EXPECT_EQ(dFlat.midiNote(), 61);

    const Pitch quarterSharp = Pitch::named(NoteName::cQuarterSharp, 4);
    EXPECT_EQ(quarterSharp.midiValue(), 60.5);
    EXPECT_EQ(quarterSharp.midiNote(), 61);
    // The frequency comes from the unrounded 60.5, not from note 61.
    EXPECT_NEAR(*quarterSharp.frequency(), 269.2917795270241, 1e-9);
    // The whole value is rounded, 59.5 to 60. Adding the name's own rounded offset, -1, to 60
    // would give 59 instead.
    EXPECT_EQ(Pitch::named(NoteName::cQuarterFlat, 4).midiNote(), 60);

    struct Case {
        const char* name;
        Pitch pitch;
        std::optional<double> midiValue;
        std::optional<double> frequency;
    };
    // The MIDI range is judged on the final value, not on the octave: B sharp -2 is -12 + 12 = 0
    // and counts, while C flat -1 is 0 - 1 = -1 and has neither a value nor a frequency.
    const Case cases[] = {
        {"C-1", Pitch::named(NoteName::cNatural, -1), 0.0, 440.0 * std::exp2(-69.0 / 12.0)},
        {"B sharp -2", Pitch::named(NoteName::bSharp, -2), 0.0, 440.0 * std::exp2(-69.0 / 12.0)},
        {"C flat -1", Pitch::named(NoteName::cFlat, -1), std::nullopt, std::nullopt},
        {"E sharp 4", Pitch::named(NoteName::eSharp, 4), 65.0, 440.0 * std::exp2(-4.0 / 12.0)},
        {"midi 128", Pitch::midi(128), std::nullopt, std::nullopt},
        {"no pitch", Pitch::noPitch, std::nullopt, std::nullopt},
        {"midi 0", Pitch::midi(0), 0.0, 440.0 * std::exp2(-69.0 / 12.0)},
        {"440 Hz", Pitch::freq(440.0), 69.0, 440.0},
        // Below MIDI 0, but a frequency is its own frequency.
        {"8 Hz", Pitch::freq(8.0), std::nullopt, 8.0},
        {"20 kHz", Pitch::freq(20000.0), std::nullopt, 20000.0},
        {"0 Hz", Pitch::freq(0.0), std::nullopt, std::nullopt},
        {"NaN Hz", Pitch::freq(std::numeric_limits<double>::quiet_NaN()), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pitch.midiValue(), c.midiValue);
        // Stops the test when only one side has a frequency, so both may be read below.
        ASSERT_EQ(c.pitch.frequency().has_value(), c.frequency.has_value());
        if (c.frequency) {
            // The tolerance grows with the frequency, which keeps the same relative accuracy for 8
            // Hz and 20 kHz.
            EXPECT_NEAR(*c.pitch.frequency(), *c.frequency, 1e-12 * *c.frequency);
        }
    }
    EXPECT_TRUE(Pitch::noPitch.isNoPitch());
    // MIDI -1 is the one number that means no pitch. Both -2 and a C in octave -2, which works out
    // at -12, lie outside the range too, yet still count as pitches.
    EXPECT_TRUE(Pitch::midi(-1).isNoPitch());
    EXPECT_FALSE(Pitch::midi(-2).isNoPitch());
    EXPECT_FALSE(Pitch::named(NoteName::cNatural, -2).isNoPitch());
}

TEST(PitchTest, EveryNoteNameInEveryMIDIOctave) {
    for (const NoteName name : NoteName::allCases()) {
        for (std::int64_t octave = -1; octave <= 9; ++octave) {
            const Pitch pitch = Pitch::named(name, octave);
            SCOPED_TRACE(testing::Message() << name.displayName() << octave);
            // Worked out from the letter and the accidental separately, so the name's own offset
            // is not used to check itself.
            const double expected = double((octave + 1) * 12 + name.letter.semitones()) + name.accidental.semitones();
            // Both ends are included, and quarter tones are cut off exactly: G natural 9 is 127
            // and stays in, G quarter sharp 9 is 127.5 and falls out, as does C quarter flat -1 at
            // -0.5.
            const bool inRange = expected >= 0.0 && expected <= 127.0;
            ASSERT_EQ(pitch.midiValue().has_value(), inRange);
            ASSERT_EQ(pitch.frequency().has_value(), inRange);
            // Out of range there is no value to read, so the comparisons below must be skipped.
            if (!inRange) continue;
            EXPECT_EQ(*pitch.midiValue(), expected);
            EXPECT_NEAR(*pitch.frequency(), 440.0 * std::pow(2.0, (expected - 69.0) / 12.0),
                        1e-12 * 440.0 * std::pow(2.0, (expected - 69.0) / 12.0));
        }
    }
}

TEST(PitchTest, HugeOctavesHaveNoMIDIValueAndDoNotStopTheProgram) {
    // At this octave even the + 1 overflows, before the multiplication by 12 is reached.
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // The last octaves whose (octave + 1) × 12 fits, and the first that overflow.
    for (const std::int64_t octave : {max, min, std::int64_t{768614336404564650}, std::int64_t{-768614336404564652},
                                      std::int64_t{768614336404564649}, std::int64_t{-768614336404564651}}) {
        SCOPED_TRACE(octave);
        const Pitch pitch = Pitch::named(NoteName::cNatural, octave);
        // For octave 768614336404564649 the product is 9223372036854775800, which just fits in 64
        // bits; one octave higher it no longer does. Both must give nothing, the first for being
        // far above 127 and the second for having no product at all.
        EXPECT_EQ(pitch.midiValue(), std::nullopt);
        EXPECT_EQ(pitch.midiNote(), std::nullopt);
        EXPECT_EQ(pitch.frequency(), std::nullopt);
    }
}

TEST(KeySignatureTest, ThirtyNamedKeys) {
    using M = KeySignature::Mode;
    struct Case {
        KeySignature key;
        int fifths;
        M mode;
    };
    // Each row pairs a major key with the minor key that has the same fifths, sharps counted up
    // from zero and flats down. The two differ in mode alone.
    const Case cases[] = {
        {KeySignature::cMajor, 0, M::major},       {KeySignature::aMinor, 0, M::minor},
        {KeySignature::gMajor, 1, M::major},       {KeySignature::eMinor, 1, M::minor},
        {KeySignature::dMajor, 2, M::major},       {KeySignature::bMinor, 2, M::minor},
        {KeySignature::aMajor, 3, M::major},       {KeySignature::fSharpMinor, 3, M::minor},
        {KeySignature::eMajor, 4, M::major},       {KeySignature::cSharpMinor, 4, M::minor},
        {KeySignature::bMajor, 5, M::major},       {KeySignature::gSharpMinor, 5, M::minor},
        {KeySignature::fSharpMajor, 6, M::major},  {KeySignature::dSharpMinor, 6, M::minor},
        {KeySignature::cSharpMajor, 7, M::major},  {KeySignature::aSharpMinor, 7, M::minor},
        {KeySignature::fMajor, -1, M::major},      {KeySignature::dMinor, -1, M::minor},
        {KeySignature::bFlatMajor, -2, M::major},  {KeySignature::gMinor, -2, M::minor},
        {KeySignature::eFlatMajor, -3, M::major},  {KeySignature::cMinor, -3, M::minor},
        {KeySignature::aFlatMajor, -4, M::major},  {KeySignature::fMinor, -4, M::minor},
        {KeySignature::dFlatMajor, -5, M::major},  {KeySignature::bFlatMinor, -5, M::minor},
        {KeySignature::gFlatMajor, -6, M::major},  {KeySignature::eFlatMinor, -6, M::minor},
        {KeySignature::cFlatMajor, -7, M::major},  {KeySignature::aFlatMinor, -7, M::minor},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.fifths(), c.fifths);
        EXPECT_EQ(c.key.mode(), c.mode) << c.fifths;
        // Equality with a key built from the numbers shows that a named constant carries nothing
        // beyond its fifths and mode.
        EXPECT_EQ(c.key, KeySignature(c.fifths, c.mode));
    }
}

TEST(KeySignatureTest, ModesReadTheirExactTexts) {
    EXPECT_EQ(KeySignature::Mode::fromRawValue("major"), KeySignature::Mode::major);
    EXPECT_EQ(KeySignature::Mode::fromRawValue("minor"), KeySignature::Mode::minor);
    // The match is on the whole text and its case: a capital letter or a trailing space is enough
    // to give no mode.
    for (const std::string_view text : {"Major", "MINOR", "", "major ", "dorian"})
        EXPECT_EQ(KeySignature::Mode::fromRawValue(text), std::nullopt) << text;
    EXPECT_EQ(KeySignature::Mode::minor.rawValue(), "minor");
}

TEST(TransposeTest, InstrumentConstants) {
    struct Case {
        Transpose transpose;
        int chromatic, diatonic;
    };
    const Case cases[] = {
        {Transpose::bFlatInstrument, -2, -1},
        {Transpose::aInstrument, -3, -2},
        {Transpose::eFlatInstrument, -9, -5},
        {Transpose::fInstrument, -7, -4},
    };
    // The two numbers count semitones and letter steps, both downwards: -9 with -5 is a major
    // sixth. The third member must be zero, so the full distance is carried by the first two.
    for (const Case& c : cases) EXPECT_EQ(c.transpose, (Transpose{c.chromatic, c.diatonic, 0})) << c.chromatic;
}

TEST(KeySignatureDeathTest, FifthsBeyondSevenStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Eight is the first value beyond the limit, and is tried on both sides since 7 and -7 are
    // valid keys. The sign must also appear correctly in the message.
    EXPECT_DEATH(KeySignature(8, KeySignature::Mode::major), "KeySignature: 8 fifths lies outside -7...7");
    EXPECT_DEATH(KeySignature(-8, KeySignature::Mode::minor), "KeySignature: -8 fifths lies outside -7...7");
}

}  // namespace
}  // namespace fuzzmoor::test

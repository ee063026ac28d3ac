// Pitch collections moved chromatically, along a scale and onto another
// scale, mirrored, folded and reversed; and twelve-tone rows with their
// forms and matrix.
#include "BrellinSynth/Theory/PitchCollection.h"
#include "BrellinSynth/Theory/ToneRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using N = NoteName;

Pitch named(NoteName name, std::int64_t octave) { return Pitch::named(name, octave); }

/// The collection's pitches, or the case name of what the operation threw.
template <class Work>
std::variant<std::vector<Pitch>, std::string> attempt(Work&& work) {
    // Only the pitches are kept, so a change of reference scale is invisible here and is checked
    // separately. Interval and scale errors both derive from std::exception and are reduced to
    // their text, without the values they carry.
    try {
        return work().pitches;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

using Outcome = std::variant<std::vector<Pitch>, std::string>;

TEST(PitchCollectionTest, EachOperationOnItsCases) {
    const Scale cMajor = Scale::major(N::cNatural);
    const Scale gMajor = Scale::major(N::gNatural);
    const Scale aMinor = Scale::aeolian(N::aNatural);
    // B4 crosses into the next octave when it steps up, and F sharp lies outside C major, so both
    // the octave count and the carried alteration are exercised.
    const PitchCollection collection{{named(N::eNatural, 4), named(N::bNatural, 4), named(N::fSharp, 4)}};
    struct Case {
        const char* name;
        Outcome outcome;
        Outcome expected;
    };
    // The operations run while this array is being built, before the loop sets a trace; attempt
    // turns their exceptions into values. In the first case F sharp is the fourth degree raised by
    // one, and the next degree raised by one is G sharp. B is the last degree, so one step leads
    // to C an octave higher.
    const Case cases[] = {
        {"one step up in C major",
         attempt([&] { return collection.transposed(1, cMajor); }),
         std::vector{named(N::fNatural, 4), named(N::cNatural, 5), named(N::gSharp, 4)}},
        {"one step down from C4 is B3",
         attempt([&] { return PitchCollection{{named(N::cNatural, 4), Pitch::noPitch}}.transposed(-1, cMajor); }),
         std::vector{named(N::bNatural, 3), Pitch::noPitch}},
        {"steps in A minor count octaves from A",
         attempt([&] { return PitchCollection{{named(N::gNatural, 4)}}.transposed(2, aMinor); }),
         std::vector{named(N::bNatural, 4)}},
        {"a MIDI pitch has no degree",
         attempt([&] { return PitchCollection{{Pitch::midi(60)}}.transposed(1, cMajor); }), std::string("nonNamedPitch")},
        {"B sharp is B flat raised twice; C sharp raised twice is beyond a double sharp",
         attempt([&] {
             // D harmonic minor has B flat and then C sharp. B sharp lies two semitones above B
             // flat, and carrying those 2 onto C sharp, already raised by 1, would need 3.
             return PitchCollection{{named(N::bSharp, 4)}}.transposed(1, Scale::harmonicMinor(N::dNatural));
         }),
         std::string("unrepresentableSpelling")},
        {"chromatically up a major third",
         attempt([&] { return collection.transposed(Interval::majorThird, IntervalDirection::up); }),
         std::vector{named(N::gSharp, 4), named(N::dSharp, 5), named(N::aSharp, 4)}},
        {"C major mapped onto G major degree by degree",
         attempt([&] { return collection.mapped(cMajor, gMajor); }),
         std::vector{named(N::bNatural, 4), named(N::fSharp, 5), named(N::cSharp, 5)}},
        {"inverted around E4: spelled or numeric",
         attempt([&] {
             // The mirror of p is twice the axis less p, with E4 at 64. C4 is 60, so 128 - 60 =
             // 68, spelled G sharp because a third below becomes a third above. 440 Hz is 69 and
             // goes to 59, ten semitones lower. The quarter tone at 60.5 mirrors to 67.5 and comes
             // out as MIDI 68, without a spelling.
             return PitchCollection{{named(N::cNatural, 4), Pitch::midi(60), Pitch::freq(440), Pitch::noPitch,
                                     named(N::cQuarterSharp, 4)}}
                 .inverted(named(N::eNatural, 4));
         }),
         std::vector{named(N::gSharp, 4), Pitch::midi(68), Pitch::freq(440 * std::exp2(-10.0 / 12)), Pitch::noPitch,
                     Pitch::midi(68)}},
        {"collapsed into the octave from middle C",
         attempt([&] {
             // The remainder must be floored: -13 is 11 above -24, giving 60 + 11 = 71, where a
             // truncated remainder would give 59. Named pitches keep their names, but 880 Hz, MIDI
             // 81, comes out as MIDI 69. A negative frequency has no MIDI value and is left as it
             // is.
             return PitchCollection{{Pitch::midi(-13), Pitch::noPitch, named(N::bNatural, 2), Pitch::freq(880),
                                     Pitch::freq(-1)}}
                 .collapsedToOneOctave();
         }),
         std::vector{Pitch::midi(71), Pitch::noPitch, named(N::bNatural, 4), Pitch::midi(69), Pitch::freq(-1)}},
        {"reversed", attempt([&] { return collection.reversed(); }),
         std::vector{named(N::fSharp, 4), named(N::bNatural, 4), named(N::eNatural, 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outcome, c.expected);
    }
    // Mapping gives the result the target scale as its reference.
    EXPECT_EQ(collection.mapped(cMajor, gMajor).referenceScale, gMajor);
    const PitchCollection referring{{named(N::cNatural, 4)}, cMajor};
    // Moving along a scale does not adopt it: the steps follow G major, but the collection's own
    // reference stays C major.
    EXPECT_EQ(referring.transposed(1, gMajor).referenceScale, cMajor);
    EXPECT_EQ(referring.reversed(), referring);
    // C sharp and D flat share class 1 whatever their octaves, and B sharp is class 0. MIDI 62
    // would be a third class, so the expected 2 shows that pitches without a name are not counted.
    EXPECT_EQ((PitchCollection{{named(N::cSharp, 4), named(N::dFlat, 2), Pitch::midi(62), named(N::bSharp, 3)}}
                   .distinctPitchClassCount()),
              2);
}

PitchCollection rowOf(const std::vector<NoteName>& names) {
    PitchCollection row;
    // The octaves cycle through 3, 4 and 5, so a row form that kept the input's octaves instead of
    // placing everything in octave 4 would be noticed.
    for (std::size_t k = 0; k < names.size(); ++k) row.pitches.push_back(named(names[k], 3 + std::int64_t(k % 3)));
    return row;
}

std::vector<Pitch> inOctave4(const std::vector<NoteName>& names) {
    std::vector<Pitch> out;
    for (const NoteName& name : names) out.push_back(named(name, 4));
    return out;
}

TEST(ToneRowTest, TheFormsOfTheChromaticRowAreSpelledFromTheRow) {
    const std::vector<NoteName> chromatic = {N::cNatural, N::cSharp, N::dNatural, N::dSharp, N::eNatural, N::fNatural,
                                             N::fSharp,   N::gNatural, N::gSharp,  N::aNatural, N::aSharp,  N::bNatural};
    const PitchCollection row = rowOf(chromatic);
    std::vector<NoteName> retro(chromatic.rbegin(), chromatic.rend());
    // Each note is mirrored around the first: D, two semitones above C, becomes the note two
    // below. It is written A sharp and not B flat, since the forms take their spellings from the
    // row itself.
    const std::vector<NoteName> inversion = {N::cNatural, N::bNatural, N::aSharp, N::aNatural, N::gSharp, N::gNatural,
                                             N::fSharp,   N::fNatural, N::eNatural, N::dSharp, N::dNatural, N::cSharp};
    std::vector<NoteName> retroInversion(inversion.rbegin(), inversion.rend());
    // Rotating by three equals transposing by three here, because neighbouring notes of this row
    // are one semitone apart.
    std::vector<NoteName> upThree(chromatic.begin() + 3, chromatic.end());
    upThree.insert(upThree.end(), chromatic.begin(), chromatic.begin() + 3);
    EXPECT_TRUE(isTwelveToneRow(row));
    EXPECT_EQ(toneRowPrime(row).pitches, inOctave4(chromatic));
    EXPECT_EQ(toneRowRetrograde(row).pitches, inOctave4(retro));
    EXPECT_EQ(toneRowInversion(row).pitches, inOctave4(inversion));
    EXPECT_EQ(toneRowRetrogradeInversion(row).pitches, inOctave4(retroInversion));
    // Transpositions count modulo 12, so 12 is the prime form again.
    EXPECT_EQ(toneRowTransposed(row, 12), toneRowPrime(row));
    // -9 and 3 are the same transposition modulo 12, so the form starts on D sharp.
    EXPECT_EQ(toneRowTransposed(row, -9).pitches, inOctave4(upThree));
    EXPECT_EQ(toneRowInversionTransposed(row, 24), toneRowInversion(row));
    EXPECT_FALSE(toneRowPrime(row).referenceScale.has_value());
}

TEST(ToneRowTest, EveryLineOfTheMatrixIsARowWithThePrimeOnTopAndTheInversionDown) {
    // A row spelled with flats and one sharp, the spellings kept throughout.
    const std::vector<NoteName> names = {N::eFlat, N::gNatural, N::aFlat, N::dNatural, N::cSharp, N::fNatural,
                                         N::bNatural, N::bFlat, N::eNatural, N::cNatural, N::aNatural, N::gFlat};
    const PitchCollection row = rowOf(names);
    const auto matrix = toneRowMatrix(row);
    // Enharmonic names fall on the same number, so the set reaches twelve entries only when no
    // pitch class of the line repeats.
    const auto classes = [](const std::array<NoteName, 12>& line) {
        std::set<int> out;
        for (const NoteName& name : line) out.insert(static_cast<int>(floorModulo(name.roundedSemitones(), 12)));
        return out;
    };
    for (std::size_t r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(classes(matrix[r]).size(), 12u);
        // The top line merely supplies valid names to start with; the loop overwrites every entry
        // with the r-th name of each line.
        std::array<NoteName, 12> column = matrix[0];
        for (std::size_t k = 0; k < 12; ++k) column[k] = matrix[k][r];
        EXPECT_EQ(classes(column).size(), 12u);
        // Every cell has to reuse a spelling of the row: G flat may appear, but F sharp may not.
        for (const NoteName& name : matrix[r]) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    }
    EXPECT_TRUE(std::equal(matrix[0].begin(), matrix[0].end(), names.begin()));
    const std::vector<Pitch> inversion = toneRowInversion(row).pitches;
    // Matrix names have no octave, so they are placed in octave 4, where the row forms put their
    // pitches.
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(named(matrix[k][0], 4), inversion[k]);
}

TEST(ToneRowTest, WhatIsNoRowThrowsTheValidationsError) {
    // The validation is reached through the inversion. If nothing is thrown, the string
    // alternative is returned, which can't equal any expected error.
    const auto error = [](const PitchCollection& row) -> std::variant<ToneRowError, std::string> {
        try {
            toneRowInversion(row);
            return std::string("accepted");
        } catch (const ToneRowError& e) {
            return e;
        }
    };
    std::vector<NoteName> eleven = {N::cNatural, N::cSharp, N::dNatural, N::dSharp, N::eNatural, N::fNatural,
                                    N::fSharp,   N::gNatural, N::gSharp,  N::aNatural, N::aSharp};
    EXPECT_EQ(error(rowOf(eleven)), (std::variant<ToneRowError, std::string>(ToneRowError::notTwelveToneRow(11, 11))));
    std::vector<NoteName> twin = eleven;
    // B sharp sounds like C, so the row has twelve notes but eleven distinct classes. The error
    // reports both numbers, the length first.
    twin.push_back(N::bSharp);
    EXPECT_EQ(error(rowOf(twin)), (std::variant<ToneRowError, std::string>(ToneRowError::notTwelveToneRow(12, 11))));
    PitchCollection withMidi = rowOf(twin);
    // Position 4 held E4, which is MIDI 64, so the sound is unchanged and only the name is lost.
    // The row still repeats a class as well, so the expected error shows that a missing name is
    // reported before the count.
    withMidi.pitches[4] = Pitch::midi(64);
    EXPECT_EQ(error(withMidi), (std::variant<ToneRowError, std::string>(ToneRowError::nonNamedPitch(Pitch::midi(64)))));
    // The predicate answers false for an unnamed pitch where the row forms throw.
    EXPECT_FALSE(isTwelveToneRow(withMidi));
    EXPECT_STREQ(ToneRowError::notTwelveToneRow(1, 1).what(), "notTwelveToneRow");
}

}  // namespace
}  // namespace fuzzmoor::test

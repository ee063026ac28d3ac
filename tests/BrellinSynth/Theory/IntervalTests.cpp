// Intervals: validation, sizes in semitones and back, the simple interval
// between note names, and note names and pitches moved by an interval with
// the spelling the letters require.
#include "BrellinSynth/Theory/Interval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Q = IntervalQuality;
using N = NoteName;
// An interval's number starts at 1, so a descent can't be written as a negative interval. The
// direction is passed beside it, and these two names keep the case tables short.
constexpr auto up = IntervalDirection::up;
constexpr auto down = IntervalDirection::down;

/// The interval, or the error it throws.
std::variant<Interval, IntervalError> made(std::int64_t number, IntervalQuality quality) {
    // The constructor runs inside the try, so a refusal becomes an ordinary value. A case expected
    // to throw that yields an interval instead holds the other alternative and compares unequal.
    // An exception of another type is not caught here and fails the test.
    try {
        return Interval(number, quality);
    } catch (const IntervalError& error) {
        return error;
    }
}

// Result appears only in the return type, so callers have to name it, while Work is deduced from
// the lambda. The lambda delays the call until the try block is entered; a plain argument would
// throw before that.
template <class Result, class Work>
std::variant<Result, IntervalError> outcome(Work&& work) {
    try {
        return work();
    } catch (const IntervalError& error) {
        return error;
    }
}

TEST(IntervalTest, TheConstructorRefusesWhatNoIntervalIs) {
    struct Case {
        std::int64_t number;
        IntervalQuality quality;
        std::variant<Interval, IntervalError> expected;
    };
    // The number is judged before the quality: -3 with an augmentation of 0 breaks two rules and
    // reports invalidNumber. Fourths, fifths and octaves refuse major and minor, seconds and
    // thirds refuse perfect, and a degree below 1 is refused even where the quality suits the
    // number.
    const Case cases[] = {
        {0, Q::perfect, IntervalError::invalidNumber(0)},
        {-3, Q::augmented(0), IntervalError::invalidNumber(-3)},
        {3, Q::perfect, IntervalError::qualityNumberMismatch(3, Q::perfect)},
        {5, Q::major, IntervalError::qualityNumberMismatch(5, Q::major)},
        {8, Q::minor, IntervalError::qualityNumberMismatch(8, Q::minor)},
        {4, Q::augmented(0), IntervalError::invalidDegree(0)},
        {2, Q::diminished(-1), IntervalError::invalidDegree(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(made(c.number, c.quality), c.expected);
    }
    // Valid ones, compound and multiply altered.
    EXPECT_EQ(Interval(12, Q::perfect).semitones(), 19);
    // A tenth is an octave plus a third, so the minor one spans 12 + 3 = 15.
    EXPECT_EQ(Interval(10, Q::minor).semitones(), 15);
    // Diminishing an imperfect interval counts down from minor, not from major: a minor third is
    // 3, less 2 gives 1.
    EXPECT_EQ(Interval(3, Q::diminished(2)).semitones(), 1);
    // The text is the bare case name without the offending value. The helpers in the other test
    // files that reduce an error to a string depend on exactly these names.
    EXPECT_STREQ(IntervalError::invalidDegree(0).what(), "invalidDegree");
    EXPECT_STREQ(IntervalError::unrepresentableSpelling(-3).what(), "unrepresentableSpelling");
}

TEST(IntervalTest, TheNamedIntervalsHaveTheirSizes) {
    // Equal sizes under different numbers are deliberate entries: the augmented fourth and the
    // diminished fifth both span 6, so a size alone does not identify an interval.
    const std::pair<Interval, std::int64_t> table[] = {
        {Interval::perfectUnison, 0},    {Interval::augmentedUnison, 1},  {Interval::minorSecond, 1},
        {Interval::majorSecond, 2},      {Interval::augmentedSecond, 3},  {Interval::minorThird, 3},
        {Interval::majorThird, 4},       {Interval::perfectFourth, 5},    {Interval::augmentedFourth, 6},
        {Interval::diminishedFifth, 6},  {Interval::perfectFifth, 7},     {Interval::augmentedFifth, 8},
        {Interval::minorSixth, 8},       {Interval::majorSixth, 9},       {Interval::augmentedSixth, 10},
        {Interval::diminishedSeventh, 9}, {Interval::minorSeventh, 10},   {Interval::majorSeventh, 11},
        {Interval::perfectOctave, 12},
    };
    for (const auto& [interval, semitones] : table) {
        // The trace reads like 4A or 5d, which tells apart two entries of the same size when one
        // fails.
        SCOPED_TRACE(std::to_string(interval.number()) + interval.quality().abbreviation());
        EXPECT_EQ(interval.semitones(), semitones);
        // The constants are what the checked constructor makes.
        EXPECT_EQ(made(interval.number(), interval.quality()), (std::variant<Interval, IntervalError>(interval)));
    }
    // A perfect fourth is 5, and each degree of augmentation adds one semitone: 5 + 2 = 7.
    EXPECT_EQ(Interval(4, Q::augmented(2)).semitones(), 7);
    // The natural size is the major or perfect one. A ninth is an octave and a major second, 12 +
    // 2 = 14.
    EXPECT_EQ(Interval::naturalSemitones(9), 14);
}

// Every quality from doubly diminished to doubly augmented, on every number
// from a unison to a compound fifteenth and beyond, comes back from its size.
TEST(IntervalTest, AQualityComesBackFromTheSemitonesItSpans) {
    // The numbers 1, 8, 15 and 22 are unisons and their octaves, so the range covers three full
    // octaves of the perfect and imperfect pattern. It also includes a doubly diminished unison,
    // whose size is 0 - 2 = -2, so negative sizes have to come back too.
    for (std::int64_t number = 1; number <= 22; ++number) {
        std::vector<IntervalQuality> qualities = {Q::diminished(2), Q::diminished(1), Q::augmented(1), Q::augmented(2)};
        // A number takes either perfect or the minor and major pair. Adding the wrong group would
        // make the constructor below throw and end the test.
        if (Interval::isPerfectClass(number))
            qualities.push_back(Q::perfect);
        else
            qualities.insert(qualities.end(), {Q::minor, Q::major});
        for (const IntervalQuality quality : qualities) {
            SCOPED_TRACE(std::to_string(number) + quality.abbreviation());
            const Interval interval(number, quality);
            // The number has to accompany the size, because 6 semitones are an augmented fourth
            // under 4 but a diminished fifth under 5.
            EXPECT_EQ(Q::fromSemitones(number, interval.semitones()), quality);
        }
    }
    struct Case {
        std::int64_t number, semitones;
        IntervalQuality quality;
    };
    // These sizes are written out by hand, so matching mistakes in both directions of the round
    // trip would still show. A minor second is 1, so 0 is one below it; a perfect fourth is 5, so
    // 4 is diminished; a minor third is 3, so 1 is doubly diminished.
    for (const Case& c : {Case{2, 0, Q::diminished(1)}, Case{4, 4, Q::diminished(1)}, Case{3, 1, Q::diminished(2)},
                          Case{1, 2, Q::augmented(2)}})
        EXPECT_EQ(Q::fromSemitones(c.number, c.semitones), c.quality) << c.number << " " << c.semitones;
    // The letter is repeated once per degree, with at least one letter: degree 0 still gives "d".
    // Such a quality can exist by itself; it is refused when an Interval is built from it.
    const std::pair<IntervalQuality, std::string> abbreviations[] = {
        {Q::augmented(2), "AA"}, {Q::diminished(0), "d"}, {Q::diminished(3), "ddd"}, {Q::minor, "m"},
        {Q::perfect, "P"},       {Q::major, "M"}};
    for (const auto& [quality, text] : abbreviations) EXPECT_EQ(quality.abbreviation(), text);
    EXPECT_TRUE(Q::perfect.isPerfect());
    EXPECT_FALSE(Q::major.isPerfect());
}

TEST(IntervalTest, TheSimpleIntervalBetweenNoteNames) {
    struct Case {
        NoteName from, to;
        std::variant<Interval, IntervalError> expected;
    };
    // The interval is measured upwards from the first name, its number from the letters and its
    // quality from the semitones. B to C is therefore a second. C sharp to C keeps its letter and
    // is a unison one semitone too small, and B to C flat is a second of size 0, hence diminished.
    // A quarter tone on either side is refused.
    const Case cases[] = {
        {N::bNatural, N::cNatural, Interval::minorSecond},
        {N::cNatural, N::bNatural, Interval::majorSeventh},
        {N::cSharp, N::cNatural, Interval(1, Q::diminished(1))},
        {N::bNatural, N::cFlat, Interval(2, Q::diminished(1))},
        {N::cNatural, N::cNatural, Interval::perfectUnison},
        {N::fNatural, N::bNatural, Interval::augmentedFourth},
        {N::cQuarterSharp, N::dNatural, IntervalError::quarterToneUnsupported()},
        {N::cNatural, N::dThreeQuarterFlat, IntervalError::quarterToneUnsupported()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.displayName() + " to " + c.to.displayName());
        EXPECT_EQ(outcome<Interval>([&] { return simpleInterval(c.from, c.to); }), c.expected);
    }
}

TEST(IntervalTest, NoteNamesMoveByLettersAndTakeTheAccidentalTheSizeNeeds) {
    struct Case {
        NoteName name;
        Interval interval;
        IntervalDirection direction;
        std::variant<NoteName, IntervalError> expected;
    };
    // The letter moves first, then the accidental makes up the size. C double-flat is -2; a minor
    // second down is -3, and B at -1 needs -2, a double flat. A major second down is -4, so B
    // would need -3, which no accidental has. The error carries that missing alteration. An octave
    // returns the same name because names have no octave.
    const Case cases[] = {
        {N::cNatural, Interval::majorThird, up, N::eNatural},
        {N::bNatural, Interval::majorSecond, up, N::cSharp},
        {N::fNatural, Interval::augmentedFourth, down, N::cFlat},
        {N::cFlat, Interval::diminishedFifth, down, N::fNatural},
        {N::cDoubleFlat, Interval::minorSecond, down, N::bDoubleFlat},
        {N::cDoubleFlat, Interval::majorSecond, down, IntervalError::unrepresentableSpelling(-3.0)},
        {N::bSharp, Interval::augmentedSecond, up, IntervalError::unrepresentableSpelling(3.0)},
        {N::eNatural, Interval(10, Q::major), up, N::gSharp},
        {N::aNatural, Interval::perfectOctave, down, N::aNatural},
        {N::eQuarterFlat, Interval::majorThird, up, IntervalError::quarterToneUnsupported()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.displayName());
        EXPECT_EQ(outcome<NoteName>([&] { return transposed(c.name, c.interval, c.direction); }), c.expected);
    }
}

TEST(IntervalTest, PitchesMoveByTheirKind) {
    struct Case {
        const char* name;
        Pitch pitch;
        Interval interval;
        IntervalDirection direction;
        std::variant<Pitch, IntervalError> expected;
    };
    // The octave number belongs to the letter, not to the sound. B sharp 3 sounds like C4, and a
    // major second up moves the letter to C of the next octave. C4 lowered by an augmented unison
    // stays in octave 4 because its letter stays. A twelfth adds 19 semitones, 67 + 19 = 86. MIDI
    // numbers and frequencies keep their kind, with an octave doubling the frequency.
    const Case cases[] = {
        {"B3 up a minor second is C4", Pitch::named(N::bNatural, 3), Interval::minorSecond, up,
         Pitch::named(N::cNatural, 4)},
        {"C4 down a minor second is B3", Pitch::named(N::cNatural, 4), Interval::minorSecond, down,
         Pitch::named(N::bNatural, 3)},
        {"C4 down an augmented unison is C flat 4", Pitch::named(N::cNatural, 4), Interval::augmentedUnison, down,
         Pitch::named(N::cFlat, 4)},
        {"B sharp 3 up a major second is C double-sharp 4", Pitch::named(N::bSharp, 3), Interval::majorSecond, up,
         Pitch::named(N::cDoubleSharp, 4)},
        {"G4 up a twelfth is D6", Pitch::named(N::gNatural, 4), Interval(12, Q::perfect), up,
         Pitch::named(N::dNatural, 6)},
        {"MIDI 60 up a fifth", Pitch::midi(60), Interval::perfectFifth, up, Pitch::midi(67)},
        {"noPitch stays", Pitch::noPitch, Interval::perfectFifth, up, Pitch::noPitch},
        {"440 Hz up an octave", Pitch::freq(440), Interval::perfectOctave, up, Pitch::freq(880)},
        {"a failing spelling passes on", Pitch::named(N::cDoubleFlat, 4), Interval::majorSecond, down,
         IntervalError::unrepresentableSpelling(-3.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome<Pitch>([&] { return transposed(c.pitch, c.interval, c.direction); }), c.expected);
    }
}

TEST(IntervalTest, FoldingMovesByWholeOctavesIntoTheRange) {
    const Pitch c4 = Pitch::named(N::cNatural, 4), b4 = Pitch::named(N::bNatural, 4);
    struct Case {
        const char* name;
        Pitch pitch, low, high, expected;
    };
    // The range from C4 to B4 is MIDI 60 to 71. 40 becomes 40 + 24 = 64, and 100 Hz needs two
    // doublings since 200 Hz is still below C4. With the range cut to 60 and 61, 50 jumps over it
    // to 62, so the pitch comes back unmoved, as it does when low lies above high.
    const Case cases[] = {
        {"MIDI 40 up two octaves", Pitch::midi(40), c4, b4, Pitch::midi(64)},
        {"A5 down an octave", Pitch::named(N::aNatural, 5), c4, b4, Pitch::named(N::aNatural, 4)},
        {"100 Hz up two octaves", Pitch::freq(100), c4, b4, Pitch::freq(400)},
        {"inside stays", Pitch::midi(62), c4, b4, Pitch::midi(62)},
        {"no octave fits", Pitch::midi(50), c4, Pitch::named(N::cSharp, 4), Pitch::midi(50)},
        {"an empty range", Pitch::midi(40), b4, c4, Pitch::midi(40)},
        {"no MIDI value", Pitch::noPitch, c4, b4, Pitch::noPitch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldedIntoRange(c.pitch, c.low, c.high), c.expected);
    }
}

TEST(IntervalTest, AccidentalsAreFoundByTheirSemitones) {
    EXPECT_EQ(Accidental::fromSemitones(-2.0), Accidental::doubleFlat);
    // This line and the next bracket the tolerance: an error of 5e-7 is still accepted as a
    // quarter sharp, while one of 2e-6 is not accepted as a sharp.
    EXPECT_EQ(Accidental::fromSemitones(0.5 + 5e-7), Accidental::quarterSharp);
    EXPECT_EQ(Accidental::fromSemitones(1.0 - 2e-6), std::nullopt);
    EXPECT_EQ(Accidental::fromSemitones(3.0), std::nullopt);
    // Every ordered comparison with NaN is false, so a search that only rejects distances above
    // the tolerance would wrongly accept it.
    EXPECT_EQ(Accidental::fromSemitones(std::nan("")), std::nullopt);
}

}  // namespace
}  // namespace fuzzmoor::test

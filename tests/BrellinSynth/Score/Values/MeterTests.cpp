// Metre: time signatures and their groupings, the meter map's bars across
// signature changes and a pickup, positions written four ways, and the
// barline walk against barStart.
#include "BrellinSynth/Score/Values/BarlineWalk.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/TimeSignature.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Groups = std::vector<std::int64_t>;
using Fractions = std::vector<Fraction>;

// Checks time signatures, the meter map and the barline walk against literal values held as exact
// fractions, with lengths in quarters. Signatures are tested first, since the map takes its bar
// lengths and beat offsets from them. The map is then asked for barlines and positions, and its
// barStart in turn serves as the reference for the walk, so a wrong barStart would also make the
// walk test fail or mislead. The death tests at the end pin the messages with which broken
// signatures, beats and maps stop the program.
TEST(TimeSignatureTest, DerivesGroupingsAndBeats) {
    struct Case {
        TimeSignature signature;
        Groups grouping;
        Fractions onsets, lengths;
        // True in the rows whose groups are longer than one unit, including 5/8 split as {2, 3}.
        // Without explicit groups, 3/8 and 5/8 fall into groups of 1 and are not compound.
        bool compound;
    };
    const Fraction h(1, 2);
    const Case cases[] = {
        {TimeSignature(6, 8), {3, 3}, {Fraction(0), Fraction(3, 2)}, {Fraction(3, 2), Fraction(3, 2)}, true},
        {TimeSignature(9, 16), {3, 3, 3}, {Fraction(0), Fraction(3, 4), Fraction(3, 2)}, {Fraction(3, 4), Fraction(3, 4), Fraction(3, 4)}, true},
        {TimeSignature(12, 16), {3, 3, 3, 3}, {Fraction(0), Fraction(3, 4), Fraction(3, 2), Fraction(9, 4)}, Fractions(4, Fraction(3, 4)), true},
        {TimeSignature(3, 8), {1, 1, 1}, {Fraction(0), h, Fraction(1)}, {h, h, h}, false},
        {TimeSignature(5, 8), {1, 1, 1, 1, 1}, {Fraction(0), h, Fraction(1), Fraction(3, 2), Fraction(2)}, Fractions(5, h), false},
        {TimeSignature(7, 8), Groups(7, 1), {}, Fractions(7, h), false},
        {TimeSignature(4, 4), {1, 1, 1, 1}, {Fraction(0), Fraction(1), Fraction(2), Fraction(3)}, Fractions(4, Fraction(1)), false},
        {TimeSignature(5, 8, {2, 3}), {2, 3}, {Fraction(0), Fraction(1)}, {Fraction(1), Fraction(3, 2)}, true},
        // Any positive denominator is taken.
        {TimeSignature(3, 5), {1, 1, 1}, {Fraction(0), Fraction(4, 5), Fraction(8, 5)}, Fractions(3, Fraction(4, 5)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.signature.numerator() << "/" << c.signature.denominator());
        EXPECT_EQ(c.signature.beatGrouping(), c.grouping);
        EXPECT_EQ(c.signature.beatCount(), std::int64_t(c.grouping.size()));
        // An empty list means the row does not state its onsets, as with 7/8, so the comparison is
        // skipped there rather than expected to be empty.
        if (!c.onsets.empty()) {
            EXPECT_EQ(c.signature.beatOnsets(), c.onsets);
        }
        EXPECT_EQ(c.signature.beatLengths(), c.lengths);
        EXPECT_EQ(c.signature.isCompound(), c.compound);
        // The bar length follows from the numerals alone, whatever the grouping: 5/8 gives 20/8 =
        // 5/2, which is also the sum of its {2, 3} beat lengths, 1 + 3/2.
        EXPECT_EQ(c.signature.measureLength(), Fraction(4 * c.signature.numerator(), c.signature.denominator()));
    }
}

TEST(TimeSignatureTest, NamedSignaturesAndOffsetsWithinTheBar) {
    EXPECT_EQ(TimeSignature::sixEight(), TimeSignature(6, 8));
    EXPECT_EQ(TimeSignature::sixEightInSix(), TimeSignature(6, 8, Groups(6, 1)));
    // The grouping takes part in equality: both are 6/8 with the same bar length, yet two beats of
    // three differ from six beats of one.
    EXPECT_NE(TimeSignature::sixEight(), TimeSignature::sixEightInSix());
    EXPECT_EQ(TimeSignature::twelveEight().beatGrouping(), Groups({3, 3, 3, 3}));
    EXPECT_EQ(TimeSignature::twoTwo().measureLength(), Fraction(4));

    struct Case {
        // Held by reference, so a row has to name a signature that outlives the loop; a temporary
        // would not do here.
        const TimeSignature& signature;
        Fraction beat, offset;
    };
    const Case cases[] = {
        {TimeSignature::sixEight(), Fraction(2), Fraction(3, 2)},
        // Half way through a beat of three eighths.
        {TimeSignature::sixEight(), Fraction(3, 2), Fraction(3, 4)},
        {TimeSignature::sixEight(), Fraction(5, 2), Fraction(9, 4)},
        {TimeSignature::fourFour(), Fraction(1), Fraction(0)},
        {TimeSignature::threeFour(), Fraction(13, 4), Fraction(9, 4)},
        // A third of a beat lands on the 2^-20 grid of that beat's length.
        {TimeSignature::twoFour(), Fraction(4, 3), Fraction(349525, 1048576)},
    };
    // Beats count from 1 and may be fractional. Beat 5/2 of 6/8 is the second beat's onset, 3/2,
    // plus half of its length, 3/4, giving 9/4.
    for (const Case& c : cases) EXPECT_EQ(c.signature.offset(c.beat), c.offset) << c.beat;
}

TEST(MeterMapTest, StoresSegmentsSortedAndAnswersPerBar) {
    // The segments go in with bar 5 first, so the order checked below can only come from the map's
    // own sorting.
    const MeterMap map({MeterMap::Segment(5, TimeSignature::threeFour()), MeterMap::Segment(1, TimeSignature::sixEight())});
    ASSERT_EQ(map.segments().size(), 2u);
    EXPECT_EQ(map.segments()[0].startBar(), 1);
    EXPECT_EQ(map.segments()[1].startBar(), 5);
    EXPECT_EQ(map.initialTimeSignature(), TimeSignature::sixEight());
    EXPECT_FALSE(map.isConstant());
    EXPECT_TRUE(MeterMap(TimeSignature::fourFour()).isConstant());
    // Bars before the first segment, here -3 and 0, take the first signature too; bar 4 is the
    // last one before the change.
    for (const std::int64_t bar : {-3, 0, 1, 4}) EXPECT_EQ(map.timeSignature(bar), TimeSignature::sixEight()) << bar;
    for (const std::int64_t bar : {5, 6, 1000}) EXPECT_EQ(map.timeSignature(bar), TimeSignature::threeFour()) << bar;
}

// 4/4 from bar 1, 3/4 from bar 3, a one-quarter pickup.
MeterMap tuneWithAPickup() {
    return MeterMap({MeterMap::Segment(1, TimeSignature::fourFour()), MeterMap::Segment(3, TimeSignature::threeFour())},
                    Fraction(1));
}

TEST(MeterMapTest, PlacesBarsAndPositionsAcrossAMetreChangeWithAPickup) {
    const MeterMap map = tuneWithAPickup();
    struct Case {
        std::int64_t bar;
        Fraction start;
    };
    // The pickup pushes bar 1 to 1; two bars of four quarters put bar 3 at 9, and one of three
    // puts bar 4 at 12. Bar 0 stands for the pickup, and bar -1 is held at 0 instead of going
    // negative.
    const Case bars[] = {{-1, Fraction(0)}, {0, Fraction(0)}, {1, Fraction(1)}, {2, Fraction(5)}, {3, Fraction(9)}, {4, Fraction(12)}};
    for (const Case& c : bars) EXPECT_EQ(map.barStart(c.bar), c.start) << "bar " << c.bar;

    struct Position {
        const char* name;
        BeatPosition position;
        Fraction quarters;
    };
    const Position positions[] = {
        {"bar 3 beat 2", BeatPosition::barBeat(3, 2.0), Fraction(10)},
        {"bar 3 division 3/2", BeatPosition::barDivision(3, 1.5), Fraction(19, 2)},
        {"bar 0 beat 1 is the pickup's start", BeatPosition::barBeat(0, 1.0), Fraction(0)},
        {"division 0 lies before its bar", BeatPosition::barDivision(4, 0.0), Fraction(11)},
        {"running beat 5 ignores the pickup", BeatPosition::beat(5.0), Fraction(4)},
        {"running beats count in the first signature only", BeatPosition::beat(13.5), Fraction(25, 2)},
        {"quarters are taken as they are", BeatPosition::quarters(-1.0), Fraction(-1)},
    };
    // Bar beats and divisions count from 1 at the barline: bar 3 starts at 9, so its beat 2 is 10
    // and its division 3/2 is 19/2. Division 0 of bar 4 is 12 - 1 = 11. Running beat 5 is four
    // beats after the first, 4, with no pickup added.
    for (const Position& p : positions) EXPECT_EQ(map.position(p.position), p.quarters) << p.name;

    const MeterMap compound(TimeSignature::sixEight());
    EXPECT_EQ(compound.position(BeatPosition::beat(3.0)), Fraction(3));
    // Running beats are as long as the signature's own beats: 2.5 lies one and a half beats of 3/2
    // after the start, which is 9/4.
    EXPECT_EQ(compound.position(BeatPosition::beat(2.5)), Fraction(9, 4));

    // An exact running beat a quarter of a grid step before bar 2 rounds onto
    // its barline, not past the last beat of bar 1.
    const Fraction justBeforeBar2 = Fraction(5) - Fraction(1, 4 * Fraction::gridDivisions);
    // The payload is built directly because the real-valued constructor would round to the grid
    // first and hide the case. The result is 4, not 5, as running beats leave out the pickup.
    EXPECT_EQ(map.position({BeatPosition::Beat{justBeforeBar2}}), Fraction(4));
}

TEST(BarlineWalkTest, AgreesWithBarStartAtEveryBar) {
    const MeterMap maps[] = {
        tuneWithAPickup(),
        MeterMap({MeterMap::Segment(1, TimeSignature(5, 8, {2, 3})), MeterMap::Segment(2, TimeSignature::twelveEight()),
                  MeterMap::Segment(7, TimeSignature(1, 64)), MeterMap::Segment(150, TimeSignature::twoTwo())},
                 Fraction(3, 8)),
        MeterMap(TimeSignature(7, 16)),
    };
    for (const MeterMap& map : maps) {
        // The walk starts at bar 1 and depends on the map staying alive, which the loop's
        // reference into the array ensures.
        BarlineWalk walk(map);
        // The walk advances after the body, in step with the bar number. Going to 200 passes the
        // last change, at bar 150, and the long run of 1/64 bars, each only 1/16 of a quarter
        // long.
        for (std::int64_t bar = 1; bar <= 200; ++bar, walk.advance()) {
            ASSERT_EQ(walk.bar(), bar);
            ASSERT_EQ(walk.start(), map.barStart(bar)) << "bar " << bar;
            ASSERT_EQ(walk.timeSignature(), map.timeSignature(bar)) << "bar " << bar;
            // Taken from the distance to the next barline, so the bar just before a signature
            // change must still have its old length.
            ASSERT_EQ(walk.length(), map.barStart(bar + 1) - map.barStart(bar)) << "bar " << bar;
        }
    }
    // A walk over a map that dies before it does not compile.
    static_assert(!std::is_constructible_v<BarlineWalk, MeterMap>);
    static_assert(!std::is_constructible_v<BarlineWalk, MeterMap&&>);
}

TEST(MeterDeathTest, BrokenSignaturesStopTheProgram) {
    // This style runs the test binary again for each death check instead of continuing from a bare
    // fork, which matters once threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(TimeSignature(5, 8, {2, 2}), "TimeSignature: the beat groups do not sum to the numerator");
    EXPECT_DEATH(TimeSignature(5, 8, {}), "TimeSignature: the beat groups do not sum to the numerator");
    // The groups {0, 3} do sum to 3, so only the check on each single group can stop this one.
    EXPECT_DEATH(TimeSignature(3, 4, {0, 3}), "TimeSignature: a beat group is below 1");
    EXPECT_DEATH(TimeSignature(0, 4), "TimeSignature: numerator and denominator must be above zero");
    EXPECT_DEATH(TimeSignature(4, 0), "TimeSignature: numerator and denominator must be above zero");
    EXPECT_DEATH(TimeSignature(-3, 4), "TimeSignature: the numerator is negative");
}

TEST(MeterDeathTest, BeatsOutsideTheirBarStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In 6/8 the beats are the two groups of three eighths, so beat 3 is already outside. The text
    // is matched as a regular expression, in which the dots also match themselves.
    EXPECT_DEATH(TimeSignature::sixEight().offset(Fraction(3)), "TimeSignature: beat 3/1 lies outside beats 1...2");
    EXPECT_DEATH(TimeSignature::sixEight().offset(Fraction(1, 2)), "TimeSignature: beat 1/2 lies outside beats 1...2");
    // Beat 4 exists in bars 1 and 2 of this tune but not in bar 3, where 3/4 has begun; the limit
    // comes from the bar asked for.
    EXPECT_DEATH(tuneWithAPickup().position(BeatPosition::barBeat(3, 4.0)), "beat 4/1 lies outside beats 1...3");
    EXPECT_DEATH(tuneWithAPickup().position(BeatPosition::beat(0.5)), "MeterMap: running beat 1/2 is below 1");
}

TEST(MeterDeathTest, BrokenMapsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using S = MeterMap::Segment;
    const TimeSignature& t = TimeSignature::fourFour();
    EXPECT_DEATH(MeterMap(std::vector<S>{}), "MeterMap: no segments");
    EXPECT_DEATH(MeterMap({S(2, t), S(3, t)}), "MeterMap: the first segment does not start at bar 1");
    // Bar 1 is present here, so the rule about the first segment is met and the duplicate start is
    // what stops the program.
    EXPECT_DEATH(MeterMap({S(1, t), S(1, TimeSignature::threeFour())}), "MeterMap: two segments start at one bar");
    EXPECT_DEATH(MeterMap(t, Fraction(-1, 4)), "MeterMap: the anacrusis is negative");
    // The segment's own constructor stops the program, before any map is built.
    EXPECT_DEATH(S(0, t), "MeterMap: a segment starts before bar 1");
}

}  // namespace
}  // namespace fuzzmoor::test

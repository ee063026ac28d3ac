// Written durations and beat positions: the dotting and scaling rules of
// both kinds, the named durations, and the grid the real constructors use.
#include "BrellinSynth/Score/Values/BeatPosition.h"
#include "BrellinSynth/Score/Values/KeySignature.h"
#include "BrellinSynth/Score/Values/NoteDuration.h"
#include "BrellinSynth/Score/Values/RepeatStructure.h"
#include "BrellinSynth/Score/Values/TimeSignature.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Compares written durations and beat positions with values built another way, and checks that
// shared constants come out the same under concurrent first use. A duration is either an exact
// fraction or a real number of beats, and dotting or scaling keeps its kind. Positions given as
// reals are rounded to a fine grid as they are built. The last test runs a race between threads in
// a child process and reads the outcome from its exit code.
TEST(NoteDurationTest, DotsAndScalesBothKinds) {
    struct Case {
        const char* name;
        NoteDuration actual, expected;
    };
    const Case cases[] = {
        {"dotted quarter", NoteDuration::quarter.dotted(), NoteDuration::fraction(Fraction(3, 2))},
        {"double-dotted half", NoteDuration::half.doubleDotted(), NoteDuration::fraction(Fraction(7, 2))},
        {"dotted beats", NoteDuration::beats(1.0).dotted(), NoteDuration::beats(1.5)},
        {"double-dotted beats", NoteDuration::beats(1.0).doubleDotted(), NoteDuration::beats(1.75)},
        {"triplet eighth", NoteDuration::eighth.scaled(Fraction(2, 3)), NoteDuration::fraction(Fraction(1, 3))},
        {"scaled beats take the quotient as a real", NoteDuration::beats(3.0).scaled(Fraction(1, 3)),
         NoteDuration::beats((1.0 / 3.0) * 3.0)},
    };
    // One dot is a factor of 3/2 and two are 7/4, so a half of 2 becomes 7/2. Scaled beats are
    // compared with (1.0 / 3.0) * 3.0, computed in that order, because the quotient is rounded as
    // a double before it is multiplied.
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(NoteDurationTest, ReadsAsRealsAndExactFractions) {
    EXPECT_EQ(NoteDuration::quaver.quarterBeats(), 0.5);
    // The real is kept just as given; no grid rounding happens on this path.
    EXPECT_EQ(NoteDuration::beats(0.3).quarterBeats(), 0.3);
    EXPECT_EQ(NoteDuration::hemidemisemiquaver.exactFraction(), Fraction(1, 16));
    // Even 0.5, which a double holds exactly, gives no fraction: the kind decides, not the value.
    EXPECT_EQ(NoteDuration::beats(0.5).exactFraction(), std::nullopt);
    EXPECT_EQ(NoteDuration::fraction(Fraction(1)).kind(), NoteDuration::Kind::fraction);
    // Each second name is the same value as the first.
    EXPECT_EQ(NoteDuration::doubleWhole, NoteDuration::fraction(Fraction(8)));
    EXPECT_EQ(NoteDuration::semibreve, NoteDuration::whole);
    EXPECT_EQ(NoteDuration::demisemiquaver, NoteDuration::fraction(Fraction(1, 8)));
    EXPECT_EQ(NoteDuration::zero, NoteDuration::fraction(Fraction::zero));
}

TEST(BeatPositionTest, PutsRealsOnTheTimeGrid) {
    EXPECT_EQ(BeatPosition::quarters(1.5), BeatPosition::exactQuarters(Fraction(3, 2)));
    // 0.1 × 2^20 is 104857.6, which rounds to 104858; 104858/1048576 reduces to 52429/524288.
    EXPECT_EQ(BeatPosition::quarters(0.1), BeatPosition::exactQuarters(Fraction(52429, 524288)));
    EXPECT_EQ(BeatPosition::beat(2.25).kind, BeatPosition::Kind(BeatPosition::Beat{Fraction(9, 4)}));
    EXPECT_EQ(BeatPosition::barBeat(3, 2.0).kind, BeatPosition::Kind(BeatPosition::BarBeat{3, Fraction(2)}));
    EXPECT_EQ(BeatPosition::barDivision(3, 1.5).kind,
              BeatPosition::Kind(BeatPosition::BarDivision{3, Fraction(3, 2)}));
    // Equal payloads in different cases are different positions.
    EXPECT_NE(BeatPosition::beat(2.0), BeatPosition::quarters(2.0));
    EXPECT_NE(BeatPosition::barBeat(2, 1.0), BeatPosition::barDivision(2, 1.0));
}

TEST(BeatPositionDeathTest, ANonFiniteOrHugeRealStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(BeatPosition::quarters(std::numeric_limits<double>::infinity()), "not finite or too large");
    // 1e300 is finite, so this reaches the limit on size, where infinity above fails for not being
    // finite.
    EXPECT_DEATH(BeatPosition::barBeat(1, 1e300), "not finite or too large");
}

/// Reads the shared constants on eight threads released together: 0 when
/// every thread saw the same values at the same addresses.
int raceToTheFirstConstants() {
    constexpr int threads = 8;
    // Addresses are kept for the constants handed out by reference, values for the rest. The
    // defaults differ from what the threads store, so a slot left unwritten would be noticed.
    struct Seen {
        const TimeSignature* sixEight;
        const RepeatStructure* none;
        NoteDuration quarter = NoteDuration::zero;
        KeySignature key = KeySignature::cMajor;
        Fraction one;
    };
    // The count must equal the number of threads started: with fewer arrivals they would wait
    // forever.
    std::latch start(threads);
    std::array<Seen, threads> seen{};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The index is captured by value since the loop goes on changing it. The latch and the
        // array are captured by reference, and outlive the threads through the joins below.
        workers.emplace_back([&start, &seen, t] {
            start.arrive_and_wait();
            // Each thread writes only its own element of an array of fixed size, so no lock is
            // needed.
            seen[static_cast<std::size_t>(t)] = {&TimeSignature::sixEight(), &RepeatStructure::none(),
                                                 NoteDuration::crotchet, KeySignature::aFlatMinor, Fraction::one};
        });
    }
    // Joining makes the threads' writes visible here, so the results may be read only after this.
    for (std::thread& w : workers) w.join();
    for (const Seen& s : seen) {
        // The code tells what went wrong: 1 for differing addresses, 2 for wrong contents behind
        // them, 3 for wrong copied values.
        if (s.sixEight != seen[0].sixEight || s.none != seen[0].none) return 1;
        if (*s.sixEight != TimeSignature(6, 8, {3, 3}) || !s.none->isEmpty()) return 2;
        if (s.quarter != NoteDuration::fraction(Fraction(1)) || s.key != KeySignature(-7, KeySignature::Mode::minor) ||
            s.one != Fraction(1))
            return 3;
    }
    return 0;
}

TEST(ScoreValueConstantsTest, AreTheSameWhenEightThreadsReachThemFirst) {
    // In a fresh process (the death-test child), so that no earlier test has
    // made the function-local constants already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The race runs and exits inside the child, so a result of 1, 2 or 3 shows up here as a failed
    // exit code.
    EXPECT_EXIT(std::exit(raceToTheFirstConstants()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace fuzzmoor::test

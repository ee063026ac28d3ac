/*
 * Checks a clock that converts between beats and an engine's count of rendered samples. The engine
 * is advanced by hand in blocks of 64 frames, so musical time moves only when a test steps the
 * driver, and expected sample times can be worked out exactly. A tempo change takes the current
 * beat and sample as its new reference point, so the order of rendering and changing the tempo
 * decides the results. The parameterised cases test rounding and saturation without rendering at
 * all, and the last two tests add threads that change or read one shared clock.
 */
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinClockError.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The ends of the sample range are the results expected for beats too far away to represent.
// Converting an out-of-range double to an integer is undefined in C++, so the clock has to
// saturate before it converts.
constexpr std::int64_t maxSample = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minSample = std::numeric_limits<std::int64_t>::min();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/// Blocks of 64 frames, so any multiple of 64 is a reachable sample time.
EngineRig smallBlockRig(double sampleRate = 48000.0) {
    return EngineRig([sampleRate](SynthesisEngineConfig& config) {
        config.blockSize = 64;
        config.sampleRate = sampleRate;
    });
}

// The target must lie a whole number of blocks ahead of the current time. The division drops a
// remainder, and the assertion at the end then reports that the target was missed.
void renderUntil(EngineRig& rig, std::int64_t sampleTime) {
    const std::int64_t blocks = (sampleTime - rig.engine->currentTime()) / rig.engine->blockSize();
    rig.driver->step(static_cast<int>(blocks));
    ASSERT_EQ(rig.engine->currentTime(), sampleTime);
}

TEST(BrellinClockTest, RebasesOnATempoChangeAsInTheWorkedExample) {
    EngineRig rig = smallBlockRig();
    rig.engine->start();
    renderUntil(rig, 96000);

    // The clock takes the engine's time at its creation, 96000, as beat 0. At 120 bpm and 48 kHz a
    // beat is 24000 samples, which puts beat 1 at 120000.
    BrellinClock clock(rig.engine, 120.0);
    EXPECT_EQ(clock.epoch(), 96000);
    EXPECT_EQ(clock.sampleTime(1.0), 120000);

    renderUntil(rig, 144000);
    EXPECT_EQ(clock.currentBeat(), 2.0);
    clock.setBpm(60.0);
    const BrellinClock::State state = clock.state();
    EXPECT_EQ(state.bpm, 60.0);
    // The new reference point is the beat reached so far, (144000 - 96000) / 24000 = 2, paired
    // with the sample where the tempo changed. Storing both keeps the current beat from jumping.
    EXPECT_EQ(state.beatOffset, 2.0);
    EXPECT_EQ(state.tempoChangeSample, 144000);
    EXPECT_EQ(clock.currentBeat(), 2.0);
    // Beat 3 is one beat past the reference point, and a beat at 60 bpm is 48000 samples: 144000 +
    // 48000.
    EXPECT_EQ(clock.nextBeat(), 192000);
    // Earlier beats are extrapolated at the new tempo; the old one is forgotten.
    EXPECT_EQ(clock.sampleTime(1.0), 96000);
    // The epoch stays the sample at creation. It equals the sample time of beat 1 here by
    // coincidence; beat 0 would now extrapolate to 144000 - 2 * 48000 = 48000.
    EXPECT_EQ(clock.epoch(), 96000);

    renderUntil(rig, 168000);
    EXPECT_EQ(clock.currentBeat(), 2.5);
}

TEST(BrellinClockTest, StandsStillWhileTheEngineDoesNotRender) {
    EngineRig rig = smallBlockRig();
    BrellinClock clock(rig.engine, 120.0);
    EXPECT_EQ(clock.currentBeat(), 0.0);
    EXPECT_EQ(clock.nextBeat(), 24000);

    rig.engine->start();
    EXPECT_EQ(clock.currentBeat(), 0.0) << "started, but nothing rendered yet";
    rig.driver->step(375);  // 24000 frames: one beat
    EXPECT_EQ(clock.currentBeat(), 1.0);

    // Moves 640 samples past beat 1, so the readings after the stop lie between beats and the next
    // beat is the second, at 48000.
    rig.driver->step(10);
    rig.engine->stop();
    const double beat = clock.currentBeat();
    const std::int64_t next = clock.nextBeat();
    EXPECT_EQ(next, 48000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(clock.nextBeat(), next);
        EXPECT_EQ(clock.currentBeat(), beat);
    }
}

struct ConversionCase {
    const char* name;
    enum { sampleTime, nextBeat } operation;
    // Empty is meaningful only for nextBeat, where it asks for the beat after the current one. The
    // sampleTime cases dereference it, so they must give a value.
    std::optional<double> beats;
    std::int64_t expected;
};

// GoogleTest finds this by name lookup and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class BrellinClockConversion : public testing::TestWithParam<ConversionCase> {};

// At 60 bpm on a 32768 Hz engine a beat is 32768 samples, and beat positions
// of whole and half samples are exact doubles, so the rounding is what is seen.
TEST_P(BrellinClockConversion, GivesTheSampleTime) {
    const ConversionCase& c = GetParam();
    EngineRig rig = smallBlockRig(32768.0);
    // The engine has not rendered, so beat 0 is sample 0 and a beat b lies at b * 32768.
    BrellinClock clock(rig.engine, 60.0);
    const std::int64_t result =
        c.operation == ConversionCase::sampleTime ? clock.sampleTime(*c.beats) : clock.nextBeat(c.beats);
    EXPECT_EQ(result, c.expected);
}

// The length of one sample in beats. It is a power of two, so the small multiples used below carry
// no rounding error of their own.
constexpr double sample = 1.0 / 32768.0;

// Halves round away from zero, so 2.5 samples give 3 and -2.5 give -3. The range ends are uneven:
// 2^48 beats are 2^63 samples, one more than the maximum, while -2^63 is exactly the minimum. NaN
// gives 0. The next beat is strictly later than the given one, so 3.0 leads to 4 and -2.0 to -1.
// The case names become test names and must stay unique, with letters, digits and underscores
// only.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrellinClockConversion,
    testing::Values(
        ConversionCase{"half_sample_up", ConversionCase::sampleTime, 0.5 * sample, 1},
        ConversionCase{"half_sample_down", ConversionCase::sampleTime, -0.5 * sample, -1},
        ConversionCase{"two_and_a_half_up", ConversionCase::sampleTime, 2.5 * sample, 3},
        ConversionCase{"two_and_a_half_down", ConversionCase::sampleTime, -2.5 * sample, -3},
        ConversionCase{"below_half", ConversionCase::sampleTime, 0.25 * sample, 0},
        ConversionCase{"two_to_the_62_fits", ConversionCase::sampleTime, 0x1p47, std::int64_t{1} << 62},
        ConversionCase{"two_to_the_63_saturates", ConversionCase::sampleTime, 0x1p48, maxSample},
        ConversionCase{"minus_two_to_the_63_fits", ConversionCase::sampleTime, -0x1p48, minSample},
        ConversionCase{"huge_saturates_up", ConversionCase::sampleTime, 1e300, maxSample},
        ConversionCase{"huge_saturates_down", ConversionCase::sampleTime, -1e300, minSample},
        ConversionCase{"infinity", ConversionCase::sampleTime, inf, maxSample},
        ConversionCase{"minus_infinity", ConversionCase::sampleTime, -inf, minSample},
        ConversionCase{"nan", ConversionCase::sampleTime, nan, 0},
        ConversionCase{"next_after_whole", ConversionCase::nextBeat, 3.0, 4 * 32768},
        ConversionCase{"next_after_almost_whole", ConversionCase::nextBeat, 3.999, 4 * 32768},
        ConversionCase{"next_after_negative_half", ConversionCase::nextBeat, -0.5, 0},
        ConversionCase{"next_after_negative_whole", ConversionCase::nextBeat, -2.0, -32768},
        ConversionCase{"next_after_current", ConversionCase::nextBeat, std::nullopt, 32768},
        ConversionCase{"next_after_huge", ConversionCase::nextBeat, 1e300, maxSample},
        ConversionCase{"next_after_nan", ConversionCase::nextBeat, nan, 0}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(BrellinClockTest, ASecondChangeAtTheSameSampleKeepsTheBeatOffset) {
    EngineRig rig = smallBlockRig();
    rig.engine->start();
    BrellinClock clock(rig.engine, 120.0);
    rig.driver->step(1000);  // 64000 frames: 2 2/3 beats at 120

    const double before = clock.currentBeat();
    clock.setBpm(90.0);
    const BrellinClock::State first = clock.state();
    EXPECT_EQ(first.beatOffset, before);
    EXPECT_EQ(clock.currentBeat(), before);

    // Nothing is rendered between the two changes, so no samples have passed since the first and
    // the offset must come back exactly equal, without drift.
    clock.setBpm(150.0);
    const BrellinClock::State second = clock.state();
    EXPECT_EQ(second.beatOffset, first.beatOffset);
    EXPECT_EQ(second.tempoChangeSample, first.tempoChangeSample);
    EXPECT_EQ(second.bpm, 150.0);
}

TEST(BrellinClockTest, TempoThatIsNotAFinitePositiveNumberIsIgnoredAndRefusedAtCreation) {
    EngineRig rig = smallBlockRig();
    rig.engine->start();
    BrellinClock clock(rig.engine, 120.0);
    rig.driver->step(100);
    // Gives the clock a reference point away from zero, at sample 6400, and the next 100 blocks
    // move the engine on to 12800. A rejected tempo that still rebased would therefore show up in
    // the state.
    clock.setBpm(100.0);
    rig.driver->step(100);
    const BrellinClock::State before = clock.state();

    for (const double bad : {0.0, -0.0, -1.0, nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        clock.setBpm(bad);
        // The same rule has to hold for a tempo computed by a function, not just for one passed in
        // directly.
        clock.modifyBpm([bad](double) { return bad; });
        const BrellinClock::State after = clock.state();
        EXPECT_EQ(after.bpm, before.bpm);
        EXPECT_EQ(after.beatOffset, before.beatOffset);
        EXPECT_EQ(after.tempoChangeSample, before.tempoChangeSample);

        try {
            BrellinClock refused(rig.engine, bad);
            // Reached only if the constructor returned instead of throwing.
            ADD_FAILURE() << "a clock was made";
        } catch (const BrellinClockError& error) {
            EXPECT_EQ(error.kind(), BrellinClockError::Kind::invalidTempo);
            // NaN never equals itself, so that case needs its own check that the error carries the
            // refused tempo.
            EXPECT_TRUE(error.tempo() == bad || (std::isnan(bad) && std::isnan(error.tempo())));
        }
    }
    // The smallest normal tempo: a subnormal one reads as 0 on a thread that flushes denormals.
    EXPECT_NO_THROW(BrellinClock(rig.engine, std::numeric_limits<double>::min()));
}

TEST(BrellinClockTest, ModifyingTheTempoRebasesAndLosesNoConcurrentChange) {
    EngineRig rig = smallBlockRig();
    rig.engine->start();
    BrellinClock clock(rig.engine, 120.0);
    rig.driver->step(375);  // one beat at 120

    clock.modifyBpm([](double bpm) { return bpm * 2.0; });
    EXPECT_EQ(clock.bpm(), 240.0);
    EXPECT_EQ(clock.state().beatOffset, 1.0);
    // The change happened on beat 1, at sample 24000, and at 240 bpm a beat lasts 12000 samples.
    EXPECT_EQ(clock.nextBeat(), 24000 + 12000);

    // Each of two threads adds 1 bpm many times; an update computed from a
    // tempo another thread has since replaced must be redone, not written.
    constexpr int additions = 5000;
    auto add = [&clock] {
        for (int i = 0; i < additions; ++i) clock.modifyBpm([](double bpm) { return bpm + 1.0; });
    };
    std::thread a(add), b(add);
    a.join();
    b.join();
    // Whole numbers of this size are exact in a double, so a single lost addition would make the
    // result differ from 10240.
    EXPECT_EQ(clock.bpm(), 240.0 + 2 * additions);
}

TEST(BrellinClockTest, CurrentBeatNeverDecreasesWhileTempoChangesRaceTheRender) {
    EngineRig rig = smallBlockRig();
    rig.engine->start();
    BrellinClock clock(rig.engine, 120.0);

    std::atomic<bool> done{false};
    auto changer = [&](std::vector<double> tempos) {
        // The flag is read once per round through the tempos, so a thread may still finish its
        // round after done is set.
        while (!done.load())
            for (const double bpm : tempos) clock.setBpm(bpm);
    };
    // One thread sets slow tempos and the other fast ones, so a reader that combined the tempo of
    // one change with the reference point of another would be likely to see the beat jump.
    std::thread slowDown(changer, std::vector<double>{40.0, 60.0, 90.0});
    std::thread speedUp(changer, std::vector<double>{300.0, 177.7, 1000.0});

    std::atomic<long> reads{0};
    std::atomic<long> decreases{0};
    std::thread reader([&] {
        double last = clock.currentBeat();
        while (!done.load()) {
            const double beat = clock.currentBeat();
            // An equal reading is fine, since the beat stands still between blocks. Decreases are
            // counted here and checked once after the threads have ended.
            if (beat < last) decreases.fetch_add(1);
            last = beat;
            reads.fetch_add(1);
        }
    });

    for (int block = 0; block < 3000; ++block) rig.driver->step(1);
    // Must come before the joins, because the three threads loop until they see it.
    done.store(true);
    slowDown.join();
    speedUp.join();
    reader.join();

    EXPECT_EQ(decreases.load(), 0) << "in " << reads.load() << " reads";
    // A clock stuck at 0 would also never decrease, so this confirms that it moved.
    EXPECT_GT(clock.currentBeat(), 0.0);
    rig.engine->stop();
}

}  // namespace
}  // namespace fuzzmoor::test

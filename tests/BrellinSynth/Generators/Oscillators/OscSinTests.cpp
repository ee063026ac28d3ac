/*
 * Checks the sine oscillator from its phase arithmetic up to whole rendered blocks. Start phases
 * are given in cycles, but the running phase is a position in table frames, 0 up to 32768 for the
 * shared sine, so expected values are written as T(k) for frame k. The audio form reads the table
 * and then advances sample by sample, while the control form advances one control block, reads
 * once and ramps to that value. The later tests cover user-supplied and invalidated tables, first
 * use from several threads, and pulls that must neither depend on block splits nor allocate.
 */
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <latch>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Non-finite inputs used to show that a bad phase or frequency does not reach the table index.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double rate = 48000.0;
// A quarter cycle per sample is 8192 frames of the 32768-frame table, so reads fall exactly on the
// frames for 0, 1, 0 and -1.
constexpr double quarterRate = rate / 4.0;

// Catalogue row for the audio form. The factory returns a new oscillator on each call and does not
// use the harness.
FUZZMOOR_CONFORMANCE_ROW(OscSinAudio) {
    ConformanceRow row;
    row.name = "OscSin.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<OscSin::Audio>(OscSin::Parameters{.freq = 441.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(OscSinControl) {
    ConformanceRow row;
    row.name = "OscSin.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<OscSin::Control>(OscSin::Parameters{.freq = 5.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    };
    // The control form belongs to a different rate class from the audio row, as it works in whole
    // control blocks.
    row.rateClass = RateClass::controlBlockControl;
    return row;
}

// Pulls one segment, 512 samples unless told otherwise, and returns its first channel. Phase and
// ramp state stay in the generator for the next call.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// Fills a table with one value. The index runs over frames times channels, so a stereo table is
// filled completely as well. Some callers ask for shapes that the oscillator must refuse.
std::shared_ptr<BrellinBuffer> constantTable(std::int64_t frames, double value, int channels = 1) {
    auto table = std::make_shared<BrellinBuffer>(frames, channels);
    for (std::int64_t i = 0; i < table->totalSampleCount(); ++i) table->setValue(value, i);
    return table;
}

/// Frame k of the shared sine.
double T(std::int64_t k) { return (*OscSin::sharedSineTable())[k & 32767]; }

// ---- The oscillator base ------------------------------------------------------

TEST(OscillatorBaseTest, StartPhaseKeepsTheSignedFractionInOneCycle) {
    // The start phase keeps its fraction counted upwards from the integer below, so -0.25 becomes
    // 0.75. -1e-17 is the awkward one: adding 1 rounds to exactly 1.0, which is outside the cycle
    // and has to become 0. NaN and infinity also start at 0.
    const struct {
        double phase, expected;
    } cases[] = {{2.5, 0.5}, {-0.25, 0.75}, {1.0, 0.0}, {0.25, 0.25}, {-3.0, 0.0}, {-1e-17, 0.0}, {nan, 0.0}, {-inf, 0.0}};
    for (const auto& c : cases) EXPECT_EQ(OscillatorBase::startPhase(c.phase), c.expected) << "phase " << c.phase;
}

// A single addition and wrap must cope with steps of several cycles: 0.5 - 3.25 is -2.75, which
// wraps to 0.25. A step that is not finite leaves the phase where it was. The 2e15 case is still
// exact, because doubles of that size are 0.25 apart.
TEST(OscillatorBaseTest, CyclePhaseAdvanceWrapsIntoOneCycle) {
    const struct {
        double phase, increment, expected;
    } cases[] = {
        {0.75, 0.5, 0.25},   {0.25, -0.5, 0.75},  {0.5, 0.25, 0.75}, {0.5, 3.25, 0.75},
        {0.5, -3.25, 0.25},  {0.5, 0.5, 0.0},     {0.0, -1e-17, 0.0}, {0.5, nan, 0.5},
        {0.5, inf, 0.5},     {0.25, 2e15 + 0.5, 0.75},
    };
    for (const auto& c : cases) {
        const double p = OscillatorBase::advanceCyclePhase(c.phase, c.increment);
        EXPECT_EQ(p, c.expected) << c.phase << " + " << c.increment;
        // The upper bound is strict: a phase of exactly 1.0 would stand for one frame past the
        // table's end.
        EXPECT_TRUE(p >= 0.0 && p < 1.0);
    }
}

// ---- OscSin.Audio on the shared table ------------------------------------------

struct AudioCase {
    // Becomes the last part of the GoogleTest case name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    double freq;
    // In cycles, not in table frames: 0.25 starts at frame 8192.
    double phase;
    std::vector<double> expected;  // the first samples, `none` interpolation
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own and only carries the AudioCase parameter.
class OscSinAudioCaseTest : public testing::TestWithParam<AudioCase> {};

// Compares the first samples with the list, then checks the range of the whole block and the final
// phase. The small tolerance allows for table entries near a zero crossing that are not exactly 0.
TEST_P(OscSinAudioCaseTest, ReadsTheExpectedFrames) {
    const AudioCase& c = GetParam();
    GeneratorHarness h;
    auto osc = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = c.freq, .phase = c.phase, .interpolation = TableInterpolation::none});
    const std::vector<double> out = pullOnce(h, osc);
    for (std::size_t j = 0; j < c.expected.size(); ++j) EXPECT_NEAR(out[j], c.expected[j], 1e-15) << "sample " << j;
    // Written as a positive range test so that a NaN sample fails it too.
    for (double v : out) ASSERT_TRUE(v >= -1.0 && v <= 1.0);
    EXPECT_TRUE(osc->phase() >= 0.0 && osc->phase() < 32768.0) << osc->phase();
}

// The frequency of 2.25 times the sample rate moves 2.25 tables per sample and must read like a
// quarter. Infinite and NaN frequencies advance by nothing and so repeat the start value.
INSTANTIATE_TEST_SUITE_P(
    Cases, OscSinAudioCaseTest,
    testing::Values(AudioCase{"QuarterRate", quarterRate, 0.0, {0, 1, 0, -1, 0, 1, 0, -1}},
                    AudioCase{"StartQuarter", quarterRate, 0.25, {1, 0, -1, 0, 1}},
                    AudioCase{"StartMinusQuarter", quarterRate, -0.25, {-1, 0, 1, 0, -1}},
                    AudioCase{"ZeroFrequencyRepeats", 0.0, 0.25, {1, 1, 1, 1, 1}},
                    AudioCase{"NegativeRunsBackwards", -quarterRate, 0.0, {0, -1, 0, 1, 0, -1}},
                    AudioCase{"AboveTheSampleRate", 2.0 * rate + quarterRate, 0.0, {0, 1, 0, -1, 0}},
                    AudioCase{"NonFiniteFrequencyHolds", inf, 0.25, {1, 1, 1, 1}},
                    AudioCase{"NanFrequencyHolds", nan, -0.25, {-1, -1, -1}},
                    AudioCase{"NanStartPhaseStartsAtZero", quarterRate, nan, {0, 1, 0, -1}}),
    [](const testing::TestParamInfo<AudioCase>& info) { return info.param.name; });

TEST(OscSinAudioTest, LinearBetweenFramesIsTheirMean) {
    // 1.5 frames per sample: odd samples fall half-way.
    GeneratorHarness h;
    auto osc = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = rate * 1.5 / 32768.0, .interpolation = TableInterpolation::linear});
    const std::vector<double> out = pullOnce(h, osc);
    for (int j = 0; j < 512; ++j) {
        // Integer division gives the frame below the read position: sample 3 is at 4.5, so k is 4
        // and the result is the mean of frames 4 and 5.
        const std::int64_t k = 3 * j / 2;
        // On a whole frame the interpolation must return the stored value bit for bit.
        if (j % 2 == 0) ASSERT_EQ(out[j], T(k)) << "sample " << j;
        else ASSERT_NEAR(out[j], 0.5 * (T(k) + T(k + 1)), 1e-16) << "sample " << j;
    }
}

TEST(OscSinAudioTest, CubicPassesThroughFramesAndFollowsTheSine) {
    GeneratorHarness h;
    // An ordinary frequency lands between frames, so this compares the interpolated curve with the
    // true sine.
    auto osc = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = 441.0, .phase = 0.3, .interpolation = TableInterpolation::cubic});
    const std::vector<double> out = pullOnce(h, osc);
    for (int j = 0; j < 512; ++j)
        ASSERT_NEAR(out[j], std::sin(2.0 * std::numbers::pi * (0.3 + 441.0 * j / rate)), 1e-9) << "sample " << j;

    // Steps of 8192 frames have no fractional part, so the cubic read must reduce to the frame
    // itself. T masks its index, which is why 8192 * j may run past the table's end.
    auto onFrames = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = quarterRate, .interpolation = TableInterpolation::cubic});
    const std::vector<double> frames = pullOnce(h, onFrames);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(frames[j], T(8192 * j));
}

TEST(OscSinAudioTest, ShortGeneratorFrequencyAdvancesByNothingOnTheMissingSamples) {
    GeneratorHarness h;
    auto freq = TestSource::constant(quarterRate);
    // Only samples 0 and 1 get a frequency. Each moves the phase by 8192 after its read, so from
    // sample 2 on the read stays at frame 16384.
    freq->returnsAtMost = 2;
    auto osc = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = freq, .interpolation = TableInterpolation::none, .mul = 2.0});
    const std::vector<double> out = pullOnce(h, osc);
    EXPECT_EQ(out[0], 2.0 * T(0));
    EXPECT_EQ(out[1], 2.0 * T(8192));
    for (int j = 2; j < 512; ++j) ASSERT_EQ(out[j], 2.0 * T(16384)) << "sample " << j;
    EXPECT_EQ(osc->phase(), 16384.0);
}

// Phase 0.25 sits on the frame holding exactly 1. The second block would show a phase that had
// moved at the end of the first.
TEST(OscSinAudioTest, GeneratorFrequencyWithoutChannelRepeatsOneValue) {
    GeneratorHarness h;
    auto freq = TestSource::constant(quarterRate);
    freq->returns = TestSource::Returns::noChannel;
    auto osc = std::make_shared<OscSin::Audio>(OscSin::Parameters{.freq = freq, .phase = 0.25});
    for (int block = 0; block < 2; ++block)
        for (double v : pullOnce(h, osc)) ASSERT_EQ(v, 1.0);
}

TEST(OscSinAudioTest, GeneratorFrequencyIsReadPerSample) {
    // A quarter of the rate on even samples, nothing on odd ones: two samples per step.
    GeneratorHarness h;
    auto freq = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? quarterRate : 0.0; });
    auto osc = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = freq, .interpolation = TableInterpolation::none});
    const std::vector<double> out = pullOnce(h, osc, 16);
    // Since the advance follows the read, sample 1 is the first to show a step: (j + 1) / 2 gives
    // 0, 1, 1, 2, 2 for the first five samples.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(out[j], T(8192 * ((j + 1) / 2))) << "sample " << j;
}

// ---- Tables --------------------------------------------------------------------

TEST(OscSinTableTest, OneFrameTableGivesAConstant) {
    // One is a power of two, so a single frame is a legal table. Each neighbour the interpolation
    // asks for wraps back to that same frame.
    for (const TableInterpolation kind : {TableInterpolation::none, TableInterpolation::linear, TableInterpolation::cubic}) {
        GeneratorHarness h;
        auto osc = std::make_shared<OscSin::Audio>(
            OscSin::Parameters{.freq = 1234.5, .phase = 0.3, .interpolation = kind, .table = constantTable(1, 0.7)});
        // Catmull-Rom's weights sum to 1 only up to rounding.
        const double tolerance = kind == TableInterpolation::cubic ? 1e-15 : 0.0;
        for (double v : pullOnce(h, osc)) ASSERT_NEAR(v, 0.7, tolerance);
    }
}

TEST(OscSinTableTest, SetPhaseKeepsTheReadPositionInsideTheTable) {
    // A position set from outside wraps as the phase advance wraps; one that
    // is not finite, or beyond any integer, must never become a table index.
    const struct {
        // Positions are in frames: 40000.5 - 32768 is 7232.5, and -8192 wraps up to 24576. Adding
        // 32768 to -1e-12 rounds to 32768 itself, which is one past the last frame and must become
        // 0.
        double set, expected;
    } cases[] = {{8192.0, 8192.0}, {40000.5, 7232.5}, {-8192.0, 24576.0}, {3.0 * 32768.0, 0.0}, {-1e-12, 0.0},
                 {1e300, 0.0},     {-1e300, 0.0},     {nan, 0.0},         {inf, 0.0},           {-inf, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set);
        GeneratorHarness h;
        // Cubic reads the most neighbours around the position, so it is the kind most likely to
        // show an index outside the table.
        auto osc = std::make_shared<OscSin::Audio>(
            OscSin::Parameters{.freq = quarterRate, .interpolation = TableInterpolation::cubic});
        osc->setPhase(c.set);
        EXPECT_EQ(osc->phase(), c.expected);
        const std::vector<double> out = pullOnce(h, osc, 4);
        // Cubic weights can overshoot a frame's value by rounding, hence the small margin around
        // 1.
        for (double v : out) ASSERT_TRUE(v >= -1.0 - 1e-12 && v <= 1.0 + 1e-12) << v;
        EXPECT_TRUE(osc->phase() >= 0.0 && osc->phase() < 32768.0) << osc->phase();
    }
}

TEST(OscSinTableTest, OwnTableIsReadWithTheMask) {
    // 4 frames 0, 1, 2, 3 at one frame per sample: the read wraps to frame 0.
    auto table = std::make_shared<BrellinBuffer>(4, 1);
    table->fill([](std::int64_t i, std::int64_t) { return static_cast<double>(i); });
    GeneratorHarness h;
    // Phase 0.5 of four frames is frame 2, so the sequence begins with 2 and 3 before it wraps.
    auto osc = std::make_shared<OscSin::Audio>(OscSin::Parameters{
        .freq = rate / 4.0, .phase = 0.5, .interpolation = TableInterpolation::none, .table = table});
    EXPECT_EQ(pullOnce(h, osc, 6), (std::vector<double>{2, 3, 0, 1, 2, 3}));
    // Half-way between frame 3 and frame 0: linear reads across the wrap.
    auto between = std::make_shared<OscSin::Audio>(OscSin::Parameters{
        .freq = 0.0, .phase = 3.5 / 4.0, .interpolation = TableInterpolation::linear, .table = table});
    // The position is 3.5: half of frame 3 plus half of frame 0 is 1.5.
    EXPECT_EQ(pullOnce(h, between, 1)[0], 1.5);
}

// The read wraps by masking the index, which only works for a power-of-two length. The second
// table has a valid length, so its two channels alone cause the stop. EXPECT_DEATH runs each
// statement in a child process and matches the text against its error output.
TEST(OscSinTableDeathTest, TableThatIsNotMonoPowerOfTwoStopsTheProgram) {
    EXPECT_DEATH(OscSin::Audio(OscSin::Parameters{.freq = 1.0, .table = constantTable(1000, 0.0)}), "power-of-two");
    EXPECT_DEATH(OscSin::Control(OscSin::Parameters{.freq = 1.0, .table = constantTable(1024, 0.0, 2)}), "mono");
}

TEST(OscSinTableTest, InvalidatedTableSilencesAudioAndHoldsItsPhase) {
    auto table = std::make_shared<BrellinBuffer>(1024, 1);
    table->fillSine();
    GeneratorHarness h;
    auto osc = std::make_shared<OscSin::Audio>(
        OscSin::Parameters{.freq = 100.0, .table = table, .mul = 2.0, .add = 0.5});
    // Moves the phase away from 0 first, so that a held phase can be told from a reset one.
    pullOnce(h, osc, 100);
    const double phase = osc->phase();
    table->invalidate();
    // Comparing bits also rejects -0.0, which an ordinary comparison would accept as 0.
    for (double v : pullOnce(h, osc)) ASSERT_EQ(std::bit_cast<std::uint64_t>(v), 0u);  // +0, not even the add
    EXPECT_EQ(osc->phase(), phase);
}

TEST(OscSinTableTest, InvalidatedTableRampsControlTowardsTheStageOfZero) {
    auto table = std::make_shared<BrellinBuffer>(1024, 1);
    table->fillSine();
    GeneratorHarness h({.controlBlockSize = 64});
    auto osc = std::make_shared<OscSin::Control>(OscSin::Parameters{
        .freq = rate / 512.0, .interpolation = TableInterpolation::none, .table = table, .mul = 2.0, .add = 0.5});
    pullOnce(h, osc, 64);
    // The ramp target is kept before mul and add, so it equals the bare table frame.
    const double from = osc->rampTarget();
    ASSERT_EQ(from, (*table)[128]);
    table->invalidate();
    const std::vector<double> out = pullOnce(h, osc, 64);
    // The lost table counts as a target of 0. The ramp therefore goes from the old target to 0,
    // and mul and add still apply, unlike in the audio form.
    for (int j = 0; j < 64; ++j) ASSERT_NEAR(out[j], 2.0 * (from + (j + 1) * (0.0 - from) / 64) + 0.5, 1e-15);
    EXPECT_EQ(out[63], 0.5);
    EXPECT_EQ(osc->phase(), 256.0);  // still advancing
}

// The shared sine is built on demand, so constructing oscillators on several threads at once must
// still end in one table.
TEST(OscSinSharedTableTest, EightThreadsBuildingAtOnceShareOneTable) {
    constexpr int threads = 8;
    std::latch start(threads);
    // Sized before the threads start: each one writes only its own element, and the vector does
    // not move under them, so no lock is needed.
    std::vector<std::shared_ptr<BrellinBuffer>> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // Holds each thread until the eighth arrives, so that the constructors run as close
            // together as possible.
            start.arrive_and_wait();
            seen[t] = OscSin::Audio(OscSin::Parameters{.freq = 1.0}).table();
        });
    // The joins must come before the checks, as they make the threads' writes to seen visible
    // here.
    for (auto& w : workers) w.join();
    for (const auto& table : seen) EXPECT_EQ(table.get(), OscSin::sharedSineTable().get());
    const BrellinBuffer& shared = *OscSin::sharedSineTable();
    // T relies on this length when it masks with 32767. The peaks at one quarter and three
    // quarters are exact, which the tests comparing with 1 depend on.
    EXPECT_EQ(shared.count(), 32768);
    EXPECT_EQ(shared.channelCount(), 1);
    EXPECT_EQ(shared[8192], 1.0);
    EXPECT_EQ(shared[24576], -1.0);
}

// ---- OscSin.Control ---------------------------------------------------------------

TEST(OscSinControlTest, AdvancesABlockThenRampsToTheTableValue) {
    GeneratorHarness h({.controlBlockSize = 64});
    // One control block of 64 samples moves an eighth of a cycle, or 4096 frames.
    auto osc = std::make_shared<OscSin::Control>(
        OscSin::Parameters{.freq = rate / 512.0, .interpolation = TableInterpolation::none});
    // One 512-sample segment: eight control blocks, T[4096], T[8192], ... by ramps from 0.
    const std::vector<double> out = pullOnce(h, osc);
    double from = 0.0;
    for (int b = 0; b < 8; ++b) {
        // The first target is frame 4096 and not frame 0, because the block advances before it
        // reads. The eighth target is frame 32768, which wraps to frame 0.
        const double to = T(4096 * (b + 1));
        for (int j = 0; j < 64; ++j)
            ASSERT_NEAR(out[64 * b + j], from + (j + 1) * (to - from) / 64, 1e-15) << "block " << b << " sample " << j;
        // The last sample must hit the target exactly, so that rounding does not build up from one
        // ramp to the next.
        EXPECT_EQ(out[64 * b + 63], to);
        from = to;
    }
    EXPECT_EQ(osc->previousOutputValue(), T(0));
}

// Two values are remembered, the ramp target before mul and add and the last output after them.
// Here they are 1 and 2 * 1 + 0.5 = 2.5. Starting the next ramp from 2.5 would apply the stage
// twice.
TEST(OscSinControlTest, PreviousOutputIsAfterTheStageAndTheNextRampStartsFromTheTarget) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto osc = std::make_shared<OscSin::Control>(OscSin::Parameters{
        .freq = rate / 256.0, .interpolation = TableInterpolation::none, .mul = 2.0, .add = 0.5});
    pullOnce(h, osc, 64);  // to T[8192] = 1
    EXPECT_EQ(osc->rampTarget(), 1.0);
    EXPECT_EQ(osc->previousOutputValue(), 2.5);
    const std::vector<double> out = pullOnce(h, osc, 64);  // 1 down to T[16384]
    const double to = T(16384);
    // First step of the second ramp: close to 2 * 63/64 + 0.5, about 2.47.
    EXPECT_NEAR(out[0], 2.0 * (1.0 + (to - 1.0) / 64) + 0.5, 1e-15);
    EXPECT_EQ(osc->previousOutputValue(), out[63]);
}

// ---- Whole or split, allocation -------------------------------------------------

TEST(OscSinAudioTest, PulledWholeOrSplitAt1And300GivesTheSameBits) {
    // The frequency changes after 97 samples and takes the values -700, 2300, 5300, 8300 and
    // 11300. The steps fall inside blocks and segments, and the negative one runs the table
    // backwards.
    auto steppedFreq = [] {
        auto f = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 200.0 + 3000.0 * ((i / 97) % 5) - 900.0; });
        f->running = true;
        return f;
    };
    // These are factories and not values, so each run gets its own frequency source in its
    // starting state.
    const std::vector<std::function<ValidGeneratorInput()>> frequencies = {[] { return ValidGeneratorInput(441.0); },
                                                                             [&] { return ValidGeneratorInput(steppedFreq()); }};
    for (const TableInterpolation kind : {TableInterpolation::none, TableInterpolation::linear, TableInterpolation::cubic}) {
        for (const auto& freq : frequencies) {
            // Renders four blocks with a new harness and oscillator, joining the segments in
            // order. Whole and split runs then differ only in how each 512-sample block is cut.
            auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
                GeneratorHarness h;
                auto osc = std::make_shared<OscSin::Audio>(
                    OscSin::Parameters{.freq = freq(), .phase = 0.1, .interpolation = kind, .mul = 0.5, .add = 0.5});
                std::vector<double> out;
                for (int b = 0; b < 4; ++b)
                    for (const GeneratorHarness::Pulled& p : h.pull(osc, segments))
                        out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
                return out;
            };
            const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
            const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
            ASSERT_EQ(whole.size(), 2048u);
            ASSERT_EQ(split.size(), whole.size());
            // Bit comparison is stricter than ==, since it also separates +0 from -0.
            EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
        }
    }
}

TEST(OscSinAllocationTest, PullsAllocateNothing) {
    GeneratorHarness h;
    // Swings between -400 and 400, so the frequency also turns negative. The same source serves as
    // frequency for some generators and as mul for others.
    auto freq = TestSource::sine({.frequency = 3.0, .amplitude = 400.0});
    auto ownTable = std::make_shared<BrellinBuffer>(64, 1);
    std::vector<std::shared_ptr<Generator>> generators;
    for (const TableInterpolation kind : {TableInterpolation::none, TableInterpolation::linear, TableInterpolation::cubic}) {
        generators.push_back(std::make_shared<OscSin::Audio>(OscSin::Parameters{.freq = freq, .interpolation = kind}));
        generators.push_back(std::make_shared<OscSin::Audio>(
            OscSin::Parameters{.freq = 5.0, .interpolation = kind, .table = ownTable, .mul = freq, .add = 1.0}));
        generators.push_back(std::make_shared<OscSin::Control>(OscSin::Parameters{.freq = freq, .interpolation = kind}));
        generators.push_back(
            std::make_shared<OscSin::Control>(OscSin::Parameters{.freq = 5.0, .interpolation = kind, .mul = 0.5}));
    }
    // Building the segment list allocates, so it is done before the guard exists.
    const auto segments = GeneratorHarness::variedSegments();
    {
        // The guard's scope holds just the pull, leaving out the set-up above and the clean-up
        // after it.
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

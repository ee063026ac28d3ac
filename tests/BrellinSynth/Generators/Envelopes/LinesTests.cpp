/*
 * Checks three control-rate ramp generators sample by sample at 48 kHz: a linear line, an
 * exponential line and an open-ended ramp that grows by a rate. Most tests build a generator, pull
 * it through the blocks helper and compare the copied samples with values worked out from the
 * sample count. One test instead runs a line inside an engine rig, to see its done action remove
 * the synthesizer. The rows at the end register one instance of each generator with the
 * conformance catalogue.
 */
#include "BrellinSynth/Engine/Nodes/ClosureSynthesizer.h"
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Generators/Envelopes/ExponentialLine.h"
#include "BrellinSynth/Generators/Envelopes/Line.h"
#include "BrellinSynth/Generators/Envelopes/RateRamp.h"
#include "Platform/SerialQueue.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/GuardedRender.h"
#include "tests/support/TestSignals.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace fuzzmoor::test {
namespace {

using brellin::DoneAction;
namespace Line = brellin::Line;
namespace ExponentialLine = brellin::ExponentialLine;
namespace RateRamp = brellin::RateRamp;
using namespace std::chrono_literals;

/// `blocks` blocks of `count` samples, each a new segment, pulled under the guard.
std::vector<std::vector<double>> blocks(GeneratorHarness& h, brellin::Generator& generator, int blocks,
                                        int count = 512) {
    std::vector<std::vector<double>> out;
    for (int b = 0; b < blocks; ++b) {
        // Declared outside the guarded scope so that it outlives it: only the pull runs under the
        // guard, while the copy into out, which allocates, comes after the guard has ended.
        brellin::BlockResult result;
        {
            AllocationGuard guard;
            result = generator.calculatedSamples(h.beginSegment({0, count}), count);
        }
        out.emplace_back(result.channel(0), result.channel(0) + count);
    }
    return out;
}

// 48 000 samples are 93.75 blocks of 512. The line steps before it writes, so sample n (from 0)
// holds (n + 1) / 48000: block 92 ends at 47616 / 48000 = 0.992, and the end is reached at sample
// 383 of block 93 and held from there.
TEST(LineTest, ALineArrivesOnTheBlockThatReachesItsDuration) {
    GeneratorHarness h;
    auto line = Line::Control::make({.start = 0.0, .end = 1.0, .dur = 1.0, .doneAction = DoneAction::freeNode});
    const auto out = blocks(h, *line, 96);
    EXPECT_EQ(out[0][511], 512.0 / 48000.0);
    EXPECT_DOUBLE_EQ(out[0][0], 1.0 / 48000.0);
    EXPECT_LT(out[92][511], 1.0);
    EXPECT_EQ(out[93][511], 1.0);  // the 94th block: 48 128 samples
    EXPECT_EQ(out[94], std::vector<double>(512, 1.0));
    EXPECT_TRUE(line->hasArrived());
    EXPECT_TRUE(line->isDone());
}

TEST(LineTest, AFinishedLinesSynthesizerIsFreed) {
    EngineRig rig;
    rig.engine->start();
    auto synth = std::make_shared<brellin::ClosureSynthesizer>(brellin::ValidBus(0), [] {
        return brellin::ValidGeneratorInput(Line::Control::make({.dur = 0.02, .doneAction = DoneAction::freeNode}));
    });
    rig.engine->add(synth);
    guardedRender(*rig.driver, [&] { rig.driver->step(2); return 0; });  // 1024 samples > 960
    // The order matters: the render has to finish the line first, then the clock moves on, the
    // utility queue is synced and the main side pumped, and only then is the mirror read.
    rig.main.clock().advance(10ms);
    rig.engine->utilityQueue().sync([] {});
    rig.main.pump();
    // The test still holds its own shared pointer, so the address looked up cannot have been
    // reused by another node.
    EXPECT_FALSE(rig.engine->nodeTreeMirror().contains(synth.get()));
    rig.drainFreesAndStop();
}

TEST(LineTest, ZeroDurationLoopAndMulAdd) {
    GeneratorHarness h;
    auto instant = Line::Control::make({.start = 2.0, .end = 4.0, .dur = 0.0});
    const auto now = blocks(h, *instant, 2, 4);
    // A duration of 0 does not jump: the line spreads over the first block pulled, here 2 + 2 * (i
    // + 1) / 4, and holds the end from the next block on.
    EXPECT_EQ(now[0], (std::vector<double>{2.5, 3.0, 3.5, 4.0}));
    EXPECT_EQ(now[1], std::vector<double>(4, 4.0));
    EXPECT_TRUE(instant->hasArrived());

    auto looping = Line::Control::make({.start = 0.0, .end = 1.0, .dur = 8 / 48000.0, .doneAction = DoneAction::loop});
    const auto loop = blocks(h, *looping, 3, 4);
    EXPECT_EQ(loop[1][3], 1.0);
    // The loop lasts 8 samples, two blocks of 4. After the 1.0 that closes the second block, the
    // third starts at 1/8, so the start value 0.0 is not output between rounds.
    EXPECT_EQ(loop[2], (std::vector<double>{0.125, 0.25, 0.375, 0.5}));
    EXPECT_FALSE(looping->hasArrived());

    // 0.01 s is 480 samples and three blocks of 200 make 600, so the comparison covers the ramp,
    // the arrival inside the third block and the hold after it.
    auto plain = Line::Control::make({.start = 0.0, .end = 1.0, .dur = 0.01});
    auto scaled = Line::Control::make({.start = 0.0, .end = 1.0, .dur = 0.01, .mul = 2.0, .add = 1.0});
    const auto a = blocks(h, *plain, 3, 200);
    const auto b = blocks(h, *scaled, 3, 200);
    for (int block = 0; block < 3; ++block)
        for (int i = 0; i < 200; ++i) ASSERT_EQ(b[block][i], 2.0 * a[block][i] + 1.0) << block << " " << i;
    // The scalar value carries mul and add too: 1.0 * 2.0 + 1.0.
    EXPECT_EQ(scaled->floatValue(h.graph()), 3.0);
}

TEST(ExponentialLineTest, FollowsTheGeometricCurveOnItsSide) {
    GeneratorHarness h;
    auto falling = ExponentialLine::Control::make({.start = 1.0, .end = 0.001, .dur = 1.0});
    const auto halfway = blocks(h, *falling, 1, 480);  // 10 ms
    // 480 samples are a hundredth of the duration, so the curve start * (end / start)^(t / dur)
    // stands at 0.001^0.01, about 0.933.
    EXPECT_NEAR(halfway[0][479], std::pow(0.001, 0.01), 1e-12);

    auto negative = ExponentialLine::Control::make({.start = -1.0, .end = -100.0, .dur = 0.01});
    const auto out = blocks(h, *negative, 2, 480);
    for (const auto& block : out)
        for (double x : block) ASSERT_LT(x, 0.0);
    // The last sample of the curve itself, 480 of 480, so rounding is allowed for here.
    EXPECT_NEAR(out[0][479], -100.0, 1e-12);
    EXPECT_EQ(out[1][479], -100.0);  // later blocks hold the end itself
}

// The curve needs the ratio end / start: a start of 0 gives none, and ends of opposite sign give a
// negative one, which has no real fractional powers.
TEST(ExponentialLineDeathTest, EndsAtOrAcrossZeroAndBadDurationsStopTheProgram) {
    EXPECT_DEATH(ExponentialLine::Control::make({.start = 0.0, .end = 1.0}), "must not be 0");
    EXPECT_DEATH(ExponentialLine::Control::make({.start = 1.0, .end = -1.0}), "same sign");
    EXPECT_DEATH(Line::Control::make({.dur = -1.0}), "dur must be 0 or more");
    // NaN compares false with everything, so a plain test for dur < 0 would let it through.
    EXPECT_DEATH(Line::Control::make({.dur = std::nan("")}), "dur must be 0 or more");
}

TEST(RateRampTest, GrowsByItsRateAndResetsOncePerRisingBlock) {
    GeneratorHarness h;
    RateRamp::Control ramp({.rate = 1.0});
    const auto first = blocks(h, ramp, 93);
    // Continues the same ramp: 93 * 512 + 384 = 48 000 steps, one second at rate 1.0.
    const auto last = blocks(h, ramp, 1, 384);  // 48 000 samples in all
    EXPECT_NEAR(last[0][383], 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(first[0][511], 512.0 / 48000.0);

    // A trigger with two rises in the third block: one reset, to the start.
    auto trig = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t i) {
        // Sample 6 is 0 between the two ones, which makes them separate rises.
        return compute == 3 && (i == 5 || i == 7) ? 1.0 : 0.0;
    });
    RateRamp::Control resetting({.trig = trig, .rate = 2.0, .start = 0.25});
    const auto out = blocks(h, resetting, 4);
    EXPECT_DOUBLE_EQ(out[1][511], 0.25 + 2.0 * 1024 / 48000.0);
    // The reset takes effect from the first sample of the block, not from sample 5 where the
    // trigger rises. The block then ends a full 512 steps from the start value, which shows that
    // the second rise did not reset again.
    EXPECT_DOUBLE_EQ(out[2][0], 0.25 + 2.0 / 48000.0);
    EXPECT_DOUBLE_EQ(out[2][511], 0.25 + 2.0 * 512 / 48000.0);
    EXPECT_DOUBLE_EQ(out[3][511], 0.25 + 2.0 * 1024 / 48000.0);
}

TEST(RateRampTest, OnlyTheLastSampleOfAGeneratorRateCounts) {
    GeneratorHarness h;
    // With 48.0 the block ends at 1.512; using any of the 1e6 samples would carry it far past
    // that.
    auto rate = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 511 ? 48.0 : 1e6; });
    RateRamp::Control ramp({.rate = rate, .start = 1.0});
    EXPECT_DOUBLE_EQ(blocks(h, ramp, 1)[0][511], 1.0 + 48.0 * 512 / 48000.0);
}

FUZZMOOR_CONFORMANCE_ROW(LineControl) {
    ConformanceRow row;
    row.name = "Line.Control";
    row.make = [](GeneratorHarness&) { return Line::Control::make({.start = 0.0, .end = 1.0, .dur = 0.5}); };
    row.rateClass = RateClass::blockRateControl;
    row.markers = doneActionWatchable;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(ExponentialLineControl) {
    ConformanceRow row;
    row.name = "ExponentialLine.Control";
    row.make = [](GeneratorHarness&) {
        return ExponentialLine::Control::make({.start = 1.0, .end = 0.01, .dur = 0.5});
    };
    row.rateClass = RateClass::blockRateControl;
    row.markers = doneActionWatchable;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(RateRampControl) {
    ConformanceRow row;
    row.name = "RateRamp.Control";
    row.make = [](GeneratorHarness&) { return std::make_shared<RateRamp::Control>(RateRamp::Parameters{.rate = 3.0}); };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Checks a resonant ladder low-pass by its audible results: self-oscillation, settled level,
 * resampler delay, parameter limits and short parameter pulls. The helpers build a ladder and a
 * two-tone input, and most tests render whole blocks and compare them with a known number or with
 * a second ladder that must behave identically. Comparing two renders needs a fresh ladder and
 * source for each, since both keep state. One test bypasses the rendering helpers and calls the
 * ladder directly on an engine with a sample rate of zero.
 */
#include "BrellinSynth/Generators/Filters/MoogLadder.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The three filter inputs share one type, so swapped arguments would still compile; the order is
// input, cutoff, resonance.
std::shared_ptr<MoogLadder::Audio> ladder(ValidGeneratorInput input, ValidGeneratorInput freq,
                                          ValidGeneratorInput resonance, ValidGeneratorInput add = 0.0) {
    return std::make_shared<MoogLadder::Audio>(MoogLadder::Parameters{
        .input = std::move(input), .freq = std::move(freq), .resonance = std::move(resonance), .add = std::move(add)});
}

// A low and a high partial, about 382 Hz and 6875 Hz at 48 kHz, so that cutoffs around 1 kHz treat
// them differently. Each call returns a new source, which runs on across blocks without a jump in
// phase.
std::shared_ptr<TestSource> tone() {
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) {
        return 0.7 * std::sin(0.05 * static_cast<double>(n)) + 0.2 * std::sin(0.9 * static_cast<double>(n));
    });
    s->running = true;
    return s;
}

FUZZMOOR_CONFORMANCE_ROW(MoogLadderAudio) {
    ConformanceRow row;
    row.name = "MoogLadder.Audio";
    row.make = [](GeneratorHarness&) { return ladder(tone(), 1200.0, 0.7); };
    return row;
}

TEST(MoogLadderTest, ResonanceOnePointTwoOscillatesAtTheCutoff) {
    // The constant 0.1 is only there to set the loop going. At 512 samples a block, 225 blocks
    // make 115200 samples, and the first 48000 are left out of the measurement as the build-up.
    const std::vector<double> out = renderBlocks(ladder(0.1, 1000.0, 1.2), 225);
    EXPECT_NEAR(dominantFrequency(out, {.start = 48000}), 1005.0, 5.0);
    const auto second = std::minmax_element(out.begin() + 48000, out.begin() + 96000);
    // Half the distance between the extremes is the amplitude without the offset that the constant
    // input adds.
    EXPECT_NEAR(0.5 * (*second.second - *second.first), 0.153, 0.01);
}

TEST(MoogLadderTest, ConstantSettlesWhereTheFeedbackPutsIt) {
    struct Case {
        double resonance;
        double settled;
    };
    // The three levels fit 0.1 * (1 + 2r) / (1 + 4r) for resonance r: 0.06 at 1, about 0.0667 at
    // 0.5 and the input itself at 0.
    for (const Case c : {Case{1.0, 0.1 * 3.0 / 5.0}, Case{0.5, 0.1 * 2.0 / 3.0}, Case{0.0, 0.1}}) {
        SCOPED_TRACE(c.resonance);
        // 188 blocks of 512 are 96256 samples, the fewest whole blocks that reach the 96000 read
        // below.
        const std::vector<double> out = renderBlocks(ladder(0.1, 1000.0, c.resonance), 188);
        for (std::size_t n = 48000; n < 96000; ++n) ASSERT_NEAR(out[n], c.settled, 1e-9) << "sample " << n;
    }
}

TEST(MoogLadderTest, ResamplersDelayAConstantByElevenSamples) {
    // At the highest cutoff the ladder itself hardly lags: the step comes
    // through the resamplers' 11 samples later.
    const std::vector<double> out = renderBlocks(ladder(0.3, 1e6, 0.0), 1);
    // 0.15 is half the step, so the two checks bracket the midpoint of the rise between samples 8
    // and 14, around the delay of 11.
    EXPECT_LT(out[8], 0.15);
    EXPECT_GT(out[14], 0.15);
    for (std::size_t n = 200; n < 512; ++n) ASSERT_NEAR(out[n], 0.3, 1e-9) << "sample " << n;
}

TEST(MoogLadderTest, ResonanceIsHeldWithinZeroAndOnePointFour) {
    // Equal vectors also rule out NaN in the output, since a NaN sample would not equal itself.
    EXPECT_EQ(renderBlocks(ladder(tone(), 900.0, 2.0), 4), renderBlocks(ladder(tone(), 900.0, 1.4), 4));
    EXPECT_EQ(renderBlocks(ladder(tone(), 900.0, -1.0), 4), renderBlocks(ladder(tone(), 900.0, 0.0), 4));
    EXPECT_EQ(renderBlocks(ladder(tone(), 900.0, std::nan("")), 4), renderBlocks(ladder(tone(), 900.0, 0.0), 4));
    // The cutoff has a floor too: 0.5 Hz sounds as 1 Hz. At the other end the gain of a stage
    // stops at 0.999, which 200 kHz reaches at a 48 kHz rate.
    EXPECT_EQ(renderBlocks(ladder(tone(), 0.5, 0.3), 4), renderBlocks(ladder(tone(), 1.0, 0.3), 4));
    EXPECT_EQ(MoogLadder::stageGain(2e5, 48000.0), 0.999);
    EXPECT_EQ(MoogLadder::stageGain(std::nan(""), 48000.0), MoogLadder::stageGain(1.0, 48000.0))
        << "a NaN cutoff counts as the lowest";
}

TEST(MoogLadderTest, ShortCutoffPullHoldsItsLastSample) {
    // The pull ends at 100 with 1000 Hz; what lies beyond in its buffer is 50 Hz.
    auto cutoff = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 99 ? 400.0 : (i == 99 ? 1000.0 : 50.0); });
    cutoff->returnsAtMost = 100;
    // The same cutoff written out in full: 400 Hz up to sample 98, then 1000 Hz. A ladder that
    // read past the 100 returned samples would pick up 50 Hz and differ.
    auto held = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 99 ? 400.0 : 1000.0; });
    EXPECT_EQ(renderBlocks(ladder(tone(), cutoff, 0.9), 3), renderBlocks(ladder(tone(), held, 0.9), 3));
}

TEST(MoogLadderTest, EngineRateBelowOneGivesZerosWithoutMulAdd) {
    struct ZeroRateEngine : GraphEngine {
        ZeroRateEngine() : GraphEngine(512, 64, 0.0, 0, 0) {}
    } engine;
    // The add of 5 would show in every sample if the early return still applied it.
    auto l = ladder(tone(), 1000.0, 0.5, 5.0);
    // Called directly with a hand-built graph, which points at the local engine; the engine must
    // therefore outlive the call.
    const BlockResult out = l->computeSamples(SynthGraph(&engine, 0, 512), 512);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out.channel(0)[i], 0.0) << "sample " << i;
}

TEST(MoogLadderBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndAllocateNothing) {
    // A factory is passed rather than a ladder, because the whole and the split run must both
    // begin from fresh state.
    expectSameBitsWholeOrSplit([] { return ladder(tone(), 1500.0, 1.1); });
    expectSameBitsWholeOrSplit([] {
        auto cutoff = TestSource::line({300.0}, 3.0);
        // Without this the ramp would begin again at 300 in every piece of a split block and the
        // two runs would see different cutoffs.
        cutoff->running = true;
        return ladder(tone(), cutoff, 0.8);
    });
    auto shortInput = tone();
    // Brings the handling of missing input samples under the allocation check as well.
    shortInput->returnsAtMost = 300;
    expectPullsAllocateNothing({ladder(shortInput, 2000.0, 1.3), ladder(tone(), TestSource::line({300.0}, 3.0), 1.0)});
}

}  // namespace
}  // namespace fuzzmoor::test

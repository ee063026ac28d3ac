/*
 * Checks a stereo reverb made of eight parallel damped combs followed by four allpasses in series
 * on each side. The central test compares the generator bit for bit with reference(), a plain
 * sample-by-sample version that is handed the feedback, damping and wet share already worked out,
 * so it covers both the clamping of the controls and the audio loop. The other tests cover line
 * lengths, decay to exact zeros, block splitting and allocation, and start from the settings in
 * at48k().
 */
#include "BrellinSynth/Generators/Reverb/FreeVerb.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/ReverbRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// mix is 1 here, so unless a test changes it the output is the wet signal alone.
FreeVerb::Parameters at48k(ValidGeneratorInput source) {
    return FreeVerb::Parameters{
        .source = std::move(source), .roomSize = 0.6, .damping = 0.5, .mix = 1.0, .spread = 23, .sampleRate = 48000.0};
}

std::shared_ptr<FreeVerb::Audio> freeVerb(const FreeVerb::Parameters& p) {
    return std::make_shared<FreeVerb::Audio>(p);
}

FUZZMOOR_CONFORMANCE_ROW(FreeVerbAudio) {
    ConformanceRow row;
    row.name = "FreeVerb.Audio";
    row.make = [](GeneratorHarness&) {
        FreeVerb::Parameters p = at48k(TestSource::sine({.frequency = 441.0}));
        p.mix = 0.5;
        return freeVerb(p);
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

TEST(FreeVerbTest, LengthsAreTheReferenceTableScaledByTruncationWithTheRightSideSpread) {
    auto verb = freeVerb(at48k(0.0));
    EXPECT_EQ(verb->combLengths(0), (std::array<int, 8>{1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760}));
    // The spread is added in samples after scaling: 1214 + 23 = 1237.
    EXPECT_EQ(verb->combLengths(1), (std::array<int, 8>{1237, 1316, 1412, 1498, 1570, 1645, 1717, 1783}));
    EXPECT_EQ(verb->allpassLengths(0), (std::array<int, 4>{605, 480, 371, 244}));
    EXPECT_EQ(verb->allpassLengths(1), (std::array<int, 4>{628, 503, 394, 267}));

    // A negative spread shortens the right side, never below one sample.
    FreeVerb::Parameters p = at48k(0.0);
    p.spread = -300;
    verb = freeVerb(p);
    EXPECT_EQ(verb->combLengths(1), (std::array<int, 8>{914, 993, 1089, 1175, 1247, 1322, 1394, 1460}));
    // The last length would be 244 - 300 = -56 and is raised to 1.
    EXPECT_EQ(verb->allpassLengths(1), (std::array<int, 4>{305, 180, 71, 1}));
    // At 100 Hz the scaled lengths shrink to a few samples while the spread stays at -300, which
    // drives the right side's combs to 1.
    p.sampleRate = 100.0;
    verb = freeVerb(p);
    EXPECT_EQ(verb->combLengths(0), (std::array<int, 8>{2, 2, 2, 3, 3, 3, 3, 3}));
    EXPECT_EQ(verb->combLengths(1), (std::array<int, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(verb->allpassLengths(0), (std::array<int, 4>{1, 1, 1, 1}));
}

/// The reverb sample by sample as the algorithm reads, with the block's
/// feedback, damping and wet share given directly.
Channels reference(int samples, double feedback, double damp1, double wet) {
    // These are the left lengths for 48 kHz, and the right side adds 23 below, so the result
    // matches only generators that keep the rate and spread of at48k().
    const std::array<int, 8> combs = {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760};
    const std::array<int, 4> allpasses = {605, 480, 371, 244};
    struct Side {
        std::vector<std::vector<double>> comb, allpass;
        std::vector<std::size_t> combPos = std::vector<std::size_t>(8), allpassPos = std::vector<std::size_t>(4);
        std::vector<double> state = std::vector<double>(8);
    };
    const auto flushed = [](double v) { return std::fabs(v) < 1e-30 ? 0.0 : v; };
    std::array<Side, 2> sides;
    for (int s = 0; s < 2; ++s) {
        for (const int n : combs) sides[s].comb.emplace_back(static_cast<std::size_t>(n + 23 * s), 0.0);
        for (const int n : allpasses) sides[s].allpass.emplace_back(static_cast<std::size_t>(n + 23 * s), 0.0);
    }
    Channels out(2);
    for (int i = 0; i < samples; ++i) {
        // The same input as runningNoise(4800) in the comparing test: noise for 4800 samples, then
        // silence.
        const double x = hashNoise(i) * (i < 4800 ? 1.0 : 0.0);
        const double u = x * 0.015;
        for (int s = 0; s < 2; ++s) {
            Side& side = sides[s];
            double sum = 0.0;
            for (std::size_t k = 0; k < 8; ++k) {
                double& slot = side.comb[k][side.combPos[k]];
                // Copied before the slot is overwritten. It was written one line length ago, 1214
                // samples for the first left comb.
                const double o = slot;
                side.state[k] = flushed(side.state[k] * damp1 + o * (1.0 - damp1));
                // The low-passed state is fed back instead of o, so high frequencies fade faster
                // as damp1 grows.
                slot = flushed(u + side.state[k] * feedback);
                side.combPos[k] = (side.combPos[k] + 1) % side.comb[k].size();
                sum += o;
            }
            double v = sum;
            for (std::size_t k = 0; k < 4; ++k) {
                double& slot = side.allpass[k][side.allpassPos[k]];
                const double b = slot;
                slot = flushed(b * 0.5 + v);
                // The slot must be written first, since this replaces the v it needs. An empty
                // stage passes v on negated and four stages restore the sign, so the left side's
                // first wet value, at sample 1214, is 0.015 times the first input.
                v = b - v;
                side.allpassPos[k] = (side.allpassPos[k] + 1) % side.allpass[k].size();
            }
            // Bit equality depends on the order of operations here and above; a rearrangement that
            // is equal on paper can round differently.
            out[s].push_back(v * wet + x * (1.0 - wet));
        }
    }
    return out;
}

TEST(FreeVerbTest, ControlsAreClampedAsTheyAreReadAndTheOutputIsTheCombsAndAllpassesToTheBit) {
    struct Case {
        double room, damping, mix;
        double feedback, damp1, wet;
    };
    // Feedback is 0.7 + 0.28 * room and damp1 is 0.4 * damping, with both controls held within 0
    // to 1: room 0.6 gives 0.868 and damping 0.25 gives 0.1.
    for (const Case c : {
             Case{0.6, 0.5, 1.0, 0.7 + 0.28 * 0.6, 0.4 * 0.5, 1.0},
             Case{0.0, 0.0, 0.3, 0.7, 0.0, 0.3},
             Case{-1.0, -2.0, -1.0, 0.7, 0.0, 0.0},
             // Room 1 and above, and NaN, give 0.98; damping 1 and above 0.4;
             // a NaN mix is wet only.
             Case{1.0, 1.0, nan, 0.98, 0.4, 1.0},
             Case{7.0, 3.0, 2.0, 0.98, 0.4, 1.0},
             Case{nan, 0.25, 0.5, 0.98, 0.1, 0.5},
         }) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", damping " << c.damping << ", mix " << c.mix);
        GeneratorHarness h;
        FreeVerb::Parameters p = at48k(runningNoise(4800));
        p.roomSize = c.room;
        p.damping = c.damping;
        p.mix = c.mix;
        // 12 blocks of 512 are 6144 samples, so the last 1344 compare the tail after the noise has
        // ended.
        EXPECT_EQ(renderBlocks(h, freeVerb(p), 12), reference(12 * 512, c.feedback, c.damp1, c.wet));
    }
}

TEST(FreeVerbTest, SplitBlocksAndTheChannelSelectorsGiveTheSameBits) {
    expectSplitBlocksAndSelectorsAgree([] {
        FreeVerb::Parameters p = at48k(runningNoise());
        // A changing room size changes the feedback during the run, so reading it at other points
        // when blocks are split could show up as different bits.
        p.roomSize = TestSource::line({0.2}, 0.0005);
        p.mix = 0.7;
        p.mul = 0.5;
        p.add = 0.1;
        return freeVerb(p);
    }, 6);
}

TEST(FreeVerbTest, SilenceGivesZerosAndABurstsTailEndsInExactZeros) {
    GeneratorHarness h;
    FreeVerb::Parameters p = at48k(runningNoise(512));
    // Feedback becomes 0.7 + 0.28 / 3, about 0.793, which lets the tail die out well within the
    // 1024000 samples, about 21 s.
    p.roomSize = 1.0 / 3.0;
    const Channels out = renderBlocks(h, freeVerb(p), 2000);
    for (const auto& side : out) {
        // Starts after the 512-sample burst, so a nonzero value here has to come from the tail.
        EXPECT_NE(firstNonZeroAt(side, 512), -1);
        // The last second holds exact zeros: nothing lingers as denormals.
        EXPECT_EQ(firstNonZeroAt(side, side.size() - 48000), -1);
    }
    GeneratorHarness h2;
    for (const auto& side : renderBlocks(h2, freeVerb(at48k(0.0)), 20)) EXPECT_EQ(firstNonZeroAt(side), -1);
}

TEST(FreeVerbTest, PullsAllocateNothing) {
    expectPullsAllocateNothing([](ValidGeneratorInput in) {
        FreeVerb::Parameters p = at48k(std::move(in));
        // The room size is a source too, so following a changing control must not allocate either.
        p.roomSize = runningNoise();
        p.mul = 0.5;
        return freeVerb(p);
    });
}

}  // namespace
}  // namespace fuzzmoor::test

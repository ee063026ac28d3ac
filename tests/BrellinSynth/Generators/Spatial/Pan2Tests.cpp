// The stereo panner: the law at the named positions and beyond them, pans
// that move within a block, what it makes of its input's channels, and the
// selectors that share one computation.
#include "BrellinSynth/Generators/Spatial/Pan2.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Renders the stereo panner and compares it, mostly bit for bit, with the law left = cos((pan + 1)
// * pi/4), right = sin((pan + 1) * pi/4). The input noise is a pure function of the sample index,
// so a test can compute the expected output without asking the panner. Pan is given both as a
// constant and as a generator, and the two paths must agree with the same table. The last test
// pulls the graph by hand, segment by segment, to count how often the input is computed.
FUZZMOOR_CONFORMANCE_ROW(Pan2Constant) {
    ConformanceRow row;
    row.name = "Pan2 (constant pan)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Pan2>(Pan2::Parameters{.input = runningNoise(), .pan = -0.3, .mul = 0.5});
    };
    row.outputChannels = 2;
    return row;
}

// The pan climbs from -1 by 1/256 per sample, reaching the centre after 256 samples and the right
// end after 512.
FUZZMOOR_CONFORMANCE_ROW(Pan2Generator) {
    ConformanceRow row;
    row.name = "Pan2 (generator pan)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Pan2>(
            Pan2::Parameters{.input = runningNoise(), .pan = TestSource::line({-1.0}, 1.0 / 256.0), .add = 0.1});
    };
    row.outputChannels = 2;
    return row;
}

/// x at sample i, different at every sample.
double signalAt(std::int64_t i) { return 0.9 * hashNoise(i); }

// The expectations index signalAt() by the sample's place in the whole render, so this source has
// to count on across blocks.
std::shared_ptr<TestSource> signal() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return signalAt(i); });
    source->running = true;
    return source;
}

TEST(Pan2Test, ThePanLawGivesTheNamedGainsAndTakesEveryOtherPositionToThem) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The cosine and sine of pi/4 may differ in the last bit, so each is computed by its own
    // function and only then held against sqrt(0.5), with room for about one rounding step.
    const double half = std::cos(0.7853981633974483);
    struct Case {
        double pan;
        double left;
        double right;
    };
    // The cosine of the double nearest pi/2 is 6.1e-17 and not 0, and the exact comparison needs
    // that value at the right end. Positions beyond -1 and 1 take the gains of the nearer end, and
    // NaN lands on the right. At 0.5 the angle is 1.5 * pi/4, giving about 0.383 and 0.924.
    const Case cases[] = {
        {-1.0, 1.0, 0.0},
        {0.0, half, std::sin(0.7853981633974483)},
        {1.0, 6.123233995736766e-17, 1.0},
        {-3.0, 1.0, 0.0},
        {7.0, 6.123233995736766e-17, 1.0},
        {nan, 6.123233995736766e-17, 1.0},
        {0.5, std::cos(1.5 * 0.7853981633974483), std::sin(1.5 * 0.7853981633974483)},
    };
    EXPECT_NEAR(half, std::sqrt(0.5), 1.2e-16);
    EXPECT_NEAR(std::sin(0.7853981633974483), std::sqrt(0.5), 1.2e-16);
    for (const Case& c : cases) {
        // Read once per block as a constant, and per sample from a generator.
        for (const bool generator : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pan " << c.pan << (generator ? ", generator" : ", constant"));
            GeneratorHarness h;
            // Naming the type on one arm lets the plain double on the other convert to it.
            const ValidGeneratorInput pan = generator ? ValidGeneratorInput(TestSource::constant(c.pan)) : c.pan;
            auto panner = std::make_shared<Pan2>(Pan2::Parameters{.input = signal(), .pan = pan});
            const Channels out = renderBlocks(h, panner, 2, {100});
            ASSERT_EQ(out.size(), 2u);
            for (std::size_t i = 0; i < out[0].size(); ++i) {
                ASSERT_EQ(out[0][i], signalAt(std::int64_t(i)) * c.left) << i;
                ASSERT_EQ(out[1][i], signalAt(std::int64_t(i)) * c.right) << i;
            }
        }
    }
}

TEST(Pan2Test, APanGeneratorIsFollowedSampleBySampleAlongItsRamp) {
    GeneratorHarness h, reference;
    auto pan = std::make_shared<TestControl>(1.0);
    // A second control with the same target, rendered alone on its own harness, shows the pan
    // values the panner saw without pulling the panner's own control again.
    auto twin = std::make_shared<TestControl>(1.0);
    auto panner = std::make_shared<Pan2>(Pan2::Parameters{.input = signal(), .pan = pan});
    const Channels out = renderBlocks(h, panner, 2);
    const std::vector<double> ramp = renderBlocks(reference, twin, 2)[0];
    // The control glides from 0 toward 1 over its first control block.
    ASSERT_LT(ramp[0], ramp[32]);
    // If the control did not move within the block, a panner reading its pan once per block would
    // pass as well.
    ASSERT_LT(ramp[32], ramp[63]);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // Repeats the panner's upper limit: a ramp of 0.5 gives 1.5 * pi/4, and 1 or more gives
        // pi/2. The lower limit is left out because the ramp starts at 0.
        const double angle = (ramp[i] < 1.0 ? ramp[i] + 1.0 : 2.0) * 0.7853981633974483;
        ASSERT_EQ(out[0][i], signalAt(std::int64_t(i)) * std::cos(angle)) << i;
        ASSERT_EQ(out[1][i], signalAt(std::int64_t(i)) * std::sin(angle)) << i;
    }
}

TEST(Pan2Test, OnlyTheFirstInputChannelIsPannedAndAMissingOneIsSilence) {
    GeneratorHarness h;
    auto pair = TestSource::line({0.5, 3.0}, 0.0);
    auto panner = std::make_shared<Pan2>(Pan2::Parameters{.input = pair, .pan = -1.0, .mul = 2.0, .add = 0.25});
    Channels out = renderBlocks(h, panner, 1);
    // Pan -1 sends everything left: 0.5 * 1 * 2 + 0.25 = 1.25, and the right side keeps only the
    // added 0.25. The 3.0 on the second input channel would show up if it were mixed in.
    EXPECT_EQ(out[0], std::vector<double>(512, 1.25));
    EXPECT_EQ(out[1], std::vector<double>(512, 0.25));

    // A block without a channel is silence through the stage, not the last
    // block again.
    pair->returns = TestSource::Returns::noChannel;
    // Silence still passes through mul and add, so 0 * 2 + 0.25 is expected on both sides.
    out = renderBlocks(h, panner, 2);
    EXPECT_EQ(out[0], std::vector<double>(1024, 0.25));
    EXPECT_EQ(out[1], std::vector<double>(1024, 0.25));
}

TEST(Pan2Test, EverySelectorReadsTheOneComputationOfItsSegment) {
    GeneratorHarness h;
    auto input = signal();
    auto panner = std::make_shared<Pan2>(Pan2::Parameters{.input = input, .pan = 0.3});
    const auto firstLeft = panner->left();
    const auto secondLeft = panner->left();
    const auto right = panner->right();
    // Each call to left() hands out a new selector, so the sharing tested below cannot come from
    // the two being one object.
    EXPECT_NE(firstLeft, secondLeft);
    for (int segment = 0; segment < 3; ++segment) {
        // Offset and length are the same each time, so it is the new segment itself that must
        // cause a new computation.
        h.beginSegment({.busOffset = 0, .length = 512});
        const auto a = GeneratorHarness::record(firstLeft->calculatedSamples(h.graph(), 512), 512);
        const auto b = GeneratorHarness::record(secondLeft->calculatedSamples(h.graph(), 512), 512);
        const auto r = GeneratorHarness::record(right->calculatedSamples(h.graph(), 512), 512);
        const auto both = GeneratorHarness::record(panner->calculatedSamples(h.graph(), 512), 512);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a[0], both[0]);
        EXPECT_EQ(r[0], both[1]);
        // Four pulls per segment, three through selectors and one direct, may raise the input's
        // count by only one.
        EXPECT_EQ(input->computes, segment + 1);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

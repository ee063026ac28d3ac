// The ring panner: where a position lands on the ring, wrapped both ways, the
// per-sample path for a moving position, and the positions that are not
// numbers.
#include "BrellinSynth/Generators/Spatial/PanN.h"
#include "tests/BrellinSynth/Generators/Spatial/SpatialRender.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Checks the ring panner, which plays a position between channels k and k + 1 with gains cos(f *
// pi/2) and sin(f * pi/2), f being the fraction past k. The last channel's neighbour is channel 0.
// Most tests use a constant input of 1, so that the output samples are the gains themselves. Fixed
// positions are compared with a table through both the constant and the generator path, and a
// moving position is checked at every sample against a wrap computed here.
constexpr double halfPi = 1.5707963267948966;
constexpr double inf = std::numeric_limits<double>::infinity();

// Position 2.3 lies between channels 2 and 3, with gains of about 0.891 and 0.454 before mul.
FUZZMOOR_CONFORMANCE_ROW(PanNConstant) {
    ConformanceRow row;
    row.name = "PanN (constant position)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<PanN>(PanN::Parameters{.input = runningNoise(), .numChannels = 5, .position = 2.3, .mul = 0.5});
    };
    row.outputChannels = 5;
    return row;
}

// Starts at -1, which is channel 2 of 3, and reaches channel 0 after 100 samples, so the row
// crosses the seam of the ring.
FUZZMOOR_CONFORMANCE_ROW(PanNGenerator) {
    ConformanceRow row;
    row.name = "PanN (generator position)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<PanN>(PanN::Parameters{
            .input = runningNoise(), .numChannels = 3, .position = TestSource::line({-1.0}, 0.01), .add = 0.1});
    };
    row.outputChannels = 3;
    return row;
}

/// The gains of four channels for position p, as one block renders them.
std::vector<double> gainsAt(double p, bool generator) {
    GeneratorHarness h;
    const ValidGeneratorInput position = generator ? ValidGeneratorInput(TestSource::constant(p)) : p;
    auto ring = std::make_shared<PanN>(PanN::Parameters{.input = 1.0, .numChannels = 4, .position = position});
    const Channels out = guardedRender(h, ring, 1);
    std::vector<double> gains;
    for (const auto& channel : out) {
        // Compares bits, because == would accept -0.0 for 0.0. The gain must not vary at all
        // within the block.
        for (double v : channel) EXPECT_EQ(std::memcmp(&v, &channel[0], sizeof v), 0);
        gains.push_back(channel[0]);
    }
    return gains;
}

TEST(PanNTest, PositionsLandOnTheRingAndWrapBothWays) {
    const double c = std::cos(0.5 * halfPi), s = std::sin(0.5 * halfPi);
    const double c75 = std::cos(0.75 * halfPi), s75 = std::sin(0.75 * halfPi);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double position;
        std::vector<double> gains;
    };
    // -0.25 wraps to 3.75, so channel 3 gets cos(0.75 * pi/2), about 0.383, and channel 0 gets
    // 0.924. Adding 4 to -1e-17 rounds to exactly 4.0, which must become channel 0 and not an
    // index past the end. NaN and both infinities count as position 0.
    const Case cases[] = {
        {0.0, {1, 0, 0, 0}},          {0.5, {c, s, 0, 0}},     {3.5, {s, 0, 0, c}},  {3.75, {s75, 0, 0, c75}},
        {-0.25, {s75, 0, 0, c75}},    {4.0, {1, 0, 0, 0}},     {-8.0, {1, 0, 0, 0}}, {2.0, {0, 0, 1, 0}},
        {-1e-17, {1, 0, 0, 0}},       {nan, {1, 0, 0, 0}},     {inf, {1, 0, 0, 0}},  {-inf, {1, 0, 0, 0}},
    };
    for (const Case& k : cases)
        for (const bool generator : {false, true}) {
            SCOPED_TRACE(testing::Message() << "position " << k.position << (generator ? ", generator" : ""));
            EXPECT_EQ(gainsAt(k.position, generator), k.gains);
        }
}

TEST(PanNTest, AMovingPositionSoundsTwoNeighboursAtEverySampleAndNothingStale) {
    // With 2 channels the neighbours are the whole ring, so there only the count and the power can
    // catch an error.
    for (const int n : {2, 4, 7}) {
        SCOPED_TRACE(testing::Message() << n << " channels");
        GeneratorHarness h;
        auto position = TestSource::line({-5.0}, 0.0125);  // whole positions every 80 samples
        position->running = true;
        auto ring = std::make_shared<PanN>(PanN::Parameters{.input = 1.0, .numChannels = n, .position = position});
        const Channels out = guardedRender(h, ring, 3);
        for (std::size_t i = 0; i < out[0].size(); ++i) {
            const double p = position->at(0, static_cast<std::int64_t>(i));
            // fmod keeps the sign of its first argument, so n is added and the remainder taken
            // again: -5 on 4 channels goes to -1, then 3.
            const double q = std::fmod(std::fmod(p, n) + n, n);
            const int k = static_cast<int>(q) % n;
            // Decided from the computed position and not from i % 80, since 0.0125 is not exact in
            // binary. At a whole position the second gain is sin(0) = 0 and one channel sounds.
            const bool whole = q == std::trunc(q);
            double power = 0.0;
            int sounding = 0;
            for (int ch = 0; ch < n; ++ch) {
                power += out[ch][i] * out[ch][i];
                if (out[ch][i] != 0.0) {
                    ++sounding;
                    ASSERT_TRUE(ch == k || ch == (k + 1) % n) << "sample " << i << " channel " << ch;
                }
            }
            ASSERT_EQ(sounding, whole ? 1 : 2) << "sample " << i;
            // The squares of cosine and sine add up to 1, so the level holds while the sound
            // moves.
            ASSERT_NEAR(power, 1.0, 1e-15) << "sample " << i;
        }
    }
}

TEST(PanNTest, AnInputWithoutAChannelIsSilenceThroughTheStage) {
    GeneratorHarness h;
    auto in = runningNoise();
    auto ring = std::make_shared<PanN>(
        PanN::Parameters{.input = in, .numChannels = 3, .position = 0.5, .mul = 2.0, .add = 0.25});
    // Shows that the input is heard first; otherwise the silence below would prove nothing.
    EXPECT_NE(guardedRender(h, ring, 1)[0][100], 0.25);
    in->returns = TestSource::Returns::noChannel;
    for (const auto& channel : guardedRender(h, ring, 2)) EXPECT_EQ(channel, std::vector<double>(1024, 0.25));
}

// Two is the smallest ring in which a channel and its next neighbour are different channels.
TEST(PanNTest, FewerThanTwoChannelsStopTheProgram) {
    EXPECT_DEATH(PanN(PanN::Parameters{.input = 1.0, .numChannels = 1}), "PanN: fewer than 2 channels");
}

}  // namespace
}  // namespace fuzzmoor::test

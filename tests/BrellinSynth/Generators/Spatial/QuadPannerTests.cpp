// The four-channel panners: the quad law at the named angles and positions,
// a full turn of the azimuth, live changes from another thread, and what an
// input without a channel gives.
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Spatial/PanAz.h"
#include "BrellinSynth/Generators/Spatial/PanXY.h"
#include "tests/BrellinSynth/Generators/Spatial/SpatialRender.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Checks four-channel panning against a second statement of the gain law, kept here so that the
// panners are not measured against themselves. lawAt turns a position in the square into four
// gains, and lawAtAzimuth projects an angle onto the edge of that square and hands it on. The
// tests place a panner, pull blocks through guardedRender and compare samples with gain times
// input. Channel order throughout is front left, front right, back right, back left. Panners and
// harnesses are built anew for each case, because both carry state from block to block.
constexpr double pi = 3.141592653589793;
constexpr double quarterPi = 0.7853981633974483;

FUZZMOOR_CONFORMANCE_ROW(PanAz) {
    ConformanceRow row;
    row.name = "PanAz";
    // Builds a new panner and a new noise source at each call and captures nothing, so no state
    // passes from one run to the next. This row exercises mul, the PanXY row add.
    row.make = [](GeneratorHarness&) {
        auto panner = std::make_shared<PanAz>(PanAz::Parameters{.input = runningNoise(), .mul = 0.5});
        panner->setAzimuth(1.0);
        return panner;
    };
    row.outputChannels = 4;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(PanXY) {
    ConformanceRow row;
    row.name = "PanXY";
    row.make = [](GeneratorHarness&) {
        auto panner = std::make_shared<PanXY>(PanXY::Parameters{.input = runningNoise(), .add = 0.1});
        panner->setX(-0.3);
        panner->setY(0.6);
        return panner;
    };
    row.outputChannels = 4;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(Pan4) {
    ConformanceRow row;
    row.name = "Pan4";
    row.make = [](GeneratorHarness&) { return std::make_shared<Pan4>(Pan4::Parameters{}); };
    row.outputChannels = 4;
    return row;
}

/// The quad law written out once more, from the angles.
std::array<double, 4> lawAt(double x, double y) {
    // Maps -1..1 to 0..pi/2 on both axes, so the squares of the four gains sum to 1 wherever the
    // position lies. At the centre both angles are pi/4 and each gain is 0.5; at x = -1, y = 1
    // they are 0 and pi/2, which leaves the front left alone at 1.
    const double tx = (x + 1.0) * quarterPi, ty = (y + 1.0) * quarterPi;
    return {std::sin(ty) * std::cos(tx), std::sin(ty) * std::sin(tx), std::sin(tx) * std::cos(ty),
            std::cos(ty) * std::cos(tx)};
}

std::array<double, 4> lawAtAzimuth(double a) {
    // Dividing by the larger of the two magnitudes pushes the point from the circle out to the
    // square's edge: at pi/4 both coordinates become 1, the front right corner. The divisor cannot
    // reach 0, since sine and cosine never vanish together and the larger is at least about 0.707.
    const double s = std::sin(a), c = std::cos(a), m = std::max(std::fabs(s), std::fabs(c));
    return lawAt(s / m, c / m);
}

std::shared_ptr<TestSource> tone() { return TestSource::sine({.frequency = 1000.0}); }

TEST(QuadPannerTest, AzimuthPlacesAToneAtTheNamedAnglesWithinTheFormula) {
    const double half = std::sqrt(0.5);
    struct Case {
        double azimuth;
        std::array<double, 4> named;  // NaN: only the formula is checked
    };
    constexpr double any = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.0, {half, half, 4.3e-17, 4.3e-17}},
        {pi / 4, {0.0, 1.0, 0.0, 0.0}},
        {pi, {any, any, half, half}},
        {2 * pi, {half, half, 4.3e-17, 4.3e-17}},
        {-pi / 2, {half, any, any, half}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "azimuth " << c.azimuth);
        GeneratorHarness h;
        auto source = tone();
        auto panner = std::make_shared<PanAz>(PanAz::Parameters{.input = source});
        // Primed rather than set, because the comparison below starts at sample 0 and a glide
        // towards the angle would fail it.
        panner->azimuthNode()->prime(c.azimuth);
        const Channels out = guardedRender(h, panner, 2);
        const std::array<double, 4> law = lawAtAzimuth(c.azimuth);
        for (int ch = 0; ch < 4; ++ch) {
            if (!std::isnan(c.named[ch])) {
                // Tests the helper itself against the hand-written gains before the panner is held
                // to it. The absolute part of the tolerance covers gains that are zero on paper,
                // where the cosine of a rounded pi/2 leaves about 6e-17.
                EXPECT_NEAR(law[ch], c.named[ch], 1e-16 + 1e-15 * c.named[ch]) << ch;
            }
            for (std::size_t i = 0; i < out[ch].size(); ++i) {
                const double x = source->at(0, static_cast<std::int64_t>(i));
                ASSERT_NEAR(out[ch][i], law[ch] * x, 1e-15) << "channel " << ch << " sample " << i;
            }
        }
    }
}

TEST(QuadPannerTest, AFullTurnKeepsThePowerAndWalksRoundTheChannelsClockwise) {
    GeneratorHarness h;
    auto panner = std::make_shared<PanAz>(PanAz::Parameters{.input = 1.0});
    constexpr int blocks = 375;  // 4 s
    // 375 blocks of 512 are 192000 samples, so this step per sample brings the azimuth round
    // exactly once. With a constant input of 1 the outputs are the gains themselves, and their
    // squares must sum to 1.
    auto sweep = TestSource::line({0.0}, 2 * pi / (blocks * 512.0));
    sweep->running = true;
    ASSERT_TRUE(panner->azimuthNode()->setSource(sweep));
    const Channels out = guardedRender(h, panner, blocks);
    std::vector<int> walk;
    // Starts at 1 because at azimuth 0 the two front channels are equal, and the strict comparison
    // below would give a tie to channel 0 and put an extra entry at the head of the walk.
    for (std::size_t i = 1; i < out[0].size(); ++i) {
        double power = 0.0;
        int loudest = 0;
        for (int ch = 0; ch < 4; ++ch) {
            power += out[ch][i] * out[ch][i];
            if (out[ch][i] > out[loudest][i]) loudest = ch;
        }
        ASSERT_NEAR(power, 1.0, 1e-12) << i;
        // Records a channel only when the lead changes hands, so 191999 samples shrink to the four
        // quadrants: front right up to pi/2, back right up to pi, then back left and front left.
        if (walk.empty() || walk.back() != loudest) walk.push_back(loudest);
    }
    EXPECT_EQ(walk, (std::vector<int>{1, 2, 3, 0}));
}

TEST(QuadPannerTest, AnAzimuthSetFromAnotherThreadArrivesWithTheNextBlock) {
    GeneratorHarness h;
    auto panner = std::make_shared<PanAz>(PanAz::Parameters{.input = 1.0});
    const Channels before = guardedRender(h, panner, 1);
    // Joining at once orders the write before the next render, so the result does not depend on
    // thread timing. The getter must show the new value before any block has used it.
    std::thread([&] { panner->setAzimuth(pi); }).join();
    EXPECT_EQ(panner->azimuth(), pi);
    const Channels after = guardedRender(h, panner, 2);
    const std::array<double, 4> atZero = lawAtAzimuth(0.0), atPi = lawAtAzimuth(pi);
    // Going from 0 to pi takes the front pair from about 0.707 to 0 and the back pair the other
    // way, so all four channels have a change to show.
    for (int ch = 0; ch < 4; ++ch) {
        for (double v : before[ch]) ASSERT_NEAR(v, atZero[ch], 1e-15);
        // The block after the change moves away at once and lands on pi at its end.
        EXPECT_NE(after[ch][1], before[ch][511]);
        EXPECT_NEAR(after[ch][511], atPi[ch], 1e-15);
        EXPECT_NEAR(after[ch][1023], atPi[ch], 1e-15);
    }
}

TEST(QuadPannerTest, PositionsOfTheSquareGiveTheirGainsAndBeyondItTheEdge) {
    struct Case {
        double x, y;
        std::array<double, 4> expected;
        double tolerance;
    };
    // A tolerance of 0 demands the very bits of the edge position, so x = 5 has to be clamped to 1
    // before the law is applied. NaN is expected to land on that same upper edge, not at the
    // centre. The 1e-16 rows leave room for the cosine of a rounded pi/2.
    const Case cases[] = {
        {0.0, 0.0, {0.5, 0.5, 0.5, 0.5}, 1e-15},
        {-1.0, 1.0, {1.0, 0.0, 0.0, 0.0}, 1e-16},
        {1.0, -1.0, {0.0, 0.0, 1.0, 0.0}, 1e-16},
        {5.0, 0.3, lawAt(1.0, 0.3), 0.0},
        {-7.0, -2.0, {0.0, 0.0, 0.0, 1.0}, 1e-16},
        {std::numeric_limits<double>::quiet_NaN(), 0.3, lawAt(1.0, 0.3), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        GeneratorHarness h;
        auto panner = std::make_shared<PanXY>(PanXY::Parameters{.input = 0.75});
        panner->xNode()->prime(c.x);
        panner->yNode()->prime(c.y);
        const Channels out = guardedRender(h, panner, 1);
        for (int ch = 0; ch < 4; ++ch)
            for (double v : out[ch]) ASSERT_NEAR(v, 0.75 * c.expected[ch], c.tolerance) << ch;
    }
}

TEST(QuadPannerTest, AnInputWithoutAChannelIsSilenceThroughTheStageNeverTheLastBlock) {
    const std::function<std::shared_ptr<Pan4>(const std::shared_ptr<TestSource>&)> makers[] = {
        [](const std::shared_ptr<TestSource>& in) {
            auto p = std::make_shared<PanAz>(PanAz::Parameters{.input = in, .mul = 2.0, .add = 0.25});
            p->setAzimuth(0.4);
            return p;
        },
        [](const std::shared_ptr<TestSource>& in) {
            auto p = std::make_shared<PanXY>(PanXY::Parameters{.input = in, .mul = 2.0, .add = 0.25});
            p->setX(0.2);
            return p;
        },
    };
    for (const auto& make : makers) {
        GeneratorHarness h;
        auto in = runningNoise();
        auto panner = make(in);
        const Channels sounding = guardedRender(h, panner, 1);
        // Makes sure the noise really reached the output; otherwise the silence checked next would
        // prove nothing.
        EXPECT_NE(sounding[0][511], 0.25);
        in->returns = TestSource::Returns::noChannel;
        const Channels silent = guardedRender(h, panner, 2);
        // Exact equality holds because silence passes through the stage as 0 * 2 + 0.25. Both
        // blocks are compared, so neither a held nor a repeated block gets by.
        for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(silent[ch], std::vector<double>(1024, 0.25)) << ch;
    }
}

TEST(QuadPannerTest, ABarePannerOutputsZerosAndEachCornerSelectsItsChannel) {
    GeneratorHarness h;
    // With mul 3 and add 1 a stage applied to silence would give 1. Zeros are expected, so the
    // bare panner skips the stage, unlike a panner whose input has lost its channel.
    auto bare = std::make_shared<Pan4>(Pan4::Parameters{.mul = 3.0, .add = 1.0});
    for (const auto& channel : guardedRender(h, bare, 2)) EXPECT_EQ(channel, std::vector<double>(1024, 0.0));

    auto panner = std::make_shared<PanXY>(PanXY::Parameters{.input = runningNoise()});
    panner->setX(0.3);
    panner->setY(-0.6);
    // Listed in channel order, which runs clockwise, so back right comes before back left. Sorting
    // them left to right would break the comparison by index.
    const std::shared_ptr<Generator> corners[] = {panner->frontLeft(), panner->frontRight(), panner->backRight(),
                                                  panner->backLeft()};
    h.beginSegment({.busOffset = 0, .length = 512});
    // The panner and its four selectors are pulled inside one segment. The selectors must
    // therefore deliver the same block that was recorded here, and the comparison allows no
    // tolerance.
    const auto all = GeneratorHarness::record(panner->calculatedSamples(h.graph(), 512), 512);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(GeneratorHarness::record(corners[ch]->calculatedSamples(h.graph(), 512), 512)[0], all[ch]) << ch;
}

}  // namespace
}  // namespace fuzzmoor::test

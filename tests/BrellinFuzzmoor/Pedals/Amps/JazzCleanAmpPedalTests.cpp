// "Jazz Clean", the one stereo amp: its two sides, the chorus's wet share, its
// Dist channel, how it writes a lane without a right output, and a board that
// it makes stereo playing it while its controls move and a rebuild happens.
#include "BrellinFuzzmoor/Pedals/Amps/JazzCleanAmpPedal.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpKindTable.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Checks the amp at two levels. The first three tests pull its wet graph directly through
// renderWide, with no pedal writers or board, and compare the two sides as double samples. The
// last two let the pedal write to buses and read those back as floats. A fresh amp is made for
// each render, with its controls set beforehand, so no state carries over between settings. The
// board test is the exception: it keeps one amp through a rebuild, because carrying on is what it
// checks.
constexpr double fs = 48000.0;

// Channel 0 of each side, joined over all blocks, so equal indices in the two vectors are the same
// moment.
struct Sides {
    std::vector<double> left, right;
};

/// The widener's two sides over `signal`, pulled block by block on one harness.
Sides renderWide(AmpVoicePedal& amp, const Signal& signal, int blocks) {
    GeneratorHarness h;
    settleControls(h, amp);
    const StereoSignal wide = amp.wideEffect(sourceOf(signal, blocks, h.blockSize()));
    Sides out;
    for (int b = 0; b < blocks; ++b) {
        // Left goes first because this pull opens the block's segment; the right side then reads
        // within it, so both see the same input and control values.
        const auto left = h.pull(wide.left, GeneratorHarness::Segment{.length = h.blockSize()});
        const auto right = h.pullAgain(wide.right);  // the same segment, as the pedal's two writers
        out.left.insert(out.left.end(), left.channel(0).begin(), left.channel(0).end());
        out.right.insert(out.right.end(), right.channel(0).begin(), right.channel(0).end());
    }
    return out;
}

TEST(JazzCleanTest, WithTheChorusOffBothSidesAreBitIdenticalAndWithItOnTheyDiffer) {
    const Signal signal = sines({110.0, 660.0, 2470.0}, 0.2);
    for (const double chorus : {0.0, 1.0}) {
        SCOPED_TRACE(chorus);
        auto jazz = makeAmp("Jazz Clean");
        setControl(*jazz, "Chorus", chorus);
        const Sides sides = renderWide(*jazz, signal, 16);
        // Two silent sides would also compare equal, so the level is checked before the sides are.
        double loudest = 0.0;
        for (double v : sides.left) loudest = std::max(loudest, std::abs(v));
        ASSERT_GT(loudest, 0.05) << "it sounds";
        if (chorus == 0.0)
            EXPECT_EQ(sides.left, sides.right);
        else
            EXPECT_NE(sides.left, sides.right);
    }
}

TEST(JazzCleanTest, TheChorusTakesHalfTheChainWhenOnAndAShareInProportionToItsSwitch) {
    // At its least depth the chorus's taps sit 25 ms behind the chain, give or
    // take 0.6 samples: 2.5 periods of 100 Hz and 5 of 200 Hz. Mixed at m,
    // 100 Hz comes out as (1 - m) - m = 1 - 2m of itself and 200 Hz whole:
    // an exact half cancels 100 Hz.
    const auto levels = [](double chorusSwitch) {
        // The tone must pass a linear chain for levels to compare as plain ratios, hence the low
        // gain and the -50 dB input. Reverb is off because its tail would add to both tones. The
        // least depth, 0.0005 of 25 ms (1200 samples), gives the 0.6 samples named above.
        auto jazz = makeAmp("Jazz Clean");
        jazz->cab.set(8.0);
        jazz->gain.set(1.0);
        setControl(*jazz, "Reverb", 0.0);
        setControl(*jazz, "Depth", 0.0005);
        controlNode(*jazz, "Chorus")->update(chorusSwitch);  // between its stops too
        const Sides sides = renderWide(*jazz, sines({100.0, 200.0}, decibelsToGain(-50.0)), 24);
        std::vector<double> out;
        // Results lie as left 100 Hz, left 200 Hz, right 100 Hz, right 200 Hz, which the 2 * side
        // indexing below relies on. The window starts at sample 4800, well after the 1200-sample
        // taps have filled, and its 4800 samples hold 10 and 20 whole periods.
        for (const auto* side : {&sides.left, &sides.right})
            for (const double f : {100.0, 200.0}) out.push_back(std::abs(binAt(*side, 4800, 4800, f)));
        return out;
    };
    const std::vector<double> off = levels(0.0);
    struct Case {
        double chorusSwitch;
        double lowest, highest;  // dB at 100 Hz against the chorus off
    };
    // A switch at 0.5 gives m = 0.25, so 100 Hz keeps 1 - 0.5 = 0.5 of itself, or -6.02 dB. At
    // 1.0, m is 0.5 and only the taps' wander is left: 0.6 samples is 0.008 radians at 100 Hz,
    // half of that is 0.004, about -48 dB, hence the limit of -40.
    for (const Case c : {Case{0.5, -6.02 - 0.1, -6.02 + 0.1}, Case{1.0, -200.0, -40.0}}) {
        SCOPED_TRACE(c.chorusSwitch);
        const std::vector<double> on = levels(c.chorusSwitch);
        for (std::size_t side = 0; side < 2; ++side) {
            SCOPED_TRACE(side == 0 ? "left" : "right");
            const double cancelled = dB(on[2 * side] / off[2 * side]);
            EXPECT_GE(cancelled, c.lowest);
            EXPECT_LE(cancelled, c.highest);
            // An unchanged 200 Hz shows that the drop at 100 Hz is cancellation and not a lower
            // level overall.
            EXPECT_NEAR(dB(on[2 * side + 1] / off[2 * side + 1]), 0.0, 0.1);
        }
    }
}

TEST(JazzCleanTest, DriveActsOnlyOnTheDistChannelWhichANewGraphBrings) {
    const Signal signal = sine(196.0, 0.3);
    // Channel is set before renderWide builds the graph, so each render gets the graph of its own
    // channel.
    const auto render = [&](double channel, double drive) {
        auto jazz = makeAmp("Jazz Clean");
        setControl(*jazz, "Chorus", 0.0);
        setControl(*jazz, "Channel", channel);
        setControl(*jazz, "Drive", drive);
        return renderWide(*jazz, signal, 8).left;
    };
    const std::vector<double> clean = render(0.0, 7.11);
    EXPECT_EQ(render(0.0, 1.0), clean);
    const std::vector<double> dist = render(1.0, 7.11);
    EXPECT_NE(dist, clean);
    EXPECT_NE(render(1.0, 1.0), dist);

    auto jazz = makeAmp("Jazz Clean");
    const std::vector<double> before = jazz->rebuildTopologyValues();
    setControl(*jazz, "Channel", 1.0);
    EXPECT_NE(jazz->rebuildTopologyValues(), before) << "Dist asks for a new graph";
}

TEST(JazzCleanTest, InALaneWithoutARightOutputOnlyTheLeftSideIsWritten) {
    for (const bool rightOutput : {false, true}) {
        SCOPED_TRACE(rightOutput ? "with a right output" : "without");
        PedalTestRig rig;
        // The right bus exists in both cases but is assigned in only one, so the other can read it
        // and find exact zeros.
        const int in = rig.newBus(), left = rig.newBus(), right = rig.newBus();
        auto feed = rig.addFeed(in, [](std::int64_t n) {
            return 0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(n) / fs);
        });
        auto jazz = makeAmp("Jazz Clean");
        jazz->setInputBus(in);
        jazz->setOutputBus(left);
        if (rightOutput) jazz->setOutputBusRight(right);
        // The amp has to run after the feed to read what the feed wrote in the same block.
        rig.addAfter(feed, jazz);
        EXPECT_EQ(jazz->outputGenerators().size(), rightOutput ? 2u : 1u);
        const auto heard = rig.render(8, {left, right});
        const auto loudest = [](const std::vector<float>& bus) {
            float most = 0.0f;
            for (float v : bus) most = std::max(most, std::abs(v));
            return most;
        };
        EXPECT_GT(loudest(heard[0]), 0.05f);
        if (rightOutput)
            EXPECT_GT(loudest(heard[1]), 0.05f);
        else
            EXPECT_EQ(loudest(heard[1]), 0.0f);
    }
}

TEST(JazzCleanTest, OnAMonoBoardItMakesTheBoardStereoAndPlaysWithoutAllocatingWhileEverythingMoves) {
    BoardRig rig;
    auto jazz = makeAmp("Jazz Clean");
    // The first build and the later rebuild both add this same amp, so its control values carry
    // over to the new graph.
    const auto build = [&](PedalBoard& board) { board.add(jazz); };
    build(rig.board());
    ASSERT_EQ(rig.board().width(), 2);
    ASSERT_TRUE(jazz->outputBusRight().has_value());
    // Half a second holds 55 whole periods of 110 Hz, so the sine restarts at zero without a jump.
    // By then the envelope has fallen to exp(-3), about 0.05.
    rig.setInput([](std::int64_t n) {
        const double t = static_cast<double>(n % 24000) / fs;  // a pluck every half second
        return 0.8 * std::exp(-6.0 * t) * std::sin(2.0 * std::numbers::pi * 110.0 * t);
    });

    // Every live knob and switch moves, one a block, through its range.
    std::vector<std::shared_ptr<UIParamNode>> live;
    // Runs parallel to live: ranges[k] belongs to live[k], so every push must go to both.
    std::vector<PedalRange> ranges;
    for (const auto& knob : jazz->effectKnobs()) live.push_back(knob.node), ranges.push_back(knob.range);
    for (const auto& knob : jazz->advancedKnobs()) live.push_back(knob.node), ranges.push_back(knob.range);
    // Switches that rebuild are left out, as moving them needs a new graph; Channel is changed
    // between the two renders instead. The others sweep from first to last option, through values
    // between their stops.
    for (const auto& control : jazz->effectSwitches())
        if (!control.rebuildsOnChange)
            live.push_back(control.node), ranges.push_back({control.options.front().value, control.options.back().value});
    // The position stays within 0 to 1, so no control leaves its range. Block 0 gives 0.5, which
    // on a range of 0.1 to 5.0 is 2.55.
    const auto move = [&](int b) {
        const std::size_t k = static_cast<std::size_t>(b) % live.size();
        const double position = 0.5 + 0.5 * std::sin(0.37 * b);
        live[k]->update(ranges[k].lower + position * (ranges[k].upper - ranges[k].lower));
    };

    const std::vector<int> sides = {jazz->outputBus(), *jazz->outputBusRight()};
    auto heard = rig.renderGuarded(500, sides, move);
    // Set between the guarded renders and before the rebuild, so the new graph is built with the
    // Dist channel.
    setControl(*jazz, "Channel", 1.0);
    jazz->cab.set(3.0);
    rig.rebuild(build);
    ASSERT_EQ(rig.board().width(), 2);
    // Read again because the rebuild may hand the amp other buses.
    const std::vector<int> rebuilt = {jazz->outputBus(), *jazz->outputBusRight()};
    const auto after = rig.renderGuarded(500, rebuilt, move);

    for (std::size_t side = 0; side < 2; ++side) {
        heard[side].insert(heard[side].end(), after[side].begin(), after[side].end());
        double loudest = 0.0, lastSecond = 0.0;
        for (std::size_t i = 0; i < heard[side].size(); ++i) {
            const double v = heard[side][i];
            ASSERT_TRUE(std::isfinite(v)) << side << " " << i;
            loudest = std::max(loudest, std::abs(v));
            // Written as a sum because the size is unsigned and subtracting 48000 from a shorter
            // run would wrap. One second spans two plucks, so the check cannot land only on a
            // decayed tail.
            if (i + 48000 >= heard[side].size()) lastSecond = std::max(lastSecond, std::abs(v));
        }
        // The slack allows for the buses' 32-bit rounding.
        EXPECT_LE(loudest, 1.0 + 1e-6);
        EXPECT_GT(lastSecond, 0.01) << "the rebuilt board sounds on side " << side;
    }
    // The Chorus switch is among the moving controls and the sides can meet while it is near 0, so
    // the widest gap of the whole run is what counts.
    double apart = 0.0;
    for (std::size_t i = 0; i < heard[0].size(); ++i) apart = std::max(apart, std::abs(double(heard[0][i]) - heard[1][i]));
    EXPECT_GT(apart, 1e-3) << "each side its own chorus tap";
}

}  // namespace
}  // namespace fuzzmoor::test

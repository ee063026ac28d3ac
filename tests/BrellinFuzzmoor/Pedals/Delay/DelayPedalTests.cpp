// The five delay kinds on the board rig, read on the pedal's output buses at
// mix 1: where the repeats sit and how they fall, the taps, the crossing
// sides, the tone of the repeats and the reversed segments.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinSynth/Generators/Delays/DelayLineFeedback.h"
#include "tests/BrellinFuzzmoor/Pedals/Delay/DelayPlay.h"
#include "tests/BrellinFuzzmoor/Support/SampledSignals.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr double pi = std::numbers::pi;

double blocksFor(double seconds) { return std::ceil(seconds * delayRate / BoardRig::blockSize); }

// ---- Delay -----------------------------------------------------------------------

// Each repeat is 0.001^(time / decay) of the one before, so the repeats fall
// by 60 dB in the decay time: at 0.25 s and 1 s the fifth (1.25 s) lies
// 60 dB below the first.
TEST(DelayPedalTest, RepeatsSitATimeApartAndFallBySixtyDecibelsInTheDecayTime) {
    struct Case {
        double decayTime;
        double ratio;
    };
    for (const Case c : {Case{1.0, 0.17783}, Case{2.5, 0.50119}}) {
        SCOPED_TRACE(testing::Message() << "Decay Time " << c.decayTime << " s");
        const auto out = playPedal(wetPedal("Delay", {{"Time", 0.25}, {"Decay Time", c.decayTime}}), clicks({0}),
                                   static_cast<int>(blocksFor(1.55)));
        for (std::size_t n = 1; n < out.size(); ++n)
            if (n % 12'000 != 0) {
                ASSERT_EQ(out[n], 0.0) << "sample " << n;
            }
        EXPECT_EQ(out[12'000], 1.0);
        for (std::size_t k = 1; k <= 5; ++k) {
            const double step = dB(out[12'000 * (k + 1)] / out[12'000 * k]);
            EXPECT_NEAR(step, dB(c.ratio), 0.05) << "repeat " << k + 1;
            EXPECT_NEAR(step, dB(std::pow(0.001, 0.25 / c.decayTime)), 0.001) << "repeat " << k + 1;
        }
        if (c.decayTime == 1.0) {
            EXPECT_NEAR(dB(out[60'000] / out[12'000]), -60.0, 0.05);
        }
    }
}

// ---- Multi-Tap Delay ------------------------------------------------------------------

TEST(DelayPedalTest, TheMultiTapAnswersAClickWithThreeEchoesAndNothingElse) {
    const auto out = playPedal(wetPedal("Multi-Tap Delay"), clicks({0}), static_cast<int>(blocksFor(5.4)));
    EXPECT_EQ(out[5'760], 0.8f);
    EXPECT_EQ(out[11'520], 0.5f);
    EXPECT_EQ(out[17'280], 0.3f);
    // Nothing else above -120 dB in the 5 s after the click (the dry click
    // itself, at mix 1, is no echo).
    for (std::size_t n = 1; n < out.size(); ++n)
        if (n != 5'760 && n != 11'520 && n != 17'280) {
            ASSERT_LT(std::abs(out[n]), 1e-6) << "sample " << n;
        }
}

// ---- Ping-Pong -------------------------------------------------------------------

TEST(DelayPedalTest, APingPongEchoSoundsLeftAfterTheTimeThenRightOneTimeLater) {
    BoardRig rig;
    // A stereo board that carries the input unchanged on both sides.
    auto section = rig.board().splitStereo();
    rig.board().collectStereo(*section);
    auto pingPong = wetPedal("Ping-Pong");
    rig.board().add(pingPong);
    ASSERT_TRUE(pingPong->outputBusRight());
    // A click once the stereo section has settled.
    constexpr std::size_t click = 4'800;
    rig.setInput(clicks({click}));
    const auto heard =
        rig.renderGuarded(static_cast<int>(blocksFor(1.4)), {pingPong->outputBus(), *pingPong->outputBusRight()});
    const std::vector<float>& left = heard[0];
    const std::vector<float>& right = heard[1];
    const double repeat = std::pow(0.001, 0.3 / 1.2);  // 0.3 s a repeat, 60 dB in 1.2 s
    for (std::size_t n = click + 1; n < left.size(); ++n) {
        const std::size_t k = (n - click) / 14'400;
        const bool onGrid = (n - click) % 14'400 == 0;
        const double expectedLeft = onGrid && k >= 1 ? std::pow(repeat, static_cast<double>(k - 1)) : 0.0;
        const double expectedRight = onGrid && k >= 2 ? std::pow(repeat, static_cast<double>(k - 2)) : 0.0;
        ASSERT_NEAR(left[n], expectedLeft, 1e-6) << "left, sample " << n;
        ASSERT_NEAR(right[n], expectedRight, 1e-6) << "right, sample " << n;
    }
    EXPECT_EQ(left[click + 14'400], 1.0f);
    EXPECT_EQ(right[click + 28'800], 1.0f);
}

// A mono lane feeds both inputs the same signal: (left + right) x 0.5 is that
// signal to the bit, so the first echo (before anything is fed back) is the
// input itself a time later.
TEST(DelayPedalTest, APingPongFedTheSameSignalOnBothSidesEchoesItBitForBit) {
    GeneratorHarness h;
    auto pedal = wetPedal("Ping-Pong");
    const auto signal = sourceOf(noise(0.9, 17), 60);
    const StereoSignal wet = pedal->stereoEffect(signal, signal);
    std::vector<double> left;
    for (int b = 0; b < 57; ++b) {
        const auto pulled = h.pull(wet.left, {.busOffset = 0, .length = h.blockSize()});
        left.insert(left.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    const Signal input = noise(0.9, 17);
    for (std::size_t n = 0; n < 28'800; ++n)
        ASSERT_EQ(left[n], n < 14'400 ? 0.0 : input(static_cast<std::int64_t>(n) - 14'400)) << "sample " << n;
}

// ---- Feedback Delay -----------------------------------------------------------------

// A quarter-second burst of a -20 dBFS sine, shorter than the 0.3 s time, so
// each echo stands alone: the first is the burst through the 500 Hz
// low-pass, the second the first times the line's coefficient
// 0.001^(0.3 / 2.5) and no second pass through the filter.
TEST(DelayPedalTest, TheFeedbackDelayFiltersWhatLeavesTheLineNotItsRepeats) {
    for (const double frequency : {250.0, 500.0, 2000.0}) {
        SCOPED_TRACE(testing::Message() << frequency << " Hz");
        constexpr double amplitude = 0.1;
        const auto out = playPedal(wetPedal("Feedback Delay", {{"Tone", 500.0}}),
                                   [frequency](std::int64_t n) {
                                       return n < 12'000 ? amplitude * std::sin(2.0 * pi * frequency *
                                                                                static_cast<double>(n) / delayRate)
                                                         : 0.0;
                                   },
                                   static_cast<int>(blocksFor(0.9)));
        // 0.2 s of each echo, 50 ms after it starts: whole periods of all three tones.
        const double first = amplitudeAt(out, frequency, 14'400 + 2'400, 9'600);
        const double second = amplitudeAt(out, frequency, 28'800 + 2'400, 9'600);
        EXPECT_NEAR(dB(first / amplitude), dB(lowPassMagnitude(500.0, 0.707, frequency)), 0.1);
        EXPECT_NEAR(second / first, std::pow(0.001, 0.3 / 2.5), 1e-4);
    }
}

// ---- Reverse Delay --------------------------------------------------------------------

// Segments of 24 000 frames from the first block on; fades of 192 frames.
TEST(DelayPedalTest, TheReverseDelayMirrorsEachSegmentIntoTheNextFadingItsEnds) {
    const auto out = playPedal(wetPedal("Reverse Delay", {{"Time", 0.5}, {"Feedback", 0.0}}),
                               clicks({100, 5'000, 23'950}), static_cast<int>(blocksFor(1.1)));
    struct Echo {
        std::size_t at;
        double gain;
    };
    const Echo echoes[] = {{24'000 + 23'899, 100.0 / 192.0}, {24'000 + 18'999, 1.0}, {24'000 + 49, 49.0 / 192.0}};
    for (const Echo& e : echoes) EXPECT_NEAR(out[e.at], e.gain, 1e-6) << "sample " << e.at;
    for (std::size_t n = 24'000; n < out.size(); ++n)
        if (n != echoes[0].at && n != echoes[1].at && n != echoes[2].at) {
            ASSERT_EQ(out[n], 0.0) << "sample " << n;
        }

    // A second of sine comes back reversed, segment by segment.
    const auto tone = [](std::int64_t n) {
        return n < 48'000 ? 0.5 * std::sin(2.0 * pi * 441.0 * static_cast<double>(n) / delayRate) : 0.0;
    };
    const auto reversed = playPedal(wetPedal("Reverse Delay", {{"Time", 0.5}, {"Feedback", 0.0}}), tone,
                                    static_cast<int>(blocksFor(1.6)));
    for (const std::int64_t segment : {1, 2}) {
        double ab = 0.0;
        double aa = 0.0;
        double bb = 0.0;
        for (std::int64_t p = 192; p < 24'000 - 192; ++p) {
            const double a = reversed[static_cast<std::size_t>(segment * 24'000 + p)];
            const double b = tone((segment - 1) * 24'000 + 23'999 - p);
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        EXPECT_GE(ab / std::sqrt(aa * bb), 0.99) << "segment " << segment;
    }
}

// A MIDI binding writes a node unchecked; the generator still feeds back 0.95 at most.
TEST(DelayPedalTest, TheReverseDelaysFeedbackAboveTheLimitActsAsTheLimit) {
    auto pedal = wetPedal("Reverse Delay", {{"Time", 0.1}});
    controlNode(*pedal, "Feedback")->update(2.0);
    // Segments of 4800; a click at 1000 comes back at 3799, 5800, 8599, ...
    const auto out = playPedal(pedal, clicks({1'000}), static_cast<int>(blocksFor(0.4)));
    EXPECT_NEAR(out[4'800 + 3'799], 1.0, 1e-6);
    EXPECT_NEAR(out[9'600 + 1'000] / out[4'800 + 3'799], 0.95, 1e-6);
    EXPECT_NEAR(out[14'400 + 3'799] / out[9'600 + 1'000], 0.95, 1e-6);
}

}  // namespace
}  // namespace fuzzmoor::test

// The multi-model delay on the board rig at mix 1: which model a "Model"
// value builds, what each model's knobs do to the echo, and the empty lines
// a change of model starts with.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Delay/DL4Pedal.h"
#include "BrellinSynth/Generators/Delays/DelayLineFeedback.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/BrellinFuzzmoor/Pedals/Delay/DelayPlay.h"
#include "tests/BrellinFuzzmoor/Support/SampledSignals.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

const char* const stopTitles[] = {"Tube", "Tape", "Analog", "Analog Mod", "Multi-Head", "Sweep", "Lo-Res", "Reverse"};

std::shared_ptr<Pedal> dl4(double model, const ControlSettings& settings = {}) {
    auto pedal = wetPedal("DL4", settings);
    if (pedal) setControl(*pedal, "Model", model);
    return pedal;
}

// Each model answers clicks in its own way; a value builds the model whose
// answer it gives, bit for bit.
TEST(DL4PedalTest, AModelValueBuildsTheStopItRoundsTo) {
    const ControlSettings settings = {{"Time", 0.05}, {"Repeats", 0.5}, {"Mod", 1.0}};
    const auto play = [&settings](double model) {
        return playPedal(dl4(model, settings), clicks({0, 3'000, 7'001}), 40);
    };
    std::vector<std::vector<double>> stops;
    for (int stop = 0; stop < 8; ++stop) stops.push_back(play(stop));
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b) ASSERT_NE(stops[a], stops[b]) << stopTitles[a] << " and " << stopTitles[b];

    struct Case {
        double value;
        int stop;
    };
    for (const Case c : {Case{2.5, 3}, Case{-1.0, 0}, Case{9.0, 7}, Case{6.49, 6}, Case{nan, 0}, Case{3.5, 4}}) {
        const auto heard = play(c.value);
        for (int stop = 0; stop < 8; ++stop)
            EXPECT_EQ(heard == stops[stop], stop == c.stop) << "Model " << c.value << " against " << stopTitles[stop];
    }
}

// Segments of 4800 frames; a click at 1000 plays reversed at 3799 of the
// next segment, at 1000 of the one after, and so on, each time through the
// same low-pass: successive repeats stand in the ratio of the feedback.
TEST(DL4PedalTest, InReverseRepeatsSetTheFeedbackUpToItsLimit) {
    struct Case {
        double repeats;
        double feedback;
    };
    for (const Case c : {Case{8.0, 0.95}, Case{4.0, 0.475}, Case{0.05, 0.0059375}}) {
        SCOPED_TRACE(testing::Message() << "Repeats " << c.repeats);
        const auto out = playPedal(dl4(7, {{"Time", 0.1}, {"Repeats", c.repeats}}), clicks({1'000}), 40);
        // Each repeat's energy over the 200 frames it rings for.
        const auto energy = [&out](std::size_t from) {
            double e = 0.0;
            for (std::size_t n = from; n < from + 200; ++n) e += out[n] * out[n];
            return std::sqrt(e);
        };
        const double first = energy(4'800 + 3'799);
        const double second = energy(9'600 + 1'000);
        const double third = energy(14'400 + 3'799);
        EXPECT_NEAR(second / first, c.feedback, 0.01);
        EXPECT_NEAR(third / second, c.feedback, 0.01);
    }
}

/// Where the echo of each click sits: the first moment of the echo's
/// window less that of the unmodulated echo, which stands exactly at `time`.
struct Wobble {
    double stop;
    double rate;
    double depth;
    std::int64_t clickSpacing;
};

TEST(DL4PedalTest, ModSwingsTheTapeAndAnalogModEchoesAroundTheTime) {
    for (const Wobble w : {Wobble{1, 0.7, 0.003, 4'800}, Wobble{3, 1.6, 0.0025, 2'000}}) {
        SCOPED_TRACE(stopTitles[static_cast<int>(w.stop)]);
        constexpr std::int64_t time = 19'200;  // 0.4 s
        std::vector<std::int64_t> at;
        for (std::int64_t k = 0; k < 16; ++k) at.push_back(9'600 + k * w.clickSpacing);
        // Repeats of 0.05 s: each echo's own repeat is 160 dB down.
        const ControlSettings still = {{"Time", 0.4}, {"Repeats", 0.05}, {"Mod", 0.0}};
        const ControlSettings swung = {{"Time", 0.4}, {"Repeats", 0.05}, {"Mod", 1.0}};
        const int blocks = static_cast<int>((at.back() + time + 2 * w.clickSpacing) / 512 + 1);
        const auto fixed = playPedal(dl4(w.stop, still), clicks(at), blocks);
        const auto moving = playPedal(dl4(w.stop, swung), clicks(at), blocks);

        const auto window = [&](std::int64_t click) {
            return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(click + time - w.clickSpacing / 2),
                                                       static_cast<std::size_t>(click + time + w.clickSpacing / 2));
        };
        // Mod 0: the echo starts on the sample `time` after its click (before
        // it, only earlier clicks' repeats, 480 dB down).
        for (const std::int64_t click : at) {
            const auto [from, to] = window(click);
            for (std::size_t n = from; n < static_cast<std::size_t>(click + time); ++n) {
                ASSERT_LT(std::abs(fixed[n]), 1e-20) << n;
            }
            ASSERT_GT(std::abs(fixed[static_cast<std::size_t>(click + time)]), 0.01) << click;
        }
        const double filterDelay = centroid(fixed, window(at[0]).first, window(at[0]).second) - (at[0] + time);

        double lowest = 0.0;
        double highest = 0.0;
        for (const std::int64_t click : at) {
            const auto [from, to] = window(click);
            const double heard = centroid(moving, from, to) - filterDelay;
            // The line reads `time` + swing(n) back at output sample n: the echo
            // sits where n - delay(n) is the click.
            double n = static_cast<double>(click + time);
            for (int i = 0; i < 20; ++i)
                n = static_cast<double>(click + time) +
                    w.depth * delayRate * std::sin(2.0 * pi * w.rate * n / delayRate);
            EXPECT_NEAR(heard, n, 2.0) << "click at " << click;
            lowest = std::min(lowest, heard - static_cast<double>(click + time));
            highest = std::max(highest, heard - static_cast<double>(click + time));
        }
        // Sixteen clicks over a period catch the swing near both its ends.
        EXPECT_NEAR(highest, w.depth * delayRate, 0.05 * w.depth * delayRate);
        EXPECT_NEAR(lowest, -w.depth * delayRate, 0.05 * w.depth * delayRate);
    }
}

/// The frequency between `low` and `high` at which |echo| / |hold| falls to
/// 1/sqrt(2) of its value at DC, the echo's spectrum read over
/// echo[from, from + length).
double minusThreeDb(const std::vector<double>& echo, std::size_t from, std::size_t length, int hold, double low,
                    double high) {
    const auto level = [&](double f) {
        std::complex<double> h = 0.0;
        for (int k = 0; k < hold; ++k) h += std::polar(1.0, -2.0 * pi * f * k / delayRate);
        return spectrumMagnitude(echo, from, from + length, f) / std::abs(h);
    };
    const double dc = level(0.0);
    for (int i = 0; i < 50; ++i) {
        const double mid = 0.5 * (low + high);
        (level(mid) > dc / std::sqrt(2.0) ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// A small click (so Analog's soft clip after the filter stays linear) at a
// frame Lo-Res takes: the echo's spectrum is the low-pass's, and Lo-Res's
// also the four-sample hold's, which is divided out.
TEST(DL4PedalTest, AtToneTwelveThousandAnalogsLowPassSitsAt6kHzAndLoRessAt7200Hz) {
    struct Case {
        double stop;
        int hold;
        double cutoff;
        double searchUpTo;  // below the hold's first zero, at 12 kHz
    };
    for (const Case c : {Case{2, 1, 6000.0, 23'000.0}, Case{6, 4, 7200.0, 11'000.0}, Case{0, 1, 12'000.0, 23'000.0},
                         Case{1, 1, 9600.0, 23'000.0}}) {
        SCOPED_TRACE(stopTitles[static_cast<int>(c.stop)]);
        const auto out =
            playPedal(dl4(c.stop, {{"Tone", 12'000.0}, {"Time", 0.1}, {"Repeats", 0.05}, {"Mod", 0.0}}),
                      clicks({2'000}, 1e-4), 24);
        const std::size_t echo = 2'000 + 4'800;
        EXPECT_NEAR(minusThreeDb(out, echo, 1'000, c.hold, 100.0, c.searchUpTo) / c.cutoff, 1.0, 0.02);
    }
}

// In the wet graph: the line's output, each fourth sample held for four,
// then the low-pass at 0.6 x Tone. A line 960 frames long, its repeats at
// the coefficient the line works out.
TEST(DL4PedalTest, LoResHoldsEachFourthSampleForFourBeforeItsLowPass) {
    GeneratorHarness h;
    auto pedal = dl4(6, {{"Time", 0.02}, {"Repeats", 1.5}, {"Tone", 5000.0}});
    settleControls(h, *pedal);
    const Signal input = noise(0.5, 3);
    const brellin::ValidGeneratorInput wet = pedal->effect(sourceOf(input, 8));
    std::vector<double> out;
    for (int b = 0; b < 8; ++b) {
        const auto pulled = h.pull(wet, {.busOffset = 0, .length = h.blockSize()});
        out.insert(out.end(), pulled.channel(0).begin(), pulled.channel(0).end());
    }
    const double c = brellin::DelayLineFeedback::feedbackCoefficient(0.02, 1.5, 0.001);
    std::vector<double> line(out.size(), 0.0);
    for (std::size_t n = 960; n < line.size(); ++n)
        line[n] = input(static_cast<std::int64_t>(n) - 960) + c * line[n - 960];
    const brellin::BiquadCoeffs k = brellin::RBJLowPass::design(0.6 * 5000.0, 0.707, delayRate);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double x = line[n / 4 * 4];
        const double y = k.nb0 * x + k.nb1 * x1 + k.nb2 * x2 - k.na1 * y1 - k.na2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        ASSERT_NEAR(out[n], y, 1e-9) << "sample " << n;
    }
}

// Tube hears a sine, then "Model" turns to Tape: the board rebuild builds
// the new model's graph with empty lines, so nothing played before comes
// back; a click played after it does.
TEST(DL4PedalTest, ANewModelStartsWithEmptyLines) {
    BoardRig rig;
    auto pedal = dl4(0, {{"Time", 0.4}, {"Repeats", 8.0}, {"Mod", 0.0}});
    rig.board().add(pedal);
    rig.setInput([](std::int64_t n) {
        return n < 24'000 ? 0.5 * std::sin(2.0 * pi * 330.0 * static_cast<double>(n) / delayRate) : 0.0;
    });
    const auto before = rig.renderGuarded(60, {pedal->outputBus()})[0];
    double heard = 0.0;
    for (std::size_t n = 19'200; n < before.size(); ++n)
        heard = std::max(heard, std::abs(static_cast<double>(before[n])));
    ASSERT_GT(heard, 0.1) << "Tube echoes the sine";

    setControl(*pedal, "Model", 1.0);
    rig.rebuild([&pedal](PedalBoard& board) { board.add(pedal); });
    rig.setInput(clicks({48'000}));
    const auto after = rig.renderGuarded(200, {pedal->outputBus()})[0];
    // (The click itself, at mix 1, is no echo.)
    for (std::size_t n = 0; n < 48'000 + 19'200; ++n)
        if (n != 48'000) {
            ASSERT_EQ(after[n], 0.0) << "sample " << n;
        }
    EXPECT_GT(std::abs(after[48'000 + 19'200]), 0.01) << "Tape echoes the click";
}

}  // namespace
}  // namespace fuzzmoor::test

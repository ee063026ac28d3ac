// The moving-source panners: level, tone and pitch against distance and
// radial speed, the delay line's bounds, the corners of the square, and the
// values that are not numbers.
#include "BrellinSynth/Generators/Spatial/PanAzDistance.h"
#include "BrellinSynth/Generators/Spatial/PanXYDistance.h"
#include "tests/BrellinSynth/Generators/Spatial/SpatialRender.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Feeds the two distance panners known signals and checks level, tone, pitch and delay against
// values worked out here. The expected output is mostly the input passed through a separate
// one-pole low-pass and scaled by the four-channel law, so the panners are not compared with
// themselves. Positive velocity means a receding source: the delay grows by velocity /
// speedOfSound samples per sample and the input is read at 1 minus that rate. Delay line and
// filter carry state between blocks, so each expectation counts from the first sample a new panner
// renders.
constexpr double pi = 3.141592653589793;
constexpr double quarterPi = 0.7853981633974483;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Velocity climbs from -50 by 0.5 per sample, crossing 0 after 100 samples, so the row covers an
// approaching and a receding source.
FUZZMOOR_CONFORMANCE_ROW(PanAzDistance) {
    ConformanceRow row;
    row.name = "PanAzDistance";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<PanAzDistance>(PanAzDistance::Parameters{
            .input = runningNoise(), .azimuth = TestSource::line({0.0}, 0.001), .distance = 1.5,
            .velocity = TestSource::line({-50.0}, 0.5), .maxDelay = 0.1, .mul = 0.5});
    };
    row.outputChannels = 4;
    return row;
}

// x climbs from -2 by 0.01 per sample, so the source starts outside the square and reaches its
// edge at -1 after 100 samples.
FUZZMOOR_CONFORMANCE_ROW(PanXYDistance) {
    ConformanceRow row;
    row.name = "PanXYDistance";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<PanXYDistance>(PanXYDistance::Parameters{
            .input = runningNoise(), .x = TestSource::line({-2.0}, 0.01), .y = 0.5, .velocity = 30.0,
            .maxDelay = 0.1, .add = 0.1});
    };
    row.outputChannels = 4;
    return row;
}

// Each gain is an x factor times a y factor, and the four squares add up to 1. At (0, 1), tx is
// pi/4 and ty is pi/2, which gives 0.7071 on the first two channels and practically nothing on the
// others. Nothing is clamped here, so pass coordinates from -1 to 1.
std::array<double, 4> lawAt(double x, double y) {
    const double tx = (x + 1.0) * quarterPi, ty = (y + 1.0) * quarterPi;
    return {std::sin(ty) * std::cos(tx), std::sin(ty) * std::sin(tx), std::sin(tx) * std::cos(ty),
            std::cos(ty) * std::cos(tx)};
}

/// The one-pole low-pass at `corner`, run over `samples` from rest.
std::vector<double> lowPassed(const std::vector<double>& samples, double corner) {
    // At a corner of 8000 this is exp(-pi/3), about 0.351, so 0.649 of each new sample enters. The
    // rate is fixed at 48000 and has to match the panner's.
    const double a = std::exp(corner * -6.283185307179586 / 48000.0);
    std::vector<double> out(samples.size());
    double z = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double y = a * z + (1.0 - a) * samples[i];
        // Only the state is flushed to zero; the output keeps the tiny value.
        z = std::fabs(y) < 1e-30 ? 0.0 : y;
        out[i] = y;
    }
    return out;
}

// Reads the source that moving() also feeds to the panner. The two frequencies must stay equal, or
// the sample-by-sample comparisons fail.
std::vector<double> sineSamples(std::size_t n) {
    auto tone = TestSource::sine({.frequency = 1000.0});
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = tone->at(0, static_cast<std::int64_t>(i));
    return x;
}

// The expected delays, corners and pitches in the tests are computed from these fixed settings, so
// changing one here means recomputing them.
PanAzDistance::Parameters moving(ValidGeneratorInput azimuth, ValidGeneratorInput distance,
                                 ValidGeneratorInput velocity, double maxDelay = 0.5) {
    return {.input = TestSource::sine({.frequency = 1000.0}), .azimuth = azimuth, .distance = distance,
            .velocity = velocity, .airAbsorptionCutoff = 8000.0, .speedOfSound = 343.0, .sampleRate = 48000.0,
            .maxDelay = maxDelay};
}

double dB(double ratio) { return 20.0 * std::log10(ratio); }

TEST(DistancePannerTest, AtRestTheSourceIsLowPassedUndelayedAndFallsAsOneOverDistance) {
    const std::vector<double> x = sineSamples(8 * 512);
    const std::vector<double> filtered = lowPassed(x, 8000.0);
    GeneratorHarness h;
    auto near = std::make_shared<PanAzDistance>(moving(0.0, 1.0, 0.0));
    const Channels out = guardedRender(h, near, 8);
    // Azimuth 0 at distance 1 is the middle of the y = 1 edge, hence x = 0 and y = 1.
    const std::array<double, 4> law = lawAt(0.0, 1.0);
    for (int ch = 0; ch < 4; ++ch)
        for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(out[ch][i], law[ch] * filtered[i], 1e-15) << i;
    // The one-pole's level at 1 kHz, measured over whole cycles once settled.
    const double level = rmsOf(out[1], 480, 4320) / law[1] / std::sqrt(0.5);
    EXPECT_NEAR(dB(level), dB(onePoleGain(8000.0, 1000.0)), 0.01);

    GeneratorHarness h2;
    auto far = std::make_shared<PanAzDistance>(moving(0.0, 2.0, 0.0));
    const Channels twice = guardedRender(h2, far, 8);
    // The position is clamped to the edge, so only the gain and corner change.
    const double fall = rmsOf(twice[1], 480, 4320) / rmsOf(out[1], 480, 4320);
    // Doubling the distance quarters the corner, from 8000 to 2000. Dividing that tone change out
    // leaves the bare distance gain of 1/2, which is -6.02 dB.
    const double cornerChange = onePoleGain(2000.0, 1000.0) / onePoleGain(8000.0, 1000.0);
    EXPECT_NEAR(dB(fall / cornerChange), -6.02, 0.02);
}

TEST(DistancePannerTest, ARecedingSourcePlaysAnOctaveDownUntilTheLineIsFullThenAtPitch) {
    GeneratorHarness h;
    // 171.5 is half of 343, so the line is read at half speed and 1000 Hz comes out as 500 Hz.
    // Azimuth pi/4 at distance 1 is the corner where channel 1 has a gain of 1.
    auto panner = std::make_shared<PanAzDistance>(moving(pi / 4, 1.0, 171.5));
    // 0.5 s at 48000 is 24000 samples, plus 4 more.
    ASSERT_EQ(panner->delayLineLength(), 24004);
    const Channels out = guardedRender(h, panner, 200);
    // The delay grows half a sample per sample: L - 3 after 48002 samples.
    EXPECT_NEAR(toneFrequency(out[1], 4800, 44000), 500.0, 1.0);
    EXPECT_EQ(panner->delaySamples(), 24001.0);
    // This window starts after the delay has stopped growing at sample 48002, while the one above
    // ends before it.
    EXPECT_NEAR(toneFrequency(out[1], 52000, 102400), 1000.0, 1.0);
}

TEST(DistancePannerTest, AnApproachFasterThanTheRateAllowsEndsFollowingTheInputUndelayed) {
    // Away for 0.25 s (a delay of 6000 samples), then in at three times the
    // speed of sound: the rate is 4, the delay shrinks by 3 per sample.
    auto velocity = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 12000 ? 171.5 : -1029.0; });
    velocity->running = true;
    GeneratorHarness h;
    auto panner = std::make_shared<PanAzDistance>(moving(pi / 4, 1.0, velocity));
    const Channels out = guardedRender(h, panner, 40);
    // The 6000 samples of delay are used up in 2000, at sample 14000, and the delay must stop at 0
    // rather than go negative. Comparing from 16000 gives the low-pass time to forget what it
    // heard during the approach.
    EXPECT_EQ(panner->delaySamples(), 0.0);
    const std::vector<double> filtered = lowPassed(sineSamples(out[1].size()), 8000.0);
    for (std::size_t i = 16000; i < out[1].size(); ++i) ASSERT_NEAR(out[1][i], filtered[i], 1e-12) << i;
}

TEST(DistancePannerTest, TheShortestLineHoldsFiftyTwoSamplesAndANewOneStartsAtTheReadRate) {
    GeneratorHarness h;
    auto panner = std::make_shared<PanAzDistance>(moving(pi / 4, 1.0, 0.5 * 343.0, 0.001));
    EXPECT_EQ(panner->delayLineLength(), 52);
    // Rate 1/2: the reader starts halfway between the zeroed end of the ring
    // and the sample just written.
    const double a = std::exp(8000.0 * -6.283185307179586 / 48000.0);
    auto unit = std::make_shared<PanAzDistance>(PanAzDistance::Parameters{
        .input = 1.0, .azimuth = pi / 4, .distance = 1.0, .velocity = 0.5 * 343.0, .airAbsorptionCutoff = 8000.0,
        .maxDelay = 0.001});
    GeneratorHarness h2;
    // The first read is halfway between 0 and 1, so 0.5 enters the low-pass from rest: 0.649 *
    // 0.5, about 0.325.
    EXPECT_NEAR(guardedRender(h2, unit, 1)[1][0], (1.0 - a) * 0.5, 1e-16);
    guardedRender(h, panner, 4);
    // The delay stops 3 short of the line length: 52 - 3 = 49, reached after 98 samples at half a
    // sample each.
    EXPECT_EQ(panner->delaySamples(), 49.0);
}

TEST(DistancePannerTest, PositionsInsideTheSquareKeepFullLevelAndTheCentreSplitsEvenly) {
    const std::vector<double> filtered = lowPassed(std::vector<double>(512, 1.0), 8000.0);
    struct Case {
        std::function<std::shared_ptr<Pan4>()> make;
        std::array<double, 4> gains;
    };
    auto az = [](double azimuth, ValidGeneratorInput distance) {
        // Captures by copy, because the factory is called long after az has returned and its
        // parameters are gone.
        return [=] {
            return std::make_shared<PanAzDistance>(PanAzDistance::Parameters{
                .input = 1.0, .azimuth = azimuth, .distance = distance, .airAbsorptionCutoff = 8000.0,
                .maxDelay = 0.01});
        };
    };
    // Azimuth 0 at distance 0.5 is x = 0, y = 0.5, so ty is 1.5 * pi/4 = 3 pi/8. The gains are
    // about 0.653 and 0.271. A distance of -0.5 expects the same values, so its sign is ignored.
    const double s38 = std::sin(3 * pi / 8) * std::cos(pi / 4), c38 = std::cos(3 * pi / 8) * std::cos(pi / 4);
    const Case cases[] = {
        {az(0.0, 0.0), {0.5, 0.5, 0.5, 0.5}},
        {az(2.1, 0.0), {0.5, 0.5, 0.5, 0.5}},
        {az(-1.0, 0.0), {0.5, 0.5, 0.5, 0.5}},
        {az(0.0, nan), {0.5, 0.5, 0.5, 0.5}},
        {az(0.0, 0.5), {s38, s38, c38, c38}},
        {az(0.0, -0.5), {s38, s38, c38, c38}},
        {[] {
             return std::make_shared<PanXYDistance>(PanXYDistance::Parameters{
                 .input = 1.0, .x = 0.5, .y = -0.25, .airAbsorptionCutoff = 8000.0, .maxDelay = 0.01});
         },
         lawAt(0.5, -0.25)},
        {[] {
             return std::make_shared<PanXYDistance>(PanXYDistance::Parameters{
                 .input = 1.0, .x = nan, .y = nan, .airAbsorptionCutoff = 8000.0, .maxDelay = 0.01});
         },
         {0.0, 1.0, 0.0, 0.0}},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(testing::Message() << "case " << k);
        GeneratorHarness h;
        const Channels out = guardedRender(h, cases[k].make(), 1);
        for (int ch = 0; ch < 4; ++ch)
            for (std::size_t i = 0; i < 512; ++i)
                ASSERT_NEAR(out[ch][i], cases[k].gains[ch] * filtered[i], 1e-15) << ch << " " << i;
    }
}

TEST(DistancePannerTest, ANaNDistanceCountsAsTheCentreAndTheOutputStaysFinite) {
    // The distance changes exactly at block boundaries: 4 in the first block, NaN in the second, 2
    // from the third on.
    auto distance = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        return i < 512 ? 4.0 : (i < 1024 ? nan : 2.0);
    });
    distance->running = true;
    GeneratorHarness h;
    auto panner = std::make_shared<PanAzDistance>(moving(0.0, distance, 0.0));
    const Channels out = guardedRender(h, panner, 4);
    // A NaN that once entered the low-pass state would stay there, so the whole render is checked
    // and not just the NaN block.
    for (int ch = 0; ch < 4; ++ch)
        for (double v : out[ch]) ASSERT_TRUE(std::isfinite(v));
    // Half of the signal on every channel while the distance is NaN; sound
    // again afterwards.
    for (int ch = 1; ch < 4; ++ch) EXPECT_NEAR(out[ch][900], out[0][900], 1e-15);
    // At distance 2 a unit sine gives about 0.7071 * 0.5 * 0.7071 = 0.25 here before the low-pass,
    // well above 0.1.
    EXPECT_GT(rmsOf(out[0], 1536, 2048), 0.1);
}

TEST(DistancePannerTest, ConstructionChecksItsSettingsInOrder) {
    struct Case {
        double maxDelay, speed, cutoff, rate;
        // EXPECT_DEATH takes this as a regular expression, which is why the asterisk in one
        // message is escaped.
        const char* message;
    };
    // Rows with several bad settings fix the order of the checks: the first has a bad delay, speed
    // and cutoff, and the delay is reported. A cutoff of exactly half the rate is refused. 1e308 *
    // 48000 overflows to infinity, while 1e6 * 48000 is finite but too long.
    const Case cases[] = {
        {0.0009, 0.0, 0.0, 48000.0, "maxDelay is below 0.001 s"},
        {nan, 343.0, 8000.0, 48000.0, "maxDelay is below 0.001 s"},
        {0.5, 0.0, 0.0, 48000.0, "speedOfSound is not above 0"},
        {0.5, 343.0, 0.0, 48000.0, "airAbsorptionCutoff is not above 0"},
        {0.5, 343.0, 24000.0, 48000.0, "airAbsorptionCutoff is not below half the sample rate"},
        {1e308, 343.0, 8000.0, 48000.0, "maxDelay \\* sampleRate is not finite"},
        {1e6, 343.0, 8000.0, 48000.0, "longer than a delay line may be"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(PanAzDistance(PanAzDistance::Parameters{.input = 1.0, .airAbsorptionCutoff = c.cutoff,
                                                             .speedOfSound = c.speed, .sampleRate = c.rate,
                                                             .maxDelay = c.maxDelay}),
                     c.message);
        EXPECT_DEATH(PanXYDistance(PanXYDistance::Parameters{.input = 1.0, .airAbsorptionCutoff = c.cutoff,
                                                             .speedOfSound = c.speed, .sampleRate = c.rate,
                                                             .maxDelay = c.maxDelay}),
                     c.message);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

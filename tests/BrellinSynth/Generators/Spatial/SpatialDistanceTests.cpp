// The distance model: gain and corner against distance, the Doppler shift of
// a receding source until its line is full, the first sample, and the
// settings it refuses.
#include "BrellinSynth/Generators/Spatial/SpatialDistance.h"
#include "tests/BrellinSynth/Generators/Spatial/SpatialRender.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Holds the distance model to a reference filter written out here and to measured tone levels and
// frequencies. heard fixes the settings, so a test varies just input, distance and velocity, and
// expected computes what the model should give when nothing moves. Velocity acts through the
// delay: at 0 the output can be compared sample by sample, while a moving source is judged by its
// pitch. Settings out of range are expected to end the process during construction.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FUZZMOOR_CONFORMANCE_ROW(SpatialDistanceAudio) {
    ConformanceRow row;
    row.name = "SpatialDistance.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SpatialDistance::Audio>(SpatialDistance::Parameters{
            .input = runningNoise(), .distance = TestSource::line({0.5}, 0.01), .velocity = 20.0,
            .maxDelayTime = 0.1, .mul = 0.5});
    };
    return row;
}

SpatialDistance::Parameters heard(ValidGeneratorInput input, ValidGeneratorInput distance,
                                  ValidGeneratorInput velocity) {
    // The tests' numbers rest on these values: 0.5 s at 48 kHz is 24000 samples of delay, and a
    // reference of 1 makes the gain simply 1 / distance beyond it.
    return {.input = input, .distance = distance, .velocity = velocity, .referenceDistance = 1.0,
            .airAbsorptionCutoff = 10000.0, .speedOfSound = 343.0, .sampleRate = 48000.0, .maxDelayTime = 0.5};
}

/// `gain` times the one-pole low-pass at `corner` of `x`, from rest.
std::vector<double> expected(const std::vector<double>& x, double gain, double corner) {
    const double a = std::exp(corner * -6.283185307179586 / 48000.0);
    std::vector<double> out(x.size());
    double z = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double y = a * z + (1.0 - a) * x[i];
        // The state is flushed to zero below 1e-30 while the output keeps the unflushed y. The
        // gain stays outside the recursion, so it scales the result without altering the state.
        z = std::fabs(y) < 1e-30 ? 0.0 : y;
        out[i] = gain * y;
    }
    return out;
}

TEST(SpatialDistanceTest, DistanceSetsGainAndCornerWithoutDelay) {
    struct Case {
        double distance, gain, corner;
    };
    // Gain falls with distance and the corner with its square: at 2 they are 1 / 2 and 10000 / 4 =
    // 2500. Nearer than the reference, negative and NaN distances all count as the reference. At
    // 200 the corner would be 10000 / 40000 = 0.25 Hz and is held at 1.
    const Case cases[] = {
        {2.0, 0.5, 2500.0}, {1.0, 1.0, 10000.0}, {0.2, 1.0, 10000.0}, {-3.0, 1.0, 10000.0},
        {nan, 1.0, 10000.0}, {200.0, 0.005, 1.0},
    };
    auto tone = TestSource::sine({.frequency = 1000.0});
    std::vector<double> x(4 * 512);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = tone->at(0, static_cast<std::int64_t>(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance);
        GeneratorHarness h;
        auto model = std::make_shared<SpatialDistance::Audio>(heard(TestSource::sine({.frequency = 1000.0}), c.distance, 0.0));
        const std::vector<double> out = guardedRender(h, model, 4)[0];
        const std::vector<double> want = expected(x, c.gain, c.corner);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], want[i], 1e-15) << i;
    }
    // At twice the reference: 6.02 dB down, besides the corner's own change.
    GeneratorHarness h;
    auto twice = std::make_shared<SpatialDistance::Audio>(heard(TestSource::sine({.frequency = 1000.0}), 2.0, 0.0));
    // Samples 480 to 1920 skip the filter's start and span 30 whole cycles of 48 samples, so the
    // mean square has no partial cycle in it. The factor sqrt(2) turns the RMS of a sine into its
    // amplitude; dividing by the filter's own gain leaves the distance gain of 0.5.
    const double level = rmsOf(guardedRender(h, twice, 4)[0], 480, 1920) * std::sqrt(2.0);
    EXPECT_NEAR(20.0 * std::log10(level / onePoleGain(2500.0, 1000.0)), -6.02, 0.01);
}

TEST(SpatialDistanceTest, AFreshModelAtRestOutputsTheSampleJustWrittenFiltered) {
    GeneratorHarness h;
    auto model = std::make_shared<SpatialDistance::Audio>(heard(0.5, 1.0, 0.0));
    // From rest the filter's first output is (1 - a) times the input, at a gain of 1. Equality is
    // exact, so rearranging this expression can change its last bit and fail the test.
    EXPECT_EQ(guardedRender(h, model, 1)[0][0], (1.0 - std::exp(10000.0 * -6.283185307179586 / 48000.0)) * 0.5);
    EXPECT_EQ(model->delaySamples(), 1.0);
}

TEST(SpatialDistanceTest, ARecedingSourcePlaysAnOctaveDownUntilTheDelayReachesItsBound) {
    GeneratorHarness h;
    auto model =
        std::make_shared<SpatialDistance::Audio>(heard(TestSource::sine({.frequency = 1000.0}), 1.0, 171.5));
    // The line is 4 samples longer than the 24000 asked for, and the delay stops at 24002, two
    // short of the length.
    ASSERT_EQ(model->delayLineLength(), 24004);
    const std::vector<double> out = guardedRender(h, model, 200)[0];
    // 171.5 is half the speed of sound, so the delay grows by half a sample per sample and the
    // tone is read at half speed. From 1 to 24002 takes 48002 samples: this window ends before
    // that, and the later one starts after it, when a constant delay gives back the original
    // pitch.
    EXPECT_NEAR(toneFrequency(out, 4800, 44000), 500.0, 1.0);
    EXPECT_EQ(model->delaySamples(), 24002.0);
    EXPECT_NEAR(toneFrequency(out, 52000, 102400), 1000.0, 1.0);
}

TEST(SpatialDistanceTest, ConstructionRefusesSettingsOutsideItsBounds) {
    struct Case {
        double maxDelay, speed, reference, cutoff;
        const char* message;
    };
    const Case cases[] = {
        {0.0005, 343.0, 1.0, 10000.0, "maxDelayTime is below 0.001 s"},
        {0.5, 0.0, 1.0, 10000.0, "speedOfSound is not above 0"},
        {0.5, -343.0, 1.0, 10000.0, "speedOfSound is not above 0"},
        {0.5, 343.0, 0.0, 10000.0, "referenceDistance is not above 0"},
        {0.5, 343.0, -1.0, 10000.0, "referenceDistance is not above 0"},
        {0.5, 343.0, 1.0, 24000.0, "airAbsorptionCutoff is not between 0 and half the sample rate"},
        {0.5, 343.0, 1.0, 0.0, "airAbsorptionCutoff is not between 0 and half the sample rate"},
    };
    // EXPECT_DEATH runs the constructor in a child process and matches its error output. Each row
    // spoils a single setting, so the message can come from no other check. The designated
    // initialisers must follow the order of Parameters, which differs from that of Case.
    for (const Case& c : cases)
        EXPECT_DEATH(SpatialDistance::Audio(SpatialDistance::Parameters{
                         .input = 1.0, .referenceDistance = c.reference, .airAbsorptionCutoff = c.cutoff,
                         .speedOfSound = c.speed, .maxDelayTime = c.maxDelay}),
                     c.message);
}

}  // namespace
}  // namespace fuzzmoor::test

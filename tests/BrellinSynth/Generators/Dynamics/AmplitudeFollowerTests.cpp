#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

FUZZMOOR_CONFORMANCE_ROW(AmplitudeFollowerAudio) {
    ConformanceRow row;
    row.name = "AmplitudeFollower.Audio";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmplitudeFollower::Audio>(
            AmplitudeFollower::Parameters{.in = TestSource::constant(-0.5), .attack = 0.01, .release = 0.1});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(AmplitudeFollowerControl) {
    ConformanceRow row;
    row.name = "AmplitudeFollower.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmplitudeFollower::Control>(
            AmplitudeFollower::Parameters{.in = TestSource::constant(-0.5), .attack = 0.01, .release = 0.1});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

// Negatives, zeros and values above 1, so |x| and the envelope differ from x.
double signedSignal(std::int64_t i) { return (i % 7 - 3) * 0.4 + (i % 2 == 0 ? 0.05 : -0.05); }

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// ---- Audio rate ------------------------------------------------------------

struct TimesCase {
    double attack;
    double release;
};

TEST(AmplitudeFollowerAudioTest, InstantTimesOutputTheMagnitudeSampleBySample) {
    // 0 responds at once, and so do a negative time, NaN and -inf.
    for (const TimesCase c : {TimesCase{0.0, 0.0}, TimesCase{-1.0, nan}, TimesCase{nan, -0.5}, TimesCase{-inf, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "attack " << c.attack << ", release " << c.release);
        GeneratorHarness h;
        auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return signedSignal(i); });
        auto follower = std::make_shared<AmplitudeFollower::Audio>(
            AmplitudeFollower::Parameters{.in = in, .attack = c.attack, .release = c.release});
        const std::vector<double> out = pullOnce(h, follower);
        for (int i = 0; i < 512; ++i) ASSERT_EQ(out[i], std::fabs(signedSignal(i))) << "sample " << i;
    }
}

TEST(AmplitudeFollowerAudioTest, AttackTimeConstantReachesOneMinusOneOverE) {
    GeneratorHarness h;
    auto follower = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = 1.0, .attack = 0.01, .release = 1.0});
    const std::vector<double> out = pullOnce(h, follower);
    EXPECT_NEAR(out[479], 1.0 - std::exp(-1.0), 1e-12);
    EXPECT_LT(out[478], out[479]);
}

TEST(AmplitudeFollowerAudioTest, ReleaseActsWhenTheSignalFalls) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 100 ? -2.0 : 0.5; });
    auto follower = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.0, .release = 0.005});
    const std::vector<double> out = pullOnce(h, follower);
    EXPECT_EQ(out[99], 2.0);
    // 240 samples per time constant, falling towards 0.5.
    EXPECT_NEAR(out[100 + 239], 0.5 + 1.5 * std::exp(-1.0), 1e-12);
}

TEST(AmplitudeFollowerAudioTest, GeneratorTimesUseTheLastSampleOfTheBlock) {
    // Every sample but the last would respond at once.
    auto lastOnly = [](double seconds) {
        return std::make_shared<TestSource>(1, [seconds](int, std::int64_t i) { return i == 511 ? seconds : 0.0; });
    };
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return signedSignal(i); });
    GeneratorHarness h;
    auto byGenerators = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = in, .attack = lastOnly(0.002), .release = lastOnly(0.003)});
    auto byConstants = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.002, .release = 0.003});
    h.beginSegment({.length = 512});
    const std::vector<double> a = h.pullAgain(byGenerators).channel(0);
    const std::vector<double> b = h.pullAgain(byConstants).channel(0);
    EXPECT_EQ(a, b);
    EXPECT_NE(a[1], std::fabs(signedSignal(1)));
}

TEST(AmplitudeFollowerAudioTest, InputWithoutChannelHoldsTheEnvelope) {
    GeneratorHarness h;
    auto in = TestSource::constant(0.8);
    auto follower = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.01, .release = 0.01});
    const double reached = pullOnce(h, follower)[511];
    ASSERT_EQ(follower->envelope(), reached);

    in->returns = TestSource::Returns::noChannel;
    const std::vector<double> held = pullOnce(h, follower);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(held[i], reached) << "sample " << i;
    EXPECT_EQ(follower->envelope(), reached);
}

TEST(AmplitudeFollowerAudioTest, ShortInputReadsSilencePastItsEnd) {
    GeneratorHarness h;
    auto in = TestSource::constant(0.8);
    in->returnsAtMost = 100;
    auto follower = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.0, .release = 0.0});
    const std::vector<double> out = pullOnce(h, follower);
    EXPECT_EQ(out[99], 0.8);
    EXPECT_EQ(out[100], 0.0);
    EXPECT_EQ(out[511], 0.0);
}

TEST(AmplitudeFollowerAudioTest, EnvelopeBelowTheDenormalFloorIsStoredAsZero) {
    GeneratorHarness h;
    auto in = TestSource::constant(3e-31);
    auto follower = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.0, .release = 0.0});
    EXPECT_EQ(pullOnce(h, follower)[511], 3e-31);  // output as computed
    EXPECT_EQ(follower->envelope(), 0.0);         // carried as 0

    auto audible = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = 3e-30, .attack = 0.0, .release = 0.0});
    pullOnce(h, audible);
    EXPECT_EQ(audible->envelope(), 3e-30);
}

TEST(AmplitudeFollowerAudioTest, NanInTheSignalStaysInTheEnvelope) {
    // The state is not guarded: a NaN stays until the graph is rebuilt.
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t i) {
        return compute == 1 && i == 10 ? nan : 0.5;
    });
    auto follower = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.01, .release = 0.01});
    EXPECT_TRUE(std::isnan(pullOnce(h, follower)[511]));
    EXPECT_TRUE(std::isnan(pullOnce(h, follower)[511]));
}

// ---- Control rate ----------------------------------------------------------

TEST(AmplitudeFollowerControlTest, FirstPullRampsFromZeroToOneStepOfThePeak) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto in = TestSource::constant(-0.75);
    auto follower = std::make_shared<AmplitudeFollower::Control>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.01, .release = 0.1});
    const std::vector<double> out = pullOnce(h, follower);

    const double step = (1.0 - std::exp(-1.0 / 480.0)) * 0.75;
    for (int i = 0; i < 511; ++i) ASSERT_NEAR(out[i], step * (i + 1) / 512.0, 1e-15) << "sample " << i;
    EXPECT_EQ(out[511], step);
    EXPECT_EQ(follower->previousOutputValue(), step);
    EXPECT_EQ(follower->envelope(), step);
    // One compute for the whole 512-sample segment, not one per control block.
    EXPECT_EQ(in->computes, 1);

    // The next pull ramps on from there.
    const std::vector<double> next = pullOnce(h, follower);
    const double ca = std::exp(-1.0 / 480.0);
    const double second = (1.0 - ca) * 0.75 + ca * step;
    EXPECT_NEAR(next[0], step + (second - step) / 512.0, 1e-15);
    EXPECT_EQ(next[511], second);
}

TEST(AmplitudeFollowerControlTest, PeakSkipsNanSamplesAndReleaseActsOnAFall) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t i) {
        if (compute == 1) return i % 3 == 0 ? nan : (i == 200 ? -0.9 : 0.1);
        return 0.3;
    });
    auto follower = std::make_shared<AmplitudeFollower::Control>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.0, .release = 0.01});
    EXPECT_EQ(pullOnce(h, follower)[511], 0.9);

    const double cr = std::exp(-1.0 / 480.0);
    EXPECT_EQ(pullOnce(h, follower)[511], (1.0 - cr) * 0.3 + cr * 0.9);
}

TEST(AmplitudeFollowerControlTest, InputWithoutChannelRampsToTheUnchangedEnvelope) {
    GeneratorHarness h;
    auto in = TestSource::constant(0.5);
    auto follower = std::make_shared<AmplitudeFollower::Control>(
        AmplitudeFollower::Parameters{.in = in, .attack = 0.01, .release = 0.01});
    const double first = pullOnce(h, follower)[511];
    in->returns = TestSource::Returns::noChannel;
    const std::vector<double> out = pullOnce(h, follower);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[i], first) << "sample " << i;
    EXPECT_EQ(follower->envelope(), first);
}

TEST(AmplitudeFollowerControlTest, PullOfNoSamplesStepsNothing) {
    GeneratorHarness h;
    auto follower = std::make_shared<AmplitudeFollower::Control>(
        AmplitudeFollower::Parameters{.in = 1.0, .attack = 0.01, .release = 0.01});
    const double first = pullOnce(h, follower)[511];
    h.beginSegment({.length = 0});
    follower->calculatedSamples(h.graph(), 0);
    EXPECT_EQ(follower->envelope(), first);
    EXPECT_EQ(follower->previousOutputValue(), first);
}

}  // namespace
}  // namespace fuzzmoor::test

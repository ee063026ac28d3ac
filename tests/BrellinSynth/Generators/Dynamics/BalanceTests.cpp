#include "BrellinSynth/Generators/Dynamics/Balance.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FUZZMOOR_CONFORMANCE_ROW(Balance) {
    ConformanceRow row;
    row.name = "Balance";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Balance>(Balance::Parameters{
            .in = TestSource::sine({.frequency = 441.0, .amplitude = 0.5}),
            .test = TestSource::sine({.frequency = 300.0, .amplitude = 0.25}),
            .hp = 10.0,
            .smooth = 0.01});
    };
    row.rateClass = RateClass::audio;
    return row;
}

/// `blocks` pulls of 512 samples, channel 0 end to end.
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<double> block = h.pull(g, GeneratorHarness::Segment{.length = 512}).channel(0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST(BalanceTest, SilentTestSignalDrivesTheLinearGainTowardsZero) {
    GeneratorHarness h;
    auto balance = std::make_shared<Balance>(Balance::Parameters{
        .in = TestSource::sine({.frequency = 441.0, .amplitude = 0.5}), .test = 0.0, .hp = 10.0, .smooth = 0.01});
    render(h, balance, 2);
    const double early = balance->linearGain();
    EXPECT_LT(early, 0.2);
    render(h, balance, 20);
    EXPECT_LT(balance->linearGain(), early);
    EXPECT_LT(std::fabs(h.pull(balance, GeneratorHarness::Segment{.length = 512}).channel(0)[511]), 1e-6);
}

TEST(BalanceTest, SilentInputStaysSilentWhateverTheGain) {
    for (const bool logDomain : {false, true}) {
        GeneratorHarness h;
        auto balance = std::make_shared<Balance>(Balance::Parameters{
            .in = 0.0, .test = TestSource::sine({.frequency = 441.0}), .hp = 10.0, .smooth = 0.0, .logDomain = logDomain});
        for (const double y : render(h, balance, 4)) ASSERT_EQ(y, 0.0) << (logDomain ? "log" : "linear");
    }
}

TEST(BalanceTest, EqualLevelsSettleAtGainOneInTheLogDomain) {
    {
        // The same signal on both sides: the ratio is exactly 1 from the start.
        GeneratorHarness h;
        auto sine = TestSource::sine({.frequency = 441.0, .amplitude = 0.3});
        auto balance = std::make_shared<Balance>(
            Balance::Parameters{.in = sine, .test = sine, .hp = 10.0, .smooth = 0.05, .logDomain = true});
        const std::vector<double> out = render(h, balance, 2);
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i], sine->at(0, i)) << "sample " << i;
        EXPECT_EQ(balance->logState(), 0.0);
    }
    {
        // Two different signals of one level: the smoothed gain settles near 1.
        GeneratorHarness h;
        auto balance = std::make_shared<Balance>(Balance::Parameters{
            .in = TestSource::sine({.frequency = 441.0, .amplitude = 0.3}),
            .test = TestSource::sine({.frequency = 1000.0, .amplitude = 0.3}),
            .hp = 5.0,
            .smooth = 0.1,
            .logDomain = true});
        render(h, balance, 190);  // about 2 s
        EXPECT_NEAR(std::pow(10.0, balance->logState() / 2.0), 1.0, 0.01);
        EXPECT_EQ(balance->linearGain(), 1.0);  // the other mode's state is left alone
    }
}

/// The level averaging and the unsmoothed linear gain, written out.
std::vector<double> unsmoothedBalance(const std::vector<double>& in, const std::vector<double>& test, double hp) {
    const double f = std::exp(-2.0 * std::numbers::pi * hp / 48000.0);
    double msIn = 0.0;
    double msTest = 0.0;
    std::vector<double> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        msIn = msIn * f + in[i] * in[i] * (1.0 - f);
        msTest = msTest * f + test[i] * test[i] * (1.0 - f);
        out.push_back(in[i] * std::sqrt(msTest / (msIn + 1e-10)));
    }
    return out;
}

TEST(BalanceTest, SmoothingZeroFollowsTheLevelRatioAtOnce) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.5 * std::sin(0.01 * i); });
    auto test = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 256 ? 0.0 : 0.9; });
    auto balance = std::make_shared<Balance>(Balance::Parameters{.in = in, .test = test, .hp = 20.0, .smooth = 0.0});
    const std::vector<double> out = h.pull(balance, GeneratorHarness::Segment{.length = 512}).channel(0);

    std::vector<double> x;
    std::vector<double> t;
    for (int i = 0; i < 512; ++i) {
        x.push_back(in->at(0, i));
        t.push_back(test->at(0, i));
    }
    EXPECT_EQ(out, unsmoothedBalance(x, t, 20.0));
}

TEST(BalanceTest, HalfPowerFrequencyIsFlooredAtOneThousandthOfAHertz) {
    auto outputFor = [](ValidGeneratorInput hp) {
        GeneratorHarness h;
        auto balance = std::make_shared<Balance>(Balance::Parameters{
            .in = TestSource::sine({.frequency = 441.0, .amplitude = 0.5}),
            .test = TestSource::sine({.frequency = 200.0, .amplitude = 0.1}),
            .hp = hp,
            .smooth = 0.001});
        return render(h, balance, 2);
    };
    const std::vector<double> floor = outputFor(0.001);
    EXPECT_EQ(outputFor(nan), floor);
    EXPECT_EQ(outputFor(0.0), floor);
    EXPECT_EQ(outputFor(-40.0), floor);
    EXPECT_NE(outputFor(0.002), floor);
    // A generator gives its last sample of the block.
    EXPECT_EQ(outputFor(std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 511 ? nan : 100.0; })),
              floor);
}

TEST(BalanceTest, MulAndAddActOnTheBalancedOutput) {
    GeneratorHarness h;
    auto in = TestSource::sine({.frequency = 441.0, .amplitude = 0.5});
    auto test = TestSource::sine({.frequency = 300.0, .amplitude = 0.2});
    auto plain = std::make_shared<Balance>(Balance::Parameters{.in = in, .test = test, .hp = 10.0, .smooth = 0.01});
    auto staged = std::make_shared<Balance>(
        Balance::Parameters{.in = in, .test = test, .hp = 10.0, .smooth = 0.01, .mul = 2.0, .add = 1.0});
    h.beginSegment({.length = 512});
    const std::vector<double> a = h.pullAgain(plain).channel(0);
    const std::vector<double> b = h.pullAgain(staged).channel(0);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(b[i], a[i] * 2.0 + 1.0) << "sample " << i;
}

TEST(BalanceDeathTest, NegativeOrNanSmoothingTimeIsRefused) {
    EXPECT_DEATH(Balance(Balance::Parameters{.in = 0.0, .test = 0.0, .hp = 10.0, .smooth = -0.5}),
                 "Balance: the smoothing time must be 0 or more seconds, got -0.5");
    EXPECT_DEATH(Balance(Balance::Parameters{.in = 0.0, .test = 0.0, .hp = 10.0, .smooth = nan}),
                 "Balance: the smoothing time must be 0 or more seconds, got .*nan");
    EXPECT_DEATH(Balance(Balance::Parameters{.in = 0.0, .test = 0.0, .hp = 10.0}),
                 "Balance: the smoothing time must be 0 or more seconds, got .*nan");
}

}  // namespace
}  // namespace fuzzmoor::test

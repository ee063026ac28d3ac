/*
 * Exercises an automatic gain that looks ahead of what it plays. The tests build a generator
 * through normalizer(), pull it in blocks with pullOnce(), and compare the samples, or gain()
 * after the last of them, with worked values. Generator and running sources keep their state
 * between pulls, so the number of pulls so far fixes which sample a check refers to. A catalogue
 * row also offers a factory for the shared conformance checks.
 */
#include "BrellinSynth/Generators/Dynamics/Normalizer.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(Normalizer) {
    ConformanceRow row;
    row.name = "Normalizer";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Normalizer>(Normalizer::Parameters{
            .in = TestSource::sine({.frequency = 441.0, .amplitude = 0.25}),
            .level = 1.0,
            .lookAhead = 0.0005,
            .sampleRate = 48000.0});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// The default look-ahead is 0.005 * 48000 = 240 samples, which is both the output delay and the
// gain's time constant.
std::shared_ptr<Normalizer> normalizer(ValidGeneratorInput in, ValidGeneratorInput level, double lookAhead = 0.005) {
    return std::make_shared<Normalizer>(
        Normalizer::Parameters{.in = in, .level = level, .lookAhead = lookAhead, .sampleRate = 48000.0});
}

std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

TEST(NormalizerTest, QuietSineIsRaisedToTheLevelWithTheLookAheadAsTimeConstant) {
    GeneratorHarness h;
    // At 48 kHz a period is 128 samples, so the crests fall on whole samples and reach 0.25
    // exactly.
    auto sine = TestSource::sine({.frequency = 375.0, .amplitude = 0.25});
    auto norm = normalizer(sine, 1.0);

    // Once the window holds a whole period its peak is 0.25 and the target 4:
    // the gain's distance to 4 shrinks by e^-1 every 240 samples.
    pullOnce(h, norm);
    const double at512 = norm->gain();
    ASSERT_GT(at512, 1.0);
    ASSERT_LT(at512, 4.0);
    pullOnce(h, norm, 240);
    // Dividing by the distance left at sample 512 cancels whatever the gain did while the window
    // was filling.
    EXPECT_NEAR((4.0 - norm->gain()) / (4.0 - at512), std::exp(-1.0), 1e-9);

    // 60 * 512 = 30720 samples are 128 time constants, so only rounding error is left.
    for (int b = 0; b < 60; ++b) pullOnce(h, norm);
    EXPECT_NEAR(norm->gain(), 4.0, 1e-12);
    double peak = 0.0;
    for (const double y : pullOnce(h, norm)) {
        ASSERT_LE(std::fabs(y), 1.0 + 1e-15);
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, 1.0, 1e-12);
}

TEST(NormalizerTest, LouderPeakLowersTheGainBeforeItIsHeard) {
    GeneratorHarness h;
    // The peak of 3 asks for a gain of 1.5 / 3 = 0.5. It enters at 300 and is heard at 300 + 240 =
    // 540, in the second block, where the gain must already be exactly 0.5.
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 300 ? -3.0 : 0.0; });
    in->running = true;
    auto norm = normalizer(in, 1.5);
    std::vector<double> out = pullOnce(h, norm);
    const std::vector<double> more = pullOnce(h, norm);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(out[540], -1.5);
    for (int n = 0; n < 1024; ++n) {
        if (n == 540) continue;
        ASSERT_EQ(out[n], 0.0) << "sample " << n;
    }
}

TEST(NormalizerTest, SilenceHoldsTheGain) {
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t n) {
        return n < 2048 ? 0.25 * std::sin(0.05 * static_cast<double>(n)) : 0.0;
    });
    // A running source counts on across pulls; otherwise the sine would start again in each block
    // and never fall silent.
    in->running = true;
    auto norm = normalizer(in, 1.0);
    for (int b = 0; b < 5; ++b) pullOnce(h, norm);  // the window is silent from sample 2289 on
    const double held = norm->gain();
    ASSERT_GT(held, 1.0);
    for (int b = 0; b < 3; ++b) {
        for (const double y : pullOnce(h, norm)) ASSERT_EQ(y, 0.0);
        EXPECT_EQ(norm->gain(), held);
    }
}

// In each row level / sample exceeds the largest double, about 1.8e308. The level matters: 2 /
// 1e-308 overflows, while 1 / 1e-308 would still be finite.
struct TinyPeakCase {
    double level;
    double sample;
    double lookAhead;
};

TEST(NormalizerTest, PeakTooSmallForAFiniteTargetLeavesTheGainWhereItWas) {
    // level / peak overflows for these peaks: the gain must not become
    // infinite, or the silence after them would come out as 0 * inf = NaN.
    const TinyPeakCase cases[] = {
        {1.0, 4.9e-324, 0.005}, {1.0, 1e-310, 0.005}, {2.0, 1e-310, 0.005}, {2.0, 1e-308, 0.005},
        {1.0, 4.9e-324, 0.0},   {2.0, 1e-308, 0.0},
    };
    for (const TinyPeakCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", samples " << c.sample << ", look-ahead "
                                        << c.lookAhead);
        GeneratorHarness h;
        auto in = std::make_shared<TestSource>(
            1, [&c](int, std::int64_t n) { return n < 300 ? (n % 2 == 0 ? c.sample : -c.sample) : 0.0; });
        in->running = true;
        auto norm = normalizer(in, c.level, c.lookAhead);
        // 1536 samples take in the burst, its delayed copy and the silence after it.
        for (int b = 0; b < 3; ++b) {
            for (const double y : pullOnce(h, norm)) ASSERT_TRUE(std::isfinite(y));
            EXPECT_EQ(norm->gain(), 1.0);
        }
    }
}

TEST(NormalizerTest, NegativeOrNanLevelSilencesOnceAPeakArrives) {
    for (const double level : {-1.0, std::nan("")}) {
        GeneratorHarness h;
        auto norm = normalizer(TestSource::sine({.frequency = 441.0, .amplitude = 0.5}), level);
        pullOnce(h, norm);
        // Only the second block is checked: by then the peak has passed through the window and the
        // gain is 0.
        for (const double y : pullOnce(h, norm)) ASSERT_EQ(y, 0.0);
        EXPECT_EQ(norm->gain(), 0.0);
    }
}

TEST(NormalizerTest, NoLookAheadFollowsEachSampleAtOnce) {
    // The time constant is the look-ahead: 0 gives the target at once.
    GeneratorHarness h;
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 3 == 0 ? 0.0 : 0.1 * (i % 5 + 1); });
    auto norm = normalizer(in, 0.5, 0.0);
    const std::vector<double> out = pullOnce(h, norm);
    for (int i = 0; i < 512; ++i) {
        const double x = in->at(0, i);
        // The expected value repeats the division and the product, since x * (0.5 / x) need not
        // round to exactly 0.5.
        ASSERT_EQ(out[i], x == 0.0 ? 0.0 : x * (0.5 / x)) << "sample " << i;
    }
}

}  // namespace
}  // namespace fuzzmoor::test

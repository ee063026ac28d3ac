/*
 * Feeds the divider short hand-written sequences and plain sines, and compares its output of +1
 * and -1 sample by sample. The output starts at +1 and flips when the input rises above 0.1, and
 * the trigger needs the input below -0.1 before it can fire again. Most tests go through one
 * helper that builds a divider and another that pulls it in blocks of 512 and trims the result.
 * The remaining tests cover inputs that never move or deliver too little, a divisor that is
 * refused, and block splitting.
 */
#include "BrellinFuzzmoor/Generators/SubOctaveDivider.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

FUZZMOOR_CONFORMANCE_ROW(SubOctaveDivider) {
    ConformanceRow row;
    row.name = "SubOctaveDivider";
    row.make = [](GeneratorHarness&) {
        // An amplitude of 0.8 crosses both trigger thresholds in each period, so this row has a
        // changing output, unlike the constant one below.
        return std::make_shared<SubOctaveDivider>(
            SubOctaveDivider::Parameters{.input = TestSource::sine({.frequency = 441.0, .amplitude = 0.8}), .divisor = 2});
    };
    row.rateClass = RateClass::audio;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SubOctaveDividerConstantInput) {
    ConformanceRow row;
    row.name = "SubOctaveDivider (constant input)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SubOctaveDivider>(SubOctaveDivider::Parameters{.input = 0.7, .divisor = 4});
    };
    row.rateClass = RateClass::audio;
    return row;
}

std::shared_ptr<SubOctaveDivider> divider(ValidGeneratorInput input, int divisor) {
    return std::make_shared<SubOctaveDivider>(SubOctaveDivider::Parameters{.input = std::move(input), .divisor = divisor});
}

/// `samples` played once (then zeros), as one source.
std::shared_ptr<TestSource> played(std::vector<double> samples) {
    // The samples are captured by copy, as the source is read long after the argument of this
    // function has gone.
    auto source = std::make_shared<TestSource>(1, [samples](int, std::int64_t i) {
        return i < static_cast<std::int64_t>(samples.size()) ? samples[static_cast<std::size_t>(i)] : 0.0;
    });
    source->running = true;
    return source;
}

// Pulls whole blocks and cuts the surplus: 600 samples take two pulls of 512, of which 424 are
// dropped. The divider keeps its state between the pulls.
std::vector<double> render(const std::shared_ptr<SubOctaveDivider>& d, int samples) {
    GeneratorHarness h;
    std::vector<double> out;
    while (static_cast<int>(out.size()) < samples) {
        const std::vector<double> b = h.pull(d, GeneratorHarness::Segment{.length = 512}).channel(0);
        out.insert(out.end(), b.begin(), b.end());
    }
    out.resize(static_cast<std::size_t>(samples));
    return out;
}

// A sine of 0.5 at 480 Hz (100 samples a period) rises through 0.1 once a
// period; the output changes sign at every such crossing, or at every second.
TEST(SubOctaveDividerTest, DividesBySignChangesAtEveryOrEverySecondRisingCrossing) {
    auto sine = [](std::int64_t n) { return 0.5 * std::sin(2.0 * std::numbers::pi * 480.0 * static_cast<double>(n) / 48000.0); };
    for (const int divisor : {2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << "divisor " << divisor);
        auto source = std::make_shared<TestSource>(1, [&](int, std::int64_t n) { return sine(n); });
        source->running = true;
        const std::vector<double> out = render(divider(source, divisor), 4800);
        // Integer division gives 1 for divisors 2 and 3 and 2 for divisor 4, so 3 behaves like 2.
        // Two flips make one output cycle: 200 samples (240 Hz) for divisor 2 and 400 samples (120
        // Hz) for divisor 4.
        const int every = divisor / 2;
        int crossings = 0;
        double expected = 1.0;
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double before = n == 0 ? 0.0 : sine(static_cast<std::int64_t>(n) - 1);
            // The count goes up only when both comparisons hold, because && stops at the first
            // false one. The sine is about 0.094 at sample 3 and 0.124 at sample 4, so divisor 2
            // first flips at 4 and divisor 4 at 104. The lower threshold can be left out here, as
            // the sine falls to -0.5 in every period.
            if (before <= 0.1 && sine(static_cast<std::int64_t>(n)) > 0.1 && ++crossings % every == 0) expected = -expected;
            ASSERT_EQ(out[n], expected) << "sample " << n;
        }
        // 4800 samples at 100 a period hold 48 crossings, which confirms that the reference itself
        // counted them all.
        EXPECT_EQ(crossings, 48);
    }
}

TEST(SubOctaveDividerTest, TheTriggerCountsAnEdgeOnceAndOnlyBeyondItsThresholds) {
    struct Case {
        const char* name;
        std::vector<double> input;
        std::vector<double> output;
    };
    // All rows use divisor 2, so each edge flips the sign. In the first, 0.2 gives -1, the wiggles
    // change nothing, -0.2 arms the trigger again and the last 0.2 gives +1. In the NaN row, the
    // 0.2 after the first NaN is no new edge because the trigger is still high. The second NaN
    // comes while it is low, so the final 0.2 flips.
    const Case cases[] = {
        // Wiggles about 0.1 after the crossing: one edge until the input falls below -0.1.
        {"WigglesCountOnce", {0.0, 0.2, 0.05, 0.15, 0.09, 0.12, -0.2, 0.2}, {1, -1, -1, -1, -1, -1, -1, 1}},
        // Inside +-0.1 (the thresholds themselves included) nothing triggers.
        {"InsideNeverTriggers", {0.1, -0.1, 0.09, -0.09, 0.1, 0.0}, {1, 1, 1, 1, 1, 1}},
        // NaN keeps a high trigger high and a low one low.
        {"NaNKeepsTheState", {0.2, nan, 0.2, -0.2, nan, 0.05, 0.2}, {-1, -1, -1, -1, -1, -1, 1}},
        {"SilenceGivesPlusOne", {0.0, 0.0, 0.0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(divider(played(c.input), 2), static_cast<int>(c.output.size())), c.output);
    }
}

TEST(SubOctaveDividerTest, AConstantOrChannelLessInputHoldsTheStartingSign) {
    // A plain 0.7 lies above the threshold and still causes no flip, whereas a played source that
    // begins at 0.2 flips on its first sample. A number never rises, so it has no edge to count.
    for (const double v : {0.7, -0.7, nan}) EXPECT_EQ(render(divider(v, 2), 600), std::vector<double>(600, 1.0));
    auto none = TestSource::constant(0.7);
    none->returns = TestSource::Returns::noChannel;
    EXPECT_EQ(render(divider(none, 2), 600), std::vector<double>(600, 1.0));
    // Past a short pull the trigger rests and the sign holds.
    auto shortPull = played({0.5, -0.5, 0.5});
    // Four samples are requested and only 0.5 and -0.5 arrive. The first flips the sign to -1 and
    // the second arms the trigger, so reading the following 0.5 would flip it back to +1.
    shortPull->returnsAtMost = 2;
    GeneratorHarness h;
    EXPECT_EQ(h.pull(divider(shortPull, 2), GeneratorHarness::Segment{.length = 4}).channel(0),
              (std::vector<double>{-1, -1, -1, -1}));
}

TEST(SubOctaveDividerDeathTest, ADivisorBelowTwoStopsTheProgram) {
    // The death test runs the statement in a child process and matches its error output against
    // the word given, so the message has to mention the divisor.
    EXPECT_DEATH(divider(0.0, 1), "divisor");
}

TEST(SubOctaveDividerTest, GivesTheSameBitsPulledWholeOrSplitAndAllocatesNothing) {
    auto source = [] {
        auto s = TestSource::sine({.frequency = 97.0, .amplitude = 0.6});
        return s;
    };
    auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        // Divisor 4 makes the number of crossings since the last flip part of the state that must
        // survive a split, besides the trigger and the sign.
        auto d = divider(source(), 4);
        std::vector<double> out;
        for (int b = 0; b < 8; ++b)
            for (const GeneratorHarness::Pulled& p : h.pull(d, segments))
                out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
        return out;
    };
    // One period of 97 Hz is about 495 samples, so crossings drift against the 512-sample blocks
    // and fall at different distances from the cuts.
    const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
    const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
    // The sizes are asserted first because memcmp would read past the end of a shorter result.
    ASSERT_EQ(split.size(), whole.size());
    EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);

    GeneratorHarness h;
    // A moving and a constant input are both pulled under the guard, and both are built before it
    // starts.
    const std::vector<std::shared_ptr<Generator>> roots = {divider(source(), 2), divider(0.3, 2)};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(roots, segments);
}

}  // namespace
}  // namespace fuzzmoor::test

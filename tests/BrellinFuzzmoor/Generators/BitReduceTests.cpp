/*
 * Checks a generator that rounds its input to the steps of a bit depth: at n bits the steps are 1
 * / 2^(n-1), ties go away from zero and nothing clips. A table of single values fixes how odd
 * depths are mapped into 1 to 16, and a ramp then covers each whole depth. Later tests check how
 * inputs are read, what missing samples become, that split blocks change nothing and that pulls
 * don't allocate. Generators are built through one helper and rendered by a GeneratorHarness.
 */
#include "BrellinFuzzmoor/Generators/BitReduce.h"

#include "BrellinSynth/Graph/Closure.h"
#include "tests/support/AllocationGuard.h"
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

FUZZMOOR_CONFORMANCE_ROW(BitReduce) {
    ConformanceRow row;
    row.name = "BitReduce";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<BitReduce>(
            BitReduce::Parameters{.input = TestSource::sine({.frequency = 441.0, .amplitude = 0.8}), .bits = 4.0});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// At 3 bits the steps are 1/4, so 0.3 becomes round(1.2) / 4 = 0.25.
FUZZMOOR_CONFORMANCE_ROW(BitReduceConstantInput) {
    ConformanceRow row;
    row.name = "BitReduce (constant input)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<BitReduce>(BitReduce::Parameters{.input = 0.3, .bits = 3.0});
    };
    row.rateClass = RateClass::audio;
    return row;
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Takes both inputs by value and moves them in, so a test can pass a number, a source or a closure
// and let the conversion happen at the call.
std::shared_ptr<BitReduce> reducer(ValidGeneratorInput input, ValidGeneratorInput bits) {
    return std::make_shared<BitReduce>(BitReduce::Parameters{.input = std::move(input), .bits = std::move(bits)});
}

// One depth, one input value and the exact output. For {2.5, 0.35, 0.25} the depth becomes 3, the
// scale 4, and round(1.4) / 4 gives 0.25.
struct Case {
    double bits;
    double x;
    double expected;
};

// Each input sits where the neighbouring depths give other values, so a depth
// off by one shows.
const Case cases[] = {
    // Not finite, or 1 or below: 1 bit (2 bits would give 0.5 for 0.3).
    {0.0, 0.3, 0.0},
    {0.0, 0.7, 1.0},
    {-3.0, 0.3, 0.0},
    {nan, 0.3, 0.0},
    {nan, 0.7, 1.0},
    {inf, 0.3, 0.0},
    {-inf, 0.7, 1.0},
    {1.0, 0.3, 0.0},
    {1.4, 0.3, 0.0},
    // At 1 bit, half away from zero.
    {1.0, 0.49, 0.0},
    {1.0, 0.5, 1.0},
    {1.0, -0.5, -1.0},
    {1.0, -0.49, -0.0},
    // Capped at 16, then rounded: 1.25/32768 is 1/16384 at 15 bits and 3/65536 at 17.
    {16.4, 1.25 / 32768.0, 1.0 / 32768.0},
    {15.5, 1.25 / 32768.0, 1.0 / 32768.0},
    {15.4, 1.25 / 32768.0, 1.0 / 16384.0},
    {17.0, 1.25 / 32768.0, 1.0 / 32768.0},
    {1e300, 1.25 / 32768.0, 1.0 / 32768.0},
    // 2.5 rounds to 3: 0.35 is 0.5 at 2 bits, 0.25 at 3 and 0.375 at 4.
    {2.5, 0.35, 0.25},
    {2.49, 0.35, 0.5},
    {3.5, 0.35, 0.375},
    // Beyond +-1 nothing clips; halves round away from zero, never to even.
    {1.0, 1.5, 2.0},
    {1.0, 3.2, 3.0},
    {1.0, -2.5, -3.0},
    {2.0, 2.25, 2.5},
    {16.0, -2.5, -2.5},
    {16.0, 40000.3, 40000.0 + 9830.0 / 32768.0},
};

TEST(BitReduceTest, QuantisesToTheEffectiveDepth) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << ", x " << c.x);
        GeneratorHarness h;
        // The same through a constant input (read once) and a generator (pulled).
        for (const ValidGeneratorInput& in : {ValidGeneratorInput(c.x), ValidGeneratorInput(TestSource::constant(c.x))}) {
            const std::vector<double> out = h.pull(reducer(in, c.bits), GeneratorHarness::Segment{.length = 512}).channel(0);
            ASSERT_EQ(out.size(), 512u);
            for (const double y : out) ASSERT_EQ(y, c.expected);
            // ASSERT_EQ holds -0.0 and 0.0 equal, so the sign needs its own check; the row with
            // -0.49 expects a negative zero.
            EXPECT_EQ(std::signbit(out[0]), std::signbit(c.expected));
        }
    }
}

TEST(BitReduceTest, EveryDepthGivesItsSteps) {
    GeneratorHarness h;
    // 512 points from -1.3 to 1.3, so the ramp also runs past full scale on both sides. It is
    // pulled anew for each depth and compared from index 0.
    auto ramp = TestSource::line({-1.3}, 2.6 / 511.0);
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(testing::Message() << n << " bits");
        const std::vector<double> out = h.pull(reducer(ramp, n), GeneratorHarness::Segment{.length = 512}).channel(0);
        const double scale = std::pow(2.0, n - 1);
        for (int i = 0; i < 512; ++i) {
            const double x = ramp->at(0, i);
            // The scale is a power of two, so multiplying back is exact and the step numbers can
            // be compared without a tolerance.
            ASSERT_EQ(out[static_cast<std::size_t>(i)] * scale, std::round(x * scale)) << "x " << x;
            ASSERT_LE(std::fabs(out[static_cast<std::size_t>(i)] - x), 0.5 / scale) << "x " << x;
        }
    }
}

TEST(BitReduceTest, InputsAreReadAsDecidedWhenBuilt) {
    GeneratorHarness h;
    // A generator is pulled, sample by sample, even when its scalar says otherwise.
    auto tone = TestSource::line({0.0}, 0.01);
    // Had the scalar been used, 0.9 would give round(7.2) / 8 = 0.875 for every sample.
    tone->scalar = 0.9;
    const std::vector<double> pulled = h.pull(reducer(tone, 4.0), GeneratorHarness::Segment{.length = 100}).channel(0);
    // With steps of 1/8, sample 10 is round(0.8) / 8 = 0.125. A tie would need i = 12.5k + 6.25,
    // which is no whole number, so the different order of multiplications can't flip a result.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(pulled[static_cast<std::size_t>(i)], std::round(0.08 * i) / 8.0) << i;

    // A closure is no generator: its value at the block's start serves every sample.
    const Closure changing{[](const SynthGraph&, std::int64_t i) { return 0.3 + 0.01 * static_cast<double>(i); }};
    // 0.3 gives round(2.4) / 8 = 0.25; reading the closure per sample would show at i = 2, where
    // 0.32 gives 0.375.
    const std::vector<double> held = h.pull(reducer(changing, 4.0), GeneratorHarness::Segment{.length = 100}).channel(0);
    for (const double y : held) ASSERT_EQ(y, 0.25);

    // The depth is read once per block, as its floatValue.
    auto bits = TestSource::line({1.0}, 1.0);
    bits->scalar = 3.0;
    // The scalar's 3 bits give round(1.4) / 4 = 0.25, while the ramp's first sample, 1 bit, would
    // give 0.
    const std::vector<double> byScalar = h.pull(reducer(0.35, bits), GeneratorHarness::Segment{.length = 64}).channel(0);
    for (const double y : byScalar) ASSERT_EQ(y, 0.25);
}

TEST(BitReduceTest, MissingInputSamplesReadAsZeros) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.7);
    // At 1 bit 0.7 rounds to 1, so a sample that was not taken as zero stands out.
    gone->returns = TestSource::Returns::noChannel;
    const std::vector<double> silent = h.pull(reducer(gone, 1.0), GeneratorHarness::Segment{.length = 512}).channel(0);
    for (const double y : silent) ASSERT_EQ(y, 0.0);

    auto shortIn = TestSource::constant(0.7);
    shortIn->returnsAtMost = 100;
    const std::vector<double> out = h.pull(reducer(shortIn, 1.0), GeneratorHarness::Segment{.length = 512}).channel(0);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], i < 100 ? 1.0 : 0.0) << i;
}

TEST(BitReduceTest, SplitBlocksGiveTheSameSamples) {
    GeneratorHarness h;
    auto whole = reducer(TestSource::sine({.frequency = 441.0, .amplitude = 0.9}), 5.0);
    auto split = reducer(TestSource::sine({.frequency = 441.0, .amplitude = 0.9}), 5.0);
    for (int block = 0; block < 3; ++block) {
        const std::vector<double> expected = h.pull(whole, GeneratorHarness::Segment{.length = 512}).channel(0);
        std::vector<double> pieces;
        for (const auto& p : h.pull(split, GeneratorHarness::splitBlock(512, {1, 300})))
            pieces.insert(pieces.end(), p.channel(0).begin(), p.channel(0).end());
        ASSERT_EQ(pieces, expected) << "block " << block;
    }
}

TEST(BitReduceTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto tone = TestSource::sine({.frequency = 441.0, .amplitude = 0.9});
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto half = TestSource::constant(0.5);
    half->returnsAtMost = 7;
    auto bits = TestSource::line({2.0}, 0.1);
    std::vector<std::shared_ptr<Generator>> generators;
    // A full pull, a pull with no channel, one cut short at 7 samples and a plain number.
    for (const ValidGeneratorInput& in :
         {ValidGeneratorInput(tone), ValidGeneratorInput(gone), ValidGeneratorInput(half), ValidGeneratorInput(0.3)})
        generators.push_back(reducer(in, bits));

    const auto segments = GeneratorHarness::variedSegments();
    // The guard comes last, so the set-up above may allocate and only the pulls are under it.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test

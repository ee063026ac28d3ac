/*
 * Checks the first-order and second-order filter sections, which run a difference equation with
 * coefficients that may be constants or generators. The two differ in sign: the first-order
 * section adds its feedback term, the second-order one subtracts its two, and the expected numbers
 * throughout rest on this. The tests feed impulses, constants and sines through a
 * GeneratorHarness, then compare output samples or the remembered state. They also cover inputs
 * and coefficients that end early, requests for no samples, the flushing of faint output memory,
 * split blocks and allocation.
 */
#include "BrellinSynth/Generators/Filters/FilterSections.h"

#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The coefficients form a one-pole low-pass with a gain of 0.1 / (1 - 0.9) = 1 at DC, so the
// constant 0.5 settles at 0.5.
FUZZMOOR_CONFORMANCE_ROW(FirstOrderSection) {
    ConformanceRow row;
    row.name = "FirstOrderSection";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<FirstOrderSection>(FirstOrderSection::Parameters{
            .input = TestSource::constant(0.5), .a0 = 0.1, .a1 = 0.0, .b1 = 0.9});
    };
    row.rateClass = RateClass::audio;
    return row;
}
// With the feedback subtracted, a b1 of -0.5 adds half the last output. The gain at DC is (0.2 +
// 0.1) / (1 - 0.5 + 0.1) = 0.5, so the input of 0.5 settles at 0.25.
FUZZMOOR_CONFORMANCE_ROW(SecondOrderSection) {
    ConformanceRow row;
    row.name = "SecondOrderSection";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
            .input = TestSource::constant(0.5), .a0 = 0.2, .a1 = 0.1, .a2 = 0.0, .b1 = -0.5, .b2 = 0.1});
    };
    row.rateClass = RateClass::audio;
    return row;
}

using Make = std::function<std::shared_ptr<Generator>(ValidGeneratorInput input)>;

// Pulls a single segment and returns its first channel. The generator keeps its memory between
// calls, so a second call shows how the response goes on.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// A coefficient as a constant, or as a generator holding it.
ValidGeneratorInput coefficient(double value, bool asGenerator) {
    if (asGenerator) return TestSource::constant(value);
    return value;
}

// One section with the start of its impulse response. The maker takes a flag so that the same
// numbers are checked with constant coefficients and with generators holding them.
struct ImpulseCase {
    std::string name;
    std::function<std::shared_ptr<Generator>(ValidGeneratorInput input, bool generators)> make;
    std::vector<double> expected;  ///< the first outputs; zeros after, unless the response goes on
};

// The coefficients and outputs are powers of two or zero, so the arithmetic is exact and the
// samples can be compared without a tolerance.
TEST(FilterSectionsTest, ImpulseResponsesShowEachSectionsFeedbackSign) {
    const std::vector<ImpulseCase> cases = {
        {"first order, feedback added",
         [](ValidGeneratorInput in, bool g) {
             // Each output is half the one before with its sign kept: 1, 0.5, 0.25. A subtracted
             // feedback term would alternate the signs.
             return std::make_shared<FirstOrderSection>(FirstOrderSection::Parameters{
                 .input = in, .a0 = coefficient(1.0, g), .a1 = coefficient(0.0, g), .b1 = coefficient(0.5, g)});
         },
         {1.0, 0.5, 0.25, 0.125, 0.0625}},
        {"first order, previous input",
         [](ValidGeneratorInput in, bool g) {
             // Without feedback the impulse shows twice: 0.5 through a0, then 2.0 through a1 one
             // sample later, and nothing after that.
             return std::make_shared<FirstOrderSection>(FirstOrderSection::Parameters{
                 .input = in, .a0 = coefficient(0.5, g), .a1 = coefficient(2.0, g), .b1 = coefficient(0.0, g)});
         },
         {0.5, 2.0, 0.0, 0.0}},
        {"second order, feedback subtracted",
         [](ValidGeneratorInput in, bool g) {
             // The same 0.5 as in the first case now gives alternating signs, since y = x - 0.5
             // times the last output: 1, -0.5, 0.25.
             return std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
                 .input = in, .a0 = coefficient(1.0, g), .a1 = coefficient(0.0, g), .a2 = coefficient(0.0, g),
                 .b1 = coefficient(0.5, g), .b2 = coefficient(0.0, g)});
         },
         {1.0, -0.5, 0.25, -0.125, 0.0625}},
        {"second order, older terms",
         [](ValidGeneratorInput in, bool g) {
             return std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
                 .input = in, .a0 = coefficient(0.0, g), .a1 = coefficient(0.25, g), .a2 = coefficient(1.0, g),
                 .b1 = coefficient(0.0, g), .b2 = coefficient(0.5, g)});
         },
         // y1 = 0.25, y2 = 1, y3 = -0.5 y1, y4 = -0.5 y2, ...
         {0.0, 0.25, 1.0, -0.125, -0.5, 0.0625, 0.25}},
    };
    for (const ImpulseCase& c : cases) {
        for (const bool generators : {false, true}) {
            SCOPED_TRACE(c.name + (generators ? ", coefficient generators" : ", constants"));
            GeneratorHarness h;
            const std::vector<double> out = pullOnce(h, c.make(TestSource::impulse(), generators));
            // Compares just the listed samples, so a response that rings on needs no more entries
            // than the case wants to show.
            for (std::size_t i = 0; i < c.expected.size(); ++i) ASSERT_EQ(out[i], c.expected[i]) << "sample " << i;
        }
    }
}

TEST(FilterSectionsTest, SectionsRunTheirConventionsDesigns) {
    // A one-pole low-pass with pole p is a0 = 1 - p, b1 = +p: it passes DC.
    GeneratorHarness h;
    // The distance from 1 after n samples is 0.9^n, about 4e-24 after the first pull of 512, so
    // the second pull is well settled. Subtracted feedback would instead settle near 0.1 / 1.9.
    auto onePole = std::make_shared<FirstOrderSection>(
        FirstOrderSection::Parameters{.input = 1.0, .a0 = 0.1, .a1 = 0.0, .b1 = 0.9});
    pullOnce(h, onePole);
    EXPECT_NEAR(pullOnce(h, onePole)[511], 1.0, 1e-12);

    // A normalised biquad goes into a second-order section as it is.
    const BiquadCoeffs k = RBJPeakingEQ::design(900.0, 6.0, 2.0, 48000.0);
    auto in = TestSource::sine({.frequency = 700.0});
    // The biquad's feedback coefficients go in with their signs unchanged, because the
    // second-order section subtracts them as the normalised design expects. The first-order
    // section would need the opposite sign.
    auto section = std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
        .input = in, .a0 = k.nb0, .a1 = k.nb1, .a2 = k.nb2, .b1 = k.na1, .b2 = k.na2});
    auto peaking = std::make_shared<RBJPeakingEQ::Audio>(
        RBJPeakingEQ::Parameters{.input = in, .freq = 900.0, .gain = 6.0, .q = 2.0});
    // Both filters read the same source, so one segment is begun and both are pulled within it to
    // meet the same input block. Three blocks also check that the memory carried over the block
    // edges agrees.
    for (int block = 0; block < 3; ++block) {
        h.beginSegment({.length = 512});
        ASSERT_EQ(h.pullAgain(section).channel(0), h.pullAgain(peaking).channel(0)) << "block " << block;
    }
}

TEST(FilterSectionsTest, CoefficientGeneratorsActSampleBySampleAndReadZeroPastTheirEnd) {
    GeneratorHarness h;
    // Past sample 100 the a0 block has ended: a0 reads 0 there, even though
    // the source's scalar would say otherwise.
    auto a0 = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? 1.0 : -1.0; });
    a0->returnsAtMost = 100;
    a0->scalar = 7.0;
    auto first = std::make_shared<FirstOrderSection>(
        FirstOrderSection::Parameters{.input = 2.0, .a0 = a0, .a1 = 0.0, .b1 = 0.0});
    const std::vector<double> out = pullOnce(h, first);
    // The input is 2, so the alternating coefficient gives 2, -2, 2 and so on. A section that read
    // a0 once per block would give a single constant.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], i % 2 == 0 ? 2.0 : -2.0) << "sample " << i;
    for (int i = 100; i < 512; ++i) ASSERT_EQ(out[i], 0.0) << "sample " << i;

    // A feedback block of three samples: the ringing stops after it.
    auto b1 = TestSource::constant(0.5);
    b1->returnsAtMost = 3;
    // The feedback acts on samples 1 and 2, giving -0.5 and 0.25. At sample 3 the coefficient
    // reads 0, and as the impulse is over nothing is left to sound.
    auto second = std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
        .input = TestSource::impulse(), .a0 = 1.0, .a1 = 0.0, .a2 = 0.0, .b1 = b1, .b2 = 0.0});
    const std::vector<double> rung = pullOnce(h, second);
    EXPECT_EQ((std::vector<double>(rung.begin(), rung.begin() + 5)), (std::vector<double>{1.0, -0.5, 0.25, 0.0, 0.0}));

    // A coefficient generator without a channel is read as its scalar.
    auto silentA0 = TestSource::constant(1.0);
    silentA0->returns = TestSource::Returns::noChannel;
    silentA0->scalar = 0.25;
    // 4.0 * 0.25 = 1.0. Using the constant the source was built with would give 4.0 instead, so
    // the two readings cannot be confused.
    auto scaled = std::make_shared<FirstOrderSection>(
        FirstOrderSection::Parameters{.input = 4.0, .a0 = silentA0, .a1 = 0.0, .b1 = 0.0});
    EXPECT_EQ(pullOnce(h, scaled), std::vector<double>(512, 1.0));
}

// Compares a section whose input falls short with one that is handed the zeros explicitly. The
// non-zero feedback and older-input terms matter here: the output has to ring on after sample 10
// in the same way, not merely stop.
TEST(FilterSectionsTest, MissingInputSamplesReadAsZeros) {
    const std::vector<std::pair<std::string, Make>> sections = {
        {"first order",
         [](ValidGeneratorInput in) {
             return std::make_shared<FirstOrderSection>(
                 FirstOrderSection::Parameters{.input = in, .a0 = 1.0, .a1 = 0.5, .b1 = 0.5});
         }},
        {"second order",
         [](ValidGeneratorInput in) {
             return std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
                 .input = in, .a0 = 1.0, .a1 = 0.5, .a2 = 0.25, .b1 = -0.5, .b2 = 0.25});
         }},
    };
    for (const auto& [name, make] : sections) {
        SCOPED_TRACE(name);
        GeneratorHarness h;
        auto shortIn = TestSource::constant(1.0);
        shortIn->returnsAtMost = 10;
        // The reference input: ones for the first ten samples of its first block, and zeros from
        // there on, in later blocks too.
        auto cut = std::make_shared<TestSource>(1, [](int compute, int, std::int64_t i) {
            return compute == 1 && i < 10 ? 1.0 : 0.0;
        });
        auto a = make(shortIn);
        auto b = make(cut);
        // The segment is begun once and both sections are pulled in it, so their block counts stay
        // in step.
        h.beginSegment({.length = 512});
        EXPECT_EQ(h.pullAgain(a).channel(0), h.pullAgain(b).channel(0));
        // In the second block the input has no channel at all. It has to count as zeros, whereas a
        // coefficient generator without a channel is read as its scalar.
        shortIn->returns = TestSource::Returns::noChannel;
        h.beginSegment({.length = 512});
        EXPECT_EQ(h.pullAgain(a).channel(0), h.pullAgain(b).channel(0));
    }
}

TEST(FilterSectionsTest, RequestOfNoSamplesLeavesStateAndOutputAlone) {
    GeneratorHarness h;
    auto in = TestSource::sine({.frequency = 100.0});
    // The multiplier is a generator rather than a constant so that its computes can be counted
    // below.
    auto mul = TestSource::constant(2.0);
    auto first = std::make_shared<FirstOrderSection>(
        FirstOrderSection::Parameters{.input = in, .a0 = 0.5, .a1 = 0.2, .b1 = 0.3, .mul = mul});
    auto second = std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
        .input = in, .a0 = 0.5, .a1 = 0.2, .a2 = 0.1, .b1 = -0.3, .b2 = 0.1, .mul = mul});
    // A full block first, so that the state and the output buffer hold something a careless empty
    // request could disturb.
    const std::vector<double> firstOut = pullOnce(h, first);
    const std::vector<double> secondOut = pullOnce(h, second);
    const FirstOrderState firstState = first->state();
    const BiquadState secondState = second->state();
    const int inComputes = in->computes;
    const int mulComputes = mul->computes;

    // The sections are called directly with a count of 0. The results must still refer to the 512
    // samples of the last block, and neither the input nor the multiplier may be computed: pulling
    // them would be work for no samples.
    h.beginSegment({.length = 0});
    const BlockResult a = first->calculatedSamples(h.graph(), 0);
    const BlockResult b = second->calculatedSamples(h.graph(), 0);
    EXPECT_EQ(first->state(), firstState);
    EXPECT_EQ(second->state(), secondState);
    EXPECT_EQ(std::vector<double>(a.channel(0), a.channel(0) + 512), firstOut);
    EXPECT_EQ(std::vector<double>(b.channel(0), b.channel(0) + 512), secondOut);
    EXPECT_EQ(in->computes, inComputes);
    EXPECT_EQ(mul->computes, mulComputes);
}

TEST(FilterSectionsTest, OutputMemoryIsFlushedAtTheBlockEndAndInputMemoryKept) {
    GeneratorHarness h;
    auto first = std::make_shared<FirstOrderSection>(
        FirstOrderSection::Parameters{.input = TestSource::impulse(), .a0 = 1.0, .a1 = 0.0, .b1 = 0.75});
    auto second = std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
        .input = TestSource::impulse(), .a0 = 1.0, .a1 = 0.0, .a2 = 0.0, .b1 = -0.5, .b2 = 0.25});
    // 0.75^511 is about 1e-64: below the floor by the first block's end, yet
    // every sample of the block was computed unflushed.
    const std::vector<double> firstOut = pullOnce(h, first);
    // The last sample is still above zero although the memory behind it is cleared, which shows
    // that flushing happens once after the block and not at each sample.
    EXPECT_GT(firstOut[511], 0.0);
    EXPECT_EQ(first->state().y1, 0.0);
    const std::vector<double> secondOut = pullOnce(h, second);
    // Only inequality with zero is asked, as this response changes sign while it decays: 1, 0.5,
    // 0, -0.125. Its size halves per sample on average, so it is far below the floor by the end.
    EXPECT_NE(secondOut[511], 0.0);
    EXPECT_EQ(second->state().y1, 0.0);
    EXPECT_EQ(second->state().y2, 0.0);
    // With the output memory at zero and the impulse gone, the next block is exactly silent.
    // Without the flush the tail would go on from about 1e-64.
    EXPECT_EQ(pullOnce(h, first), std::vector<double>(512, 0.0));
    EXPECT_EQ(pullOnce(h, second), std::vector<double>(512, 0.0));

    // The output equals the input of 3e-31, yet only the output memory is cleared: the state lists
    // the two inputs first, kept as they were, and then the two outputs as zeros. Together with
    // the 3e-30 case below this places the floor between the two levels.
    auto faint = std::make_shared<SecondOrderSection>(
        SecondOrderSection::Parameters{.input = 3e-31, .a0 = 1.0, .a1 = 0.0, .a2 = 0.0, .b1 = 0.0, .b2 = 0.0});
    pullOnce(h, faint);
    EXPECT_EQ(faint->state(), (BiquadState{3e-31, 3e-31, 0.0, 0.0}));
    auto faintFirst = std::make_shared<FirstOrderSection>(
        FirstOrderSection::Parameters{.input = 3e-31, .a0 = 1.0, .a1 = 0.0, .b1 = 0.0});
    pullOnce(h, faintFirst);
    EXPECT_EQ(faintFirst->state(), (FirstOrderState{3e-31, 0.0}));
    // Above the floor the output memory is kept as computed.
    auto audible = std::make_shared<FirstOrderSection>(
        FirstOrderSection::Parameters{.input = 3e-30, .a0 = 1.0, .a1 = 0.0, .b1 = 0.0});
    pullOnce(h, audible);
    EXPECT_EQ(audible->state().y1, 3e-30);
}

// Four sections over one input: one of each order with fixed coefficients, then one of each order
// with a moving one. The first two also use mul and add, and the last takes the same generator
// both for an older-input term and for feedback. Callers pick entries by index, so the order
// counts.
std::vector<std::shared_ptr<Generator>> sectionsOver(const std::shared_ptr<TestSource>& in,
                                                     const ValidGeneratorInput& moving) {
    return {
        std::make_shared<FirstOrderSection>(
            FirstOrderSection::Parameters{.input = in, .a0 = 0.3, .a1 = -0.1, .b1 = 0.8, .mul = 2.0}),
        std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
            .input = in, .a0 = 0.2, .a1 = 0.4, .a2 = 0.2, .b1 = -1.1, .b2 = 0.4, .add = 0.1}),
        std::make_shared<FirstOrderSection>(
            FirstOrderSection::Parameters{.input = in, .a0 = moving, .a1 = 0.0, .b1 = 0.5}),
        std::make_shared<SecondOrderSection>(SecondOrderSection::Parameters{
            .input = in, .a0 = 1.0, .a1 = moving, .a2 = 0.0, .b1 = moving, .b2 = 0.2}),
    };
}

TEST(FilterSectionsTest, SplitBlocksGiveTheSameBitsAsWholeBlocks) {
    // The bound matches the number of sections that sectionsOver returns; a section added there is
    // not tested here until the bound is raised.
    for (std::size_t which = 0; which < 4; ++which) {
        SCOPED_TRACE(testing::Message() << "section " << which);
        // Each run builds its own harness, sources and section, so the whole and the split run
        // both start from rest with the same signals. The segment list describes one block and is
        // pulled four times, giving 4 * 512 = 2048 samples.
        auto run = [which](const std::vector<GeneratorHarness::Segment>& segments) {
            GeneratorHarness h;
            auto in = TestSource::sine({.frequency = 555.0, .amplitude = 0.7});
            // A coefficient that moves with the run, not with the pull.
            auto moving = TestSource::sine({.frequency = 3.0, .amplitude = 0.3});
            const auto g = sectionsOver(in, moving)[which];
            std::vector<double> out;
            for (int block = 0; block < 4; ++block)
                for (const GeneratorHarness::Pulled& p : h.pull(g, segments))
                    out.insert(out.end(), p.channel(0).begin(), p.channel(0).end());
            return out;
        };
        const std::vector<double> whole = run(GeneratorHarness::splitBlock(512));
        const std::vector<double> split = run(GeneratorHarness::splitBlock(512, {1, 300}));
        ASSERT_EQ(whole.size(), 2048u);
        ASSERT_EQ(split.size(), whole.size());
        // Comparing bytes is stricter than comparing values: 0.0 and -0.0 are equal as doubles but
        // differ here.
        EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)), 0);
    }
}

TEST(FilterSectionsTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto in = TestSource::sine({.frequency = 330.0});
    auto moving = TestSource::sine({.frequency = 2.0, .amplitude = 0.4});
    // The sections and the segment list are made before the guard, since building them allocates;
    // the guard's scope then holds the pulls alone.
    const std::vector<std::shared_ptr<Generator>> generators = sectionsOver(in, moving);
    const auto segments = GeneratorHarness::variedSegments();
    {
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Checks how a GeneratorArray presents a list of generators as one generator with a channel for
 * each element. Many tests build arrays from ramps with different start values, pull a segment
 * through a GeneratorHarness and compare samples with values worked out by hand, so a swapped or
 * skipped element shows up as a wrong number. A segment has to be open before an array is read:
 * pull is given one, direct calls such as floatValue follow beginSegment, and pullAgain reads once
 * more within the open segment. Further tests cover operators, subscripts, expansion and refused
 * input.
 */
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Generators/Arrays/GeneratorArrayError.h"
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// One channel whose sample i is base + i: elements are told apart by base.
std::shared_ptr<TestSource> ramp(double base) { return TestSource::line({base}, 1.0); }

TEST(GeneratorArrayTest, EmptyArrayHasNoChannelAndAudioDefaults) {
    GeneratorHarness h;
    auto empty = GeneratorArray::make({});
    EXPECT_EQ(empty->rate(), ProcessingRate::audio);
    EXPECT_EQ(empty->outputChannelCount(), 0);
    EXPECT_FALSE(empty->needsInterpolation());
    h.beginSegment({.busOffset = 0, .length = 64});
    EXPECT_EQ(empty->floatValue(h.graph()), 0.0);
    EXPECT_EQ(empty->intValue(h.graph()), 0);
    // The block holds 0.0 and not the 3.0 passed in, so the last argument does not stand in for a
    // missing element.
    EXPECT_EQ(empty->sampleBlock(h.graph(), 64, 3.0)[63], 0.0);
    EXPECT_EQ(h.pull(empty, {.busOffset = 0, .length = 64}).channelCount(), 0);
    EXPECT_EQ(h.pullAgain(empty).channelCount(), 0);
}

TEST(GeneratorArrayTest, ScalarReadsAndRateFollowTheFirstElement) {
    GeneratorHarness h;
    // Order decides the rate: with the control first the array runs at control rate although an
    // audio ramp follows. The second array below swaps the two and gets audio rate.
    auto control = GeneratorArray::make({std::make_shared<TestControl>(-2.75), ramp(10.0)});
    EXPECT_EQ(control->rate(), ProcessingRate::control);
    EXPECT_TRUE(control->needsInterpolation());
    EXPECT_EQ(control->outputChannelCount(), 2);
    h.beginSegment({.busOffset = 0, .length = 64});
    EXPECT_EQ(control->floatValue(h.graph()), -2.75);
    // The conversion cuts towards zero; rounding down would give -3.
    EXPECT_EQ(control->intValue(h.graph()), -2);

    auto audio = GeneratorArray::make({ramp(10.0), std::make_shared<TestControl>(1.0)});
    EXPECT_EQ(audio->rate(), ProcessingRate::audio);
    EXPECT_FALSE(audio->needsInterpolation());
}

TEST(GeneratorArrayTest, CopiesChannelZeroOfEachElementAndKeepsSilentElementsLastSamples) {
    GeneratorHarness h;
    auto stereo = TestSource::line({100.0, 200.0}, 1.0);
    auto intermittent = ramp(50.0);
    auto shortOne = TestSource::constant(7.0);
    // Limits this element to 3 of the 8 samples asked for, which exposes how the array fills the
    // other 5.
    shortOne->returnsAtMost = 3;
    auto array = GeneratorArray::make({ramp(10.0), stereo, intermittent, shortOne});
    ASSERT_EQ(array->outputChannelCount(), 4);

    const auto first = h.pull(array, {.busOffset = 0, .length = 8});
    ASSERT_EQ(first.channelCount(), 4);
    // At index 7 a ramp has reached its base plus 7, so 17, 107 and 57 identify elements 0, 1 and
    // 2.
    EXPECT_EQ(first.channel(0)[7], 17.0);
    EXPECT_EQ(first.channel(1)[7], 107.0);  // the stereo element's channel 0 only
    EXPECT_EQ(first.channel(2)[7], 57.0);
    // A short element: what it returned, zeros after.
    EXPECT_EQ(first.channel(3), (std::vector<double>{7, 7, 7, 0, 0, 0, 0, 0}));

    // From here on this element answers with no channel. Channel 2 must then repeat the 50 to 57
    // of the segment before, unlike the short element above, whose tail is zeros.
    intermittent->returns = TestSource::Returns::noChannel;
    const auto second = h.pull(array, {.busOffset = 8, .length = 8});
    EXPECT_EQ(intermittent->computes, 2);  // still pulled
    EXPECT_EQ(second.channel(2), first.channel(2));
}

TEST(GeneratorArrayTest, TheStageAppliesToEveryChannel) {
    GeneratorHarness h;
    auto array = GeneratorArray::make({ramp(10.0), ramp(20.0)}, 2.0, ramp(0.5));
    const auto pulled = h.pull(array, {.busOffset = 0, .length = 4});
    // The add input is a ramp too and advances with the samples. Channel 1 at sample 3 is (20 + 3)
    // * 2 + 3.5 = 49.5.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(pulled.channel(c)[i], (10.0 * (c + 1) + i) * 2.0 + (0.5 + i)) << c << "/" << i;
}

TEST(GeneratorArrayTest, PullsAllocateNothingAndAreCachedPerSegment) {
    GeneratorHarness h;
    std::vector<std::shared_ptr<Generator>> elements;
    std::vector<std::shared_ptr<TestSource>> sources;
    for (int i = 0; i < 8; ++i) {
        // The typed pointer is kept beside the element so that its compute count can be read at
        // the end.
        sources.push_back(ramp(i));
        elements.push_back(sources.back());
    }
    auto array = GeneratorArray::make(elements, 0.5, 1.0);
    // One cut at 128 gives two segments, of 128 and 384 samples.
    for (const auto& segment : GeneratorHarness::splitBlock(512, {128})) {
        const SynthGraph& graph = h.beginSegment(segment);
        BlockResult first;
        BlockResult again;
        {
            // The guard covers just the two calls. The results are declared outside its scope so
            // that the assertions, which may allocate, run after it has ended.
            AllocationGuard guard;
            first = array->calculatedSamples(graph, segment.length);
            again = array->calculatedSamples(graph, segment.length);
        }
        // Equal channel storage shows that the second call handed back the cached result.
        EXPECT_EQ(first.channels, again.channels);
        // The ramp starts anew with each segment: 7 + 127 = 134 gives 134 * 0.5 + 1 = 68 in the
        // first, 7 + 383 = 390 gives 196 in the second.
        EXPECT_EQ(first.channel(7)[segment.length - 1], (7.0 + segment.length - 1) * 0.5 + 1.0);
    }
    // Two segments with two calls in each make four calls on the array, yet an element computes
    // once per segment.
    for (const auto& s : sources) EXPECT_EQ(s->computes, 2);
}

// ---- Arithmetic --------------------------------------------------------------

TEST(GeneratorArrayTest, ArithmeticBuildsOneOperatorPerElement) {
    using Build = std::function<std::shared_ptr<GeneratorArray>(const std::shared_ptr<GeneratorArray>& ab,
                                                                const std::shared_ptr<GeneratorArray>& cd)>;
    struct Case {
        std::string name;
        Build build;
        BinaryOpKind kind;
        std::function<double(double a, double c, int i)> expected;  // from element e of [a, b] and of [c, d] at sample i
    };
    // Subtraction and division appear with the array on either side, because swapped operands
    // would go unnoticed with add or multiply. The integer operands must divide as doubles: at
    // sample 0 of element a, 10 / 4 is 2.5 and 2 / 10 is 0.2, not 0.
    const std::vector<Case> cases{
        {"arrayTimesHalf", [](auto& ab, auto&) { return ab * 0.5; }, BinaryOpKind::multiply,
         [](double a, double, int) { return a * 0.5; }},
        {"halfMinusArray", [](auto& ab, auto&) { return 0.5 - ab; }, BinaryOpKind::subtract,
         [](double a, double, int) { return 0.5 - a; }},
        {"arrayPlusArray", [](auto& ab, auto& cd) { return ab + cd; }, BinaryOpKind::add,
         [](double a, double c, int) { return a + c; }},
        {"arrayOverInteger", [](auto& ab, auto&) { return ab / 4; }, BinaryOpKind::divide,
         [](double a, double, int) { return a / 4.0; }},
        {"integerOverArray", [](auto& ab, auto&) { return 2 / ab; }, BinaryOpKind::divide,
         [](double a, double, int) { return 2.0 / a; }},
        {"arrayMinusArray", [](auto& ab, auto& cd) { return ab - cd; }, BinaryOpKind::subtract,
         [](double a, double c, int) { return a - c; }},
        {"arrayTimesGenerator", [](auto& ab, auto&) { return ab * ramp(3.0); }, BinaryOpKind::multiply,
         [](double a, double, int i) { return a * (3.0 + i); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto ab = GeneratorArray::make({ramp(10.0), ramp(20.0)});
        auto cd = GeneratorArray::make({ramp(30.0), ramp(40.0)});
        auto result = c.build(ab, cd);
        ASSERT_EQ(result->size(), 2u);
        // The operation sits in the elements alone. A stage on the result that also scaled or
        // offset would apply on top of it.
        EXPECT_TRUE(result->mulAdd().isIdentity());
        for (const auto& element : result->generators()) {
            auto* op = dynamic_cast<BinaryOpGenerator*>(element.get());
            ASSERT_NE(op, nullptr);
            EXPECT_EQ(op->kind(), c.kind);
        }
        const auto pulled = h.pull(result, {.busOffset = 0, .length = 16});
        ASSERT_EQ(pulled.channelCount(), 2);
        // Element e of [a, b] starts at 10 * (e + 1) and that of [c, d] at 10 * (e + 3). For e = 1
        // and i = 5 these are 25 and 45, so arrayMinusArray expects -20.
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < 16; ++i)
                ASSERT_DOUBLE_EQ(pulled.channel(e)[i], c.expected(10.0 * (e + 1) + i, 10.0 * (e + 3) + i, i))
                    << "element " << e << " sample " << i;
    }
}

// A recorder's values depend on how often it has computed, so a second compute within one segment
// would change both the samples and the recorded counts.
TEST(GeneratorArrayTest, SharedElementComputesOncePerSegment) {
    GeneratorHarness h;
    auto a = TestSource::recorder();
    auto b = TestSource::recorder();
    auto ab = GeneratorArray::make({a, b});
    // `a` feeds the array, the operand and a reader of its own.
    auto product = ab * a;
    auto plain = (*ab)[0];
    for (const auto& segment : GeneratorHarness::splitBlock(512, {100})) {
        const auto pulled = h.pull(product, segment);
        (void)h.pullAgain(ab);
        (void)h.pullAgain(plain);
        const double k = static_cast<double>(a->counts.size());  // sample i of compute k: 1000 k + i
        // Channel 0 is a * a and channel 1 is b * a. Both recorders have computed k times, so both
        // channels give the same square: 1001 * 1001 in the first segment.
        EXPECT_EQ(pulled.channel(0)[1], (1000.0 * k + 1) * (1000.0 * k + 1));
        EXPECT_EQ(pulled.channel(1)[1], (1000.0 * k + 1) * (1000.0 * k + 1));
    }
    EXPECT_EQ(a->counts, (std::vector<int>{100, 412}));
    EXPECT_EQ(b->counts, (std::vector<int>{100, 412}));
}

TEST(GeneratorArrayTest, ArithmeticRefusesMultichannelOperandsAndUnequalCounts) {
    auto ab = GeneratorArray::make({ramp(1.0), ramp(2.0)});
    auto stereo = TestSource::constant(0.0, 2);
    try {
        (void)(ab * stereo);
        // Reached only if nothing was thrown; without it a missing error would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const GeneratorArrayError& e) {
        EXPECT_EQ(e.kind(), GeneratorArrayError::Kind::operandNotSingleChannel);
        EXPECT_EQ(e.first(), 2);
        EXPECT_NE(std::string(e.what()).find("one channel, not 2"), std::string::npos) << e.what();
    }
    EXPECT_THROW((void)(GeneratorArray::make({}) - ab), GeneratorArrayError);  // 0 channels as an operand
    try {
        (void)(ab + GeneratorArray::make({ramp(3.0)}));
        ADD_FAILURE() << "no error";
    } catch (const GeneratorArrayError& e) {
        // A length mismatch carries both sizes, left operand first.
        EXPECT_EQ(e.kind(), GeneratorArrayError::Kind::elementCountMismatch);
        EXPECT_EQ(e.first(), 2);
        EXPECT_EQ(e.second(), 1);
        EXPECT_NE(std::string(e.what()).find("arrays of 2 and 1 elements"), std::string::npos) << e.what();
    }
}

// ---- Subscript and expansion ------------------------------------------------

TEST(GeneratorArrayTest, SubscriptSelectsOneChannelOfTheArray) {
    GeneratorHarness h;
    // The factor 2.0 belongs to the array, so the selected channel must already include it: (20 +
    // i) * 2 gives 40, 42, 44, 46.
    auto array = GeneratorArray::make({ramp(10.0), ramp(20.0)}, 2.0);
    auto second = (*array)[1];
    EXPECT_EQ(second->channel(), 1);
    EXPECT_EQ(second->source().generator(), array);
    EXPECT_EQ(h.pull(second, {.busOffset = 0, .length = 4}).channel(0), (std::vector<double>{40, 42, 44, 46}));
    // An index past the last element is not refused; it selects a channel that reads as zeros.
    EXPECT_EQ(h.pull((*array)[2], {.busOffset = 4, .length = 4}).channel(0), std::vector<double>(4, 0.0));
}

TEST(GeneratorArrayTest, ExpandMakesOneElementPerInputInOrder) {
    GeneratorHarness h;
    std::vector<int> seen;
    // The callback notes its inputs as they arrive, which checks the order of the calls as well as
    // the order of the resulting channels.
    auto array = GeneratorArray::expand(std::vector<double>{1.0, 2.0, 3.0}, [&seen](double v) {
        seen.push_back(static_cast<int>(v));
        return ramp(10.0 * v);
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(array->size(), 3u);
    EXPECT_TRUE(array->mulAdd().isIdentity());
    const auto pulled = h.pull(array, {.busOffset = 0, .length = 2});
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pulled.channel(c)[1], 10.0 * (c + 1) + 1) << c;

    // An empty input list yields an array with no elements, not an error.
    EXPECT_EQ(GeneratorArray::expand(std::vector<ValidGeneratorInput>{}, [](const ValidGeneratorInput&) {
                  return ramp(0.0);
              })->size(),
              0u);
}

TEST(GeneratorArrayDeathTest, NullElementsAndUnownedSubscriptsAreRefused) {
    // Each statement runs in a child process, so its abort does not end the test program.
    EXPECT_DEATH(GeneratorArray({nullptr}), "null element");
    // Subscripting needs an array owned by a shared_ptr, since the selector refers back to the
    // array as its source. Arrays from make meet this; one on the stack does not.
    EXPECT_DEATH(
        {
            GeneratorArray onStack({ramp(1.0)});
            (void)onStack[0];
        },
        "not held by a shared_ptr");
}

}  // namespace
}  // namespace fuzzmoor::test

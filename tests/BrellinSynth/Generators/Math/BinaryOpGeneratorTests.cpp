/*
 * Pulls binary-operation generators through a harness and compares their output with the same
 * arithmetic done directly in the test. Operands are sources computed from channel and sample
 * index, literals, a closure and a parameter node, so an expected value follows from the indices
 * alone. Generators are built by constructor, by factory function or by overloaded operator, and
 * for multiplication these roads must give identical output. Static assertions settle at compile
 * time which type an operator expression yields, and death tests cover operands and operations
 * that are refused. The closing checks concern the option kinds, which share nothing with the
 * generators above.
 */
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Graph/Closure.h"
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Channel c, sample i: 1 + c + i / 4, never zero, so every kind is defined.
double sample(int c, int i) { return 1.0 + c + i / 4.0; }
// Each call makes a new source, so compute counts and settings changed on one operand never leak
// into another.
std::shared_ptr<TestSource> source(int channels) { return std::make_shared<TestSource>(channels, sample); }

// The reference arithmetic. The switch has no default, and the final return is reached only by a
// value outside the four kinds.
double apply(BinaryOpKind kind, double l, double r) {
    switch (kind) {
        case BinaryOpKind::add: return l + r;
        case BinaryOpKind::subtract: return l - r;
        case BinaryOpKind::multiply: return l * r;
        case BinaryOpKind::divide: return l / r;
    }
    return 0.0;
}

// All 16 pairs of kind and operand shape run, each on its own harness. The generator must also
// report which sides are literals, since a literal may be handled differently from a pulled
// channel.
TEST(BinaryOpGeneratorTest, EveryKindAndOperandShapeGivesLeftOpRight) {
    enum class Shape { channelWithChannel, channelWithLiteral, literalWithChannel, literalWithLiteral };
    const double literal = 0.75;
    for (BinaryOpKind kind : {BinaryOpKind::add, BinaryOpKind::subtract, BinaryOpKind::multiply, BinaryOpKind::divide}) {
        for (Shape shape : {Shape::channelWithChannel, Shape::channelWithLiteral, Shape::literalWithChannel,
                            Shape::literalWithLiteral}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " shape " << static_cast<int>(shape));
            GeneratorHarness h;
            // Falls through zero at i = 16, so the divide cases meet a zero divisor too: there the
            // left channel is 5, both sides give infinity, and the comparison accepts equal
            // infinities. Beyond it the operand is negative.
            auto right = std::make_shared<TestSource>(1, [](int, int i) { return 2.0 - i / 8.0; });
            const bool leftLiteral = shape == Shape::literalWithChannel || shape == Shape::literalWithLiteral;
            const bool rightLiteral = shape == Shape::channelWithLiteral || shape == Shape::literalWithLiteral;
            // Both arms of each conditional are wrapped explicitly, because a double and a shared
            // pointer have no common type for the operator to yield.
            BinaryOpGenerator op(leftLiteral ? ValidGeneratorInput(literal) : ValidGeneratorInput(source(1)),
                                 rightLiteral ? ValidGeneratorInput(literal) : ValidGeneratorInput(right), kind);
            EXPECT_EQ(op.lhsIsLiteral(), leftLiteral);
            EXPECT_EQ(op.rhsIsLiteral(), rightLiteral);
            ASSERT_EQ(op.outputChannelCount(), 1);
            const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 64});
            const BlockResult out = op.calculatedSamples(graph, 64);
            for (int i = 0; i < 64; ++i) {
                const double l = leftLiteral ? literal : sample(0, i);
                const double r = rightLiteral ? literal : 2.0 - i / 8.0;
                ASSERT_DOUBLE_EQ(out.channel(0)[i], apply(kind, l, r)) << "sample " << i;
            }
        }
    }
}

TEST(BinaryOpGeneratorTest, LiteralOnTheLeftStaysOnTheLeftAndDivisionByZeroIsIEEE) {
    GeneratorHarness h;
    // Repeats 2, -2, 0, NaN, so four samples cover both signs, a zero and a NaN.
    auto signs = std::make_shared<TestSource>(1, [](int, int i) {
        const double values[] = {2.0, -2.0, 0.0, std::numeric_limits<double>::quiet_NaN()};
        return values[i % 4];
    });
    // The order of operands shows in the result: 1 - 2 = -1 and 1 - (-2) = 3, where swapped
    // operands would give 1 and -3.
    const auto oneMinus = h.pull(BinaryOpGenerator::make(1.0, signs, BinaryOpKind::subtract), {0, 4});
    EXPECT_EQ(oneMinus.channel(0)[0], -1.0);
    EXPECT_EQ(oneMinus.channel(0)[1], 3.0);
    const auto oneOver = h.pull(BinaryOpGenerator::make(1.0, signs, BinaryOpKind::divide), {0, 4});
    EXPECT_EQ(oneOver.channel(0)[0], 0.5);
    EXPECT_EQ(oneOver.channel(0)[2], std::numeric_limits<double>::infinity());
    // With a literal zero as divisor the sign of the numerator decides the infinity, while 0 / 0
    // and NaN / 0 are both NaN. No special value stands in for a division by zero.
    const auto overZero = h.pull(BinaryOpGenerator::make(signs, 0.0, BinaryOpKind::divide), {0, 4});
    EXPECT_EQ(overZero.channel(0)[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(overZero.channel(0)[1], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(overZero.channel(0)[2]));
    EXPECT_TRUE(std::isnan(overZero.channel(0)[3]));
}

TEST(BinaryOpGeneratorTest, TwoLiteralsGiveOneFlatChannelEveryCompute) {
    GeneratorHarness h;
    // One literal is a double and the other an int; both convert to generator inputs, and the sum
    // is 5.
    auto op = BinaryOpGenerator::make(2.0, 3, BinaryOpKind::add);
    EXPECT_EQ(op->rate(), ProcessingRate::audio);
    EXPECT_FALSE(op->needsInterpolation());
    // Each segment is pulled separately. Comparing whole vectors checks the length as well as the
    // value, so a result sized for the block instead of the segment would fail.
    for (const auto& segment : GeneratorHarness::splitBlock(512, {100})) {
        const auto pulled = h.pull(op, segment);
        ASSERT_EQ(pulled.channelCount(), 1);
        EXPECT_EQ(pulled.channel(0), std::vector<double>(static_cast<std::size_t>(segment.length), 5.0));
    }
}

TEST(BinaryOpGeneratorTest, ChannelCountIsTheLargerAndOneChannelServesAll) {
    // Operands are held as factories, not as built inputs, so a case makes its sources only when
    // it runs and shares none with another case.
    struct Case {
        std::string name;
        std::function<ValidGeneratorInput()> left;
        std::function<ValidGeneratorInput()> right;
        BinaryOpKind kind;
        int channels;
        std::function<double(int c, int i)> expected;
    };
    // A one-channel operand or a literal is reused for every output channel. The subtraction case
    // also fixes the order: on channel 1 at i = 0 it gives 1 - 2 = -1. The closure case shows that
    // a function of the sample index serves as an operand like a generator.
    const std::vector<Case> cases{
        {"stereoTimesLiteral", [] { return source(2); }, [] { return 0.5; }, BinaryOpKind::multiply, 2,
         [](int c, int i) { return sample(c, i) * 0.5; }},
        {"literalTimesStereo", [] { return 0.5; }, [] { return source(2); }, BinaryOpKind::multiply, 2,
         [](int c, int i) { return 0.5 * sample(c, i); }},
        {"stereoTimesMono", [] { return source(2); }, [] { return source(1); }, BinaryOpKind::multiply, 2,
         [](int c, int i) { return sample(c, i) * sample(0, i); }},
        {"monoMinusStereo", [] { return source(1); }, [] { return source(2); }, BinaryOpKind::subtract, 2,
         [](int c, int i) { return sample(0, i) - sample(c, i); }},
        {"threePlusThree", [] { return source(3); }, [] { return source(3); }, BinaryOpKind::add, 3,
         [](int c, int i) { return 2.0 * sample(c, i); }},
        {"closureOperand", [] { return source(1); },
         [] { return Closure{[](const SynthGraph&, std::int64_t i) { return 10.0 * static_cast<double>(i); }}; }, BinaryOpKind::add, 1,
         [](int, int i) { return sample(0, i) + 10.0 * i; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto op = BinaryOpGenerator::make(c.left(), c.right(), c.kind);
        // Asserted before any channel is read, since the loops below index up to the expected
        // count.
        ASSERT_EQ(op->outputChannelCount(), c.channels);
        const auto pulled = h.pull(op, {.busOffset = 0, .length = 32});
        ASSERT_EQ(pulled.channelCount(), c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 32; ++i) ASSERT_DOUBLE_EQ(pulled.channel(ch)[i], c.expected(ch, i)) << ch << "/" << i;
    }
}

// A mono operand feeding two output channels must still be computed once per segment, not once per
// channel.
TEST(BinaryOpGeneratorTest, OperandPullsAreOnceAndMissingChannelsAreSilence) {
    GeneratorHarness h;
    auto stereo = source(2);
    auto mono = source(1);
    auto op = BinaryOpGenerator::make(stereo, mono, BinaryOpKind::add);
    const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 64});
    {
        // The guard covers just the compute; the segment is begun and the operands are built
        // outside it.
        AllocationGuard guard;
        (void)op->calculatedSamples(graph, 64);
    }
    EXPECT_EQ(stereo->computes, 1);
    EXPECT_EQ(mono->computes, 1);

    // From here the mono operand delivers no channel at all. The sum is then silent on both
    // channels, not the stereo operand passed through: at i = 0 that would give 1 on channel 0 and
    // 2 on channel 1.
    mono->returns = TestSource::Returns::noChannel;
    const auto pulled = h.pull(op, {.busOffset = 64, .length = 16});
    for (int c = 0; c < 2; ++c) EXPECT_EQ(pulled.channel(c), std::vector<double>(16, 0.0)) << c;
}

TEST(BinaryOpGeneratorTest, ZeroCountLeavesTheResultAlone) {
    GeneratorHarness h;
    auto op = BinaryOpGenerator::make(source(1), 1.0, BinaryOpKind::add);
    // Sample 3 of this result is 1.75 + 1 = 2.75. The following compute of zero samples must leave
    // that reading unchanged.
    const BlockResult first = op->calculatedSamples(h.beginSegment({0, 8}), 8);
    const double before = first.channel(0)[3];
    (void)op->computeSamples(h.beginSegment({8, 0}), 0);
    EXPECT_EQ(first.channel(0)[3], before);
}

// With 2 and 3 channels neither side is mono, so there is no single channel to reuse and no way to
// pair the rest. The constructor runs inside the death test's child process, which must end with
// this message.
TEST(BinaryOpGeneratorDeathTest, MismatchedMultichannelOperandsAreRefused) {
    EXPECT_DEATH(BinaryOpGenerator(source(2), source(3), BinaryOpKind::add), "different channel counts");
}

// ---- Operators and caller-supplied operations ---------------------------------

// What each operator gives for two operand types: the overload set must pick
// one candidate, and leave arrays to their element-wise operators and two
// numbers to the language.
template <class L, class R>
using Sum = decltype(std::declval<const L&>() + std::declval<const R&>());
// Operands are named as const lvalues in an unevaluated expression, so nothing is built. A missing
// or ambiguous overload is already a compile error in the assertion that uses the alias.
template <class L, class R>
using Difference = decltype(std::declval<const L&>() - std::declval<const R&>());
template <class L, class R>
using Product = decltype(std::declval<const L&>() * std::declval<const R&>());
template <class L, class R>
using Quotient = decltype(std::declval<const L&>() / std::declval<const R&>());

using Op = std::shared_ptr<BinaryOpGenerator>;
using Array = std::shared_ptr<GeneratorArray>;
using Source = std::shared_ptr<TestSource>;
using ControlPtr = std::shared_ptr<TestControl>;
using Node = std::shared_ptr<UIParamNode>;
using AnyPtr = std::shared_ptr<Generator>;

static_assert(std::is_same_v<Product<Source, double>, Op>);          // generator op number
static_assert(std::is_same_v<Quotient<Source, int>, Op>);
static_assert(std::is_same_v<Difference<double, Source>, Op>);      // number op generator
static_assert(std::is_same_v<Quotient<int, Source>, Op>);
static_assert(std::is_same_v<Sum<float, AnyPtr>, Op>);
static_assert(std::is_same_v<Sum<Source, ControlPtr>, Op>);            // two different concrete types
static_assert(std::is_same_v<Product<AnyPtr, Source>, Op>);
static_assert(std::is_same_v<Product<Op, Op>, Op>);
static_assert(std::is_same_v<Product<Node, Source>, Op>);           // node op generator
static_assert(std::is_same_v<Difference<Source, Node>, Op>);
// An operand already wrapped as a generator input takes the same overloads as a bare generator, on
// either side.
static_assert(std::is_same_v<Sum<ValidGeneratorInput, Source>, Op>);
static_assert(std::is_same_v<Product<double, ValidGeneratorInput>, Op>);
static_assert(std::is_same_v<Product<Array, double>, Array>);       // array op input: still an array
static_assert(std::is_same_v<Sum<Array, Source>, Array>);
static_assert(std::is_same_v<Difference<ValidGeneratorInput, Array>, Array>);
static_assert(std::is_same_v<Quotient<int, Array>, Array>);
static_assert(std::is_same_v<Product<Source, Array>, Array>);
static_assert(std::is_same_v<Product<Array, Array>, Array>);
// The overloads must not capture plain arithmetic: double plus int stays double, and int divided
// by int stays int, with the language's truncation.
static_assert(std::is_same_v<Sum<double, int>, double>);            // number op number: still a number
static_assert(std::is_same_v<Quotient<int, int>, int>);

TEST(GeneratorOperatorsTest, LiteralsKeepTheirSideAndServeEveryChannel) {
    // Every builder receives both a mono and a stereo source and uses what it needs, so one
    // signature fits all the cases.
    struct Case {
        std::string name;
        std::function<Op(const Source& mono, const Source& stereo)> build;
        int channels;
        std::function<double(int c, int i)> expected;
    };
    const std::vector<Case> cases{
        {"oneMinus", [](auto& g, auto&) { return 1.0 - g; }, 1, [](int, int i) { return 1.0 - sample(0, i); }},
        {"oneOver", [](auto& g, auto&) { return 1.0 / g; }, 1, [](int, int i) { return 1.0 / sample(0, i); }},
        {"plusInteger", [](auto& g, auto&) { return g + 2; }, 1, [](int, int i) { return sample(0, i) + 2.0; }},
        {"stereoTimesHalf", [](auto&, auto& s) { return s * 0.5; }, 2, [](int c, int i) { return sample(c, i) * 0.5; }},
        {"halfTimesStereo", [](auto&, auto& s) { return 0.5 * s; }, 2, [](int c, int i) { return sample(c, i) * 0.5; }},
        {"stereoOverMono", [](auto& g, auto& s) { return s / g; }, 2,
         [](int c, int i) { return sample(c, i) / sample(0, i); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        const auto pulled = h.pull(c.build(source(1), source(2)), {.busOffset = 0, .length = 32});
        ASSERT_EQ(pulled.channelCount(), c.channels);
        // Equality is exact, not approximate: each sample comes from a single double operation,
        // which the expectation repeats on the same operands.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 32; ++i) ASSERT_EQ(pulled.channel(ch)[i], c.expected(ch, i)) << ch << "/" << i;
    }
}

TEST(GeneratorOperatorsTest, ParameterNodeOperandIsPulledSampleBySample) {
    GeneratorHarness h;
    auto in = source(1);
    auto node = std::make_shared<UIParamNode>(0.5);
    auto product = in * node;
    // The node's value is constant at this point, yet it must not be folded into a literal, or
    // later updates would go unheard. With the node steady at 0.5, sample 10 is 3.5 x 0.5 = 1.75.
    EXPECT_FALSE(product->rhsIsLiteral());
    EXPECT_EQ(h.pull(product, {.busOffset = 0, .length = 64}).channel(0)[10], sample(0, 10) * 0.5);

    // A new value ramps over the next segment: every sample follows the node's own.
    node->update(2.5);
    const auto pulled = h.pull(product, {.busOffset = 64, .length = 64});
    // Reads the node's output for the segment just rendered, giving the very values the product
    // should have used.
    const auto ramp = h.pullAgain(node);
    EXPECT_EQ(ramp.channel(0)[63], 2.5);
    // Shows that the change is a ramp: a jump to the new value would put 2.5 here already. Without
    // this check the comparison below would also pass for a flat node.
    EXPECT_LT(ramp.channel(0)[0], 1.0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(pulled.channel(0)[i], sample(0, i) * ramp.channel(0)[i]) << i;
}

TEST(GeneratorOperatorsTest, EveryMultiplyRoadBuildsTheSameGenerator) {
    struct Case {
        std::string name;
        std::function<ValidGeneratorInput()> left;
        std::function<ValidGeneratorInput()> right;
    };
    const std::vector<Case> cases{
        {"channelByChannel", [] { return source(2); }, [] { return source(1); }},
        {"channelByLiteral", [] { return source(2); }, [] { return -1.25; }},
        {"literalByChannel", [] { return 3; }, [] { return source(1); }},
        {"literalByLiteral", [] { return 0.5; }, [] { return 6.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The factories are called afresh for each road, so the three generators share no operand.
        // Operands arrive wrapped, which is why even two literals multiply into a generator here,
        // while two bare numbers would give a number.
        const std::vector<Op> roads{BinaryOpGenerator::make(c.left(), c.right(), BinaryOpKind::multiply),
                                    BinaryOpGenerator::makeMultiply(c.left(), c.right()), c.left() * c.right()};
        std::vector<GeneratorHarness::Pulled> pulls;
        for (const Op& op : roads) {
            EXPECT_EQ(op->kind(), std::optional(BinaryOpKind::multiply));
            // A new harness per road starts all three from the same segment, so their outputs can
            // be compared directly.
            GeneratorHarness h;
            pulls.push_back(h.pull(op, {.busOffset = 0, .length = 48}));
        }
        // Two comparisons against the first road are enough to show that all three agree.
        EXPECT_EQ(pulls[1].channels, pulls[0].channels);
        EXPECT_EQ(pulls[2].channels, pulls[0].channels);
    }
}

TEST(BinaryOpGeneratorTest, CallerSuppliedOperationRunsPerSampleOnEveryShape) {
    struct Case {
        std::string name;
        std::function<ValidGeneratorInput()> left;
        std::function<ValidGeneratorInput()> right;
        int channels;
        // With two channels the operation runs once per channel and sample, 2 x 40 = 80 calls. Two
        // constants need one call per compute, whose result fills the segment.
        int callsPerCompute;  // of 40 samples
        std::function<double(int c, int i)> expected;
    };
    // Crosses sample(c, i) at i = 8 on channel 0, so max must pick per sample.
    const auto crossing = [] { return std::make_shared<TestSource>(1, [](int, int i) { return 5.0 - i / 4.0; }); };
    // Most operand pairs trade places within the 40 samples, so a choice made once per segment
    // would fail: sample(0, i) passes the literal 4 at i = 12, and the falling source drops to 4
    // at i = 4.
    const std::vector<Case> cases{
        {"channels", [] { return source(2); }, crossing, 2, 80,
         [](int c, int i) { return std::max(sample(c, i), 5.0 - i / 4.0); }},
        {"channelWithLiteral", [] { return source(1); }, [] { return 4.0; }, 1, 40,
         [](int, int i) { return std::max(sample(0, i), 4.0); }},
        {"literalWithChannel", [] { return 4; }, crossing, 1, 40, [](int, int i) { return std::max(4.0, 5.0 - i / 4.0); }},
        {"twoConstants", [] { return 2.0; }, [] { return 3; }, 1, 1, [](int, int) { return 3.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        int calls = 0;
        // Counts through a reference, so the counter is declared before the generator and outlives
        // it. On a tie the left operand is returned.
        auto op = BinaryOpGenerator::make(c.left(), c.right(), [&calls](double a, double b) {
            ++calls;
            return a < b ? b : a;
        });
        // An operation given as a callable matches none of the named kinds, so the kind is empty
        // even though a caller could pass a plain addition.
        EXPECT_EQ(op->kind(), std::nullopt);
        ASSERT_EQ(op->outputChannelCount(), c.channels);
        for (const auto& segment : GeneratorHarness::splitBlock(80, {40})) {
            // Reset for each segment, so the count belongs to this compute alone and leaves out
            // any calls made earlier.
            calls = 0;
            const auto pulled = h.pull(op, segment);
            EXPECT_EQ(calls, c.callsPerCompute);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < segment.length; ++i)
                    ASSERT_EQ(pulled.channel(ch)[i], c.expected(ch, i)) << ch << "/" << i;
        }
    }
}

// A default-constructed operation holds nothing to call. It is refused at construction, before a
// compute could reach it.
TEST(BinaryOpGeneratorDeathTest, EmptyOperationIsRefused) {
    EXPECT_DEATH(BinaryOpGenerator(source(1), 1.0, BinaryOpGenerator::Operation{}), "no operation");
}

// ---- Option kinds ------------------------------------------------------------

static_assert(!std::equality_comparable<WindowKind>);
// Kinds that carry a payload offer no equality, so callers compare kind() and read the payload
// separately; the plain waveform kind can be compared directly.
static_assert(!std::equality_comparable<WaveshapeKind>);
static_assert(std::equality_comparable<BandLimitedWaveformKind>);

TEST(OptionKindsTest, CasesCarryTheirPayloadsAndWaveformsHashByCase) {
    EXPECT_EQ(WindowKind::kaiser(8.5).kind(), WindowKind::Case::kaiser);
    EXPECT_EQ(WindowKind::kaiser(8.5).beta(), 8.5);
    EXPECT_EQ(WindowKind::flatTop().kind(), WindowKind::Case::flatTop);
    EXPECT_EQ(WaveshapeKind::asymmetric(0.4).knee(), 0.4);
    EXPECT_EQ(WaveshapeKind::staircase(5).steps(), 5);
    EXPECT_EQ(WaveshapeKind::foldback().kind(), WaveshapeKind::Case::foldback);
    // These two lines pin numeric values of enumerators, so reordering the cases or inserting one
    // ahead of them fails here.
    EXPECT_EQ(static_cast<int>(WindowKind::Case::bartlettHann), 7);
    EXPECT_EQ(static_cast<int>(BandLimitedWaveformKind::triangle), 2);
    const std::hash<BandLimitedWaveformKind> hash;
    // Equal values must hash alike. For different waveforms only the values are required to
    // differ, not their hashes.
    EXPECT_EQ(hash(BandLimitedWaveformKind::square), hash(BandLimitedWaveformKind::square));
    EXPECT_NE(BandLimitedWaveformKind::square, BandLimitedWaveformKind::sawtooth);
}

}  // namespace
}  // namespace fuzzmoor::test

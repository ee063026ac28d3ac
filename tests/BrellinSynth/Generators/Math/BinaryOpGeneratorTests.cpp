#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"

#include "BrellinSynth/Graph/Closure.h"
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Channel c, sample i: 1 + c + i / 4, never zero, so every kind is defined.
double sample(int c, int i) { return 1.0 + c + i / 4.0; }
std::shared_ptr<TestSource> source(int channels) { return std::make_shared<TestSource>(channels, sample); }

double apply(BinaryOpKind kind, double l, double r) {
    switch (kind) {
        case BinaryOpKind::add: return l + r;
        case BinaryOpKind::subtract: return l - r;
        case BinaryOpKind::multiply: return l * r;
        case BinaryOpKind::divide: return l / r;
    }
    return 0.0;
}

TEST(BinaryOpGeneratorTest, EveryKindAndOperandShapeGivesLeftOpRight) {
    enum class Shape { channelWithChannel, channelWithLiteral, literalWithChannel, literalWithLiteral };
    const double literal = 0.75;
    for (BinaryOpKind kind : {BinaryOpKind::add, BinaryOpKind::subtract, BinaryOpKind::multiply, BinaryOpKind::divide}) {
        for (Shape shape : {Shape::channelWithChannel, Shape::channelWithLiteral, Shape::literalWithChannel,
                            Shape::literalWithLiteral}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " shape " << static_cast<int>(shape));
            GeneratorHarness h;
            auto right = std::make_shared<TestSource>(1, [](int, int i) { return 2.0 - i / 8.0; });
            const bool leftLiteral = shape == Shape::literalWithChannel || shape == Shape::literalWithLiteral;
            const bool rightLiteral = shape == Shape::channelWithLiteral || shape == Shape::literalWithLiteral;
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
    auto signs = std::make_shared<TestSource>(1, [](int, int i) {
        const double values[] = {2.0, -2.0, 0.0, std::numeric_limits<double>::quiet_NaN()};
        return values[i % 4];
    });
    const auto oneMinus = h.pull(BinaryOpGenerator::make(1.0, signs, BinaryOpKind::subtract), {0, 4});
    EXPECT_EQ(oneMinus.channel(0)[0], -1.0);
    EXPECT_EQ(oneMinus.channel(0)[1], 3.0);
    const auto oneOver = h.pull(BinaryOpGenerator::make(1.0, signs, BinaryOpKind::divide), {0, 4});
    EXPECT_EQ(oneOver.channel(0)[0], 0.5);
    EXPECT_EQ(oneOver.channel(0)[2], std::numeric_limits<double>::infinity());
    const auto overZero = h.pull(BinaryOpGenerator::make(signs, 0.0, BinaryOpKind::divide), {0, 4});
    EXPECT_EQ(overZero.channel(0)[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(overZero.channel(0)[1], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(overZero.channel(0)[2]));
    EXPECT_TRUE(std::isnan(overZero.channel(0)[3]));
}

TEST(BinaryOpGeneratorTest, TwoLiteralsGiveOneFlatChannelEveryCompute) {
    GeneratorHarness h;
    auto op = BinaryOpGenerator::make(2.0, 3, BinaryOpKind::add);
    EXPECT_EQ(op->rate(), ProcessingRate::audio);
    EXPECT_FALSE(op->needsInterpolation());
    for (const auto& segment : GeneratorHarness::splitBlock(512, {100})) {
        const auto pulled = h.pull(op, segment);
        ASSERT_EQ(pulled.channelCount(), 1);
        EXPECT_EQ(pulled.channel(0), std::vector<double>(static_cast<std::size_t>(segment.length), 5.0));
    }
}

TEST(BinaryOpGeneratorTest, ChannelCountIsTheLargerAndOneChannelServesAll) {
    struct Case {
        std::string name;
        std::function<ValidGeneratorInput()> left;
        std::function<ValidGeneratorInput()> right;
        BinaryOpKind kind;
        int channels;
        std::function<double(int c, int i)> expected;
    };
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
        ASSERT_EQ(op->outputChannelCount(), c.channels);
        const auto pulled = h.pull(op, {.busOffset = 0, .length = 32});
        ASSERT_EQ(pulled.channelCount(), c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 32; ++i) ASSERT_DOUBLE_EQ(pulled.channel(ch)[i], c.expected(ch, i)) << ch << "/" << i;
    }
}

TEST(BinaryOpGeneratorTest, OperandPullsAreOnceAndMissingChannelsAreSilence) {
    GeneratorHarness h;
    auto stereo = source(2);
    auto mono = source(1);
    auto op = BinaryOpGenerator::make(stereo, mono, BinaryOpKind::add);
    const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 64});
    {
        AllocationGuard guard;
        (void)op->calculatedSamples(graph, 64);
    }
    EXPECT_EQ(stereo->computes, 1);
    EXPECT_EQ(mono->computes, 1);

    mono->returns = TestSource::Returns::noChannel;
    const auto pulled = h.pull(op, {.busOffset = 64, .length = 16});
    for (int c = 0; c < 2; ++c) EXPECT_EQ(pulled.channel(c), std::vector<double>(16, 0.0)) << c;
}

TEST(BinaryOpGeneratorTest, ZeroCountLeavesTheResultAlone) {
    GeneratorHarness h;
    auto op = BinaryOpGenerator::make(source(1), 1.0, BinaryOpKind::add);
    const BlockResult first = op->calculatedSamples(h.beginSegment({0, 8}), 8);
    const double before = first.channel(0)[3];
    (void)op->computeSamples(h.beginSegment({8, 0}), 0);
    EXPECT_EQ(first.channel(0)[3], before);
}

TEST(BinaryOpGeneratorDeathTest, MismatchedMultichannelOperandsAreRefused) {
    EXPECT_DEATH(BinaryOpGenerator(source(2), source(3), BinaryOpKind::add), "different channel counts");
}

// ---- Option kinds ------------------------------------------------------------

static_assert(!std::equality_comparable<WindowKind>);
static_assert(!std::equality_comparable<WaveshapeKind>);
static_assert(std::equality_comparable<BandLimitedWaveformKind>);

TEST(OptionKindsTest, CasesCarryTheirPayloadsAndWaveformsHashByCase) {
    EXPECT_EQ(WindowKind::kaiser(8.5).kind(), WindowKind::Case::kaiser);
    EXPECT_EQ(WindowKind::kaiser(8.5).beta(), 8.5);
    EXPECT_EQ(WindowKind::flatTop().kind(), WindowKind::Case::flatTop);
    EXPECT_EQ(WaveshapeKind::asymmetric(0.4).knee(), 0.4);
    EXPECT_EQ(WaveshapeKind::staircase(5).steps(), 5);
    EXPECT_EQ(WaveshapeKind::foldback().kind(), WaveshapeKind::Case::foldback);
    EXPECT_EQ(static_cast<int>(WindowKind::Case::bartlettHann), 7);
    EXPECT_EQ(static_cast<int>(BandLimitedWaveformKind::triangle), 2);
    const std::hash<BandLimitedWaveformKind> hash;
    EXPECT_EQ(hash(BandLimitedWaveformKind::square), hash(BandLimitedWaveformKind::square));
    EXPECT_NE(BandLimitedWaveformKind::square, BandLimitedWaveformKind::sawtooth);
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Tests two kinds of generator input that hold code instead of a value: closures, which compute a
 * sample from the graph and an index, and providers, which make the real input on demand. A
 * closure input stays a closure and runs its body again at each read, filling a block one index at
 * a time. A provider must be resolved into a concrete input before it is read, which the
 * generators built here do while they are made. Call counters captured by the bodies and makers
 * show when each one runs.
 */
#include "BrellinSynth/Graph/Closure.h"
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/GeneratorInputProvider.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// A body that counts its calls and checks they come in increasing index order
// within a pull, with no allocation of its own.
struct CountingBody {
    // The closure captures this object by pointer, so the body must outlive every input built from
    // it, and copies of such an input add to the same counters.
    int calls = 0;
    std::int64_t lastIndex = -1;
    bool outOfOrder = false;

    Closure closure(double scale) {
        return Closure{[this, scale](const SynthGraph& graph, std::int64_t i) {
            ++calls;
            // Index 0 may follow anything because it starts a new pull, so lastIndex needs no
            // reset between pulls.
            if (i != 0 && i != lastIndex + 1) outOfOrder = true;
            lastIndex = i;
            return scale * (static_cast<double>(graph.busOffset) + static_cast<double>(i));
        }};
    }
};

TEST(ClosureInputTest, PullGivesTheBodyAtEachIndexWithoutAllocating) {
    GeneratorHarness h;
    CountingBody body;
    const ValidGeneratorInput input(body.closure(0.5));
    EXPECT_EQ(input.kind(), ValidGeneratorInput::Kind::closure);

    for (int count : {0, 1, 37, 512}) {
        SCOPED_TRACE(count);
        // The offset moves so that the block ends at 512 whatever its length. For count 37 the
        // offset is 475, and the samples run from 0.5 * 475 = 237.5 to 0.5 * 511 = 255.5. For
        // count 0 the result still has its one channel, but the body is not called.
        const SynthGraph graph = h.graph({.busOffset = 512 - count, .length = count});
        body.calls = 0;
        BlockResult result;
        {
            // The guard covers the pull alone; building the input and the test's own checks may
            // allocate outside this scope.
            AllocationGuard guard;
            result = input.calculatedSamples(graph, count);
        }
        ASSERT_EQ(result.channelCount, 1);
        EXPECT_EQ(result.length, count);
        EXPECT_EQ(body.calls, count);
        EXPECT_FALSE(body.outOfOrder);
        for (int i = 0; i < count; ++i) ASSERT_EQ(result.channel(0)[i], 0.5 * (512 - count + i)) << i;
    }
}

TEST(ClosureInputTest, ScalarReadsCallTheBodyAtIndexZeroEveryTime) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 64});
    struct Case {
        std::string name;
        double value;
        std::int64_t expectedInt;
    };
    // Integer reads truncate toward zero, so -2.75 gives -2 and not -3. NaN becomes 0 and infinity
    // saturates at the largest 64-bit integer.
    const std::vector<Case> cases{
        {"positive", 2.75, 2},
        {"negative", -2.75, -2},
        {"nan", std::numeric_limits<double>::quiet_NaN(), 0},
        {"infinite", std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        std::vector<std::int64_t> indices;
        indices.reserve(8);
        const ValidGeneratorInput input(Closure{[&](const SynthGraph&, std::int64_t i) {
            ++calls;
            indices.push_back(i);
            return c.value;
        }});
        const double f = input.floatValue(graph);
        // NaN never compares equal to itself, so that case needs its own check.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_EQ(f, c.value);
        EXPECT_EQ(input.intValue(graph), c.expectedInt);
        EXPECT_EQ(calls, 2);  // no cache: each read calls the body again
        EXPECT_EQ(indices, (std::vector<std::int64_t>{0, 0}));
        // A closure is not a generator, yet it asks for interpolation and yields no constant
        // through extractScalar, because its value can change from one call to the next. Resolving
        // it leaves it a closure.
        EXPECT_TRUE(input.needsInterpolation());
        EXPECT_FALSE(input.isGenerator());
        EXPECT_EQ(input.resolved().kind(), ValidGeneratorInput::Kind::closure);
        EXPECT_FALSE(extractScalar(input).has_value());
    }
}

// An input owns the storage its pulls write to, and a BlockResult only points into it. A second
// pull of the same input therefore reuses the address held by the first result, while a copy
// writes to storage of its own.
TEST(ClosureInputTest, SampleBlockComputesAgainAndCopiesKeepTheirOwnSamples) {
    GeneratorHarness h;
    CountingBody body;
    const ValidGeneratorInput input(body.closure(1.0));
    const ValidGeneratorInput copy = input;

    const BlockResult first = input.calculatedSamples(h.graph({.length = 8}), 8);
    body.calls = 0;
    // The fallback 99.0 must not show up in the samples, since a closure always has a body to
    // compute them from.
    const double* again = input.sampleBlock(h.graph({.length = 8}), 8, 99.0);
    EXPECT_EQ(body.calls, 8);
    EXPECT_EQ(again, first.channel(0));
    EXPECT_EQ(again[7], 7.0);

    // A generator that stored a copy writes its pulls elsewhere: a pull of the
    // copy at another offset leaves the original's samples alone.
    const BlockResult other = copy.calculatedSamples(h.graph({.busOffset = 100, .length = 8}), 8);
    EXPECT_NE(other.channel(0), first.channel(0));
    EXPECT_EQ(other.channel(0)[0], 100.0);
    EXPECT_EQ(first.channel(0)[0], 0.0);
}

TEST(ClosureInputTest, AsAMulInputItIsReadOnceThroughItsScalarValue) {
    GeneratorHarness h;
    CountingBody body;
    // A closure that happens to return 1 is still no identity stage.
    const MulAddSpec unit(Closure{[](const SynthGraph&, std::int64_t) { return 1.0; }}, 0.0);
    // The stage can't be skipped on the strength of one returned value, since the body may return
    // something else at the next read.
    EXPECT_FALSE(unit.isIdentity());
    EXPECT_FALSE(unit.mulIsGenerator());

    auto source = TestSource::recorder();
    auto scaled = GeneratorArray::make({source}, body.closure(2.0), 0.0);
    const SynthGraph graph = h.graph({.busOffset = 3, .length = 16});  // body(graph, 0) = 2 * 3 = 6
    const BlockResult out = scaled->calculatedSamples(graph, 16);
    // One call for 16 samples shows that the multiplier is held for the block and not evaluated
    // per sample. The recorder gives 1000 + i, so the last output is 6 * 1015 = 6090.
    EXPECT_EQ(body.calls, 1);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(out.channel(0)[i], 6.0 * (1000.0 + i)) << i;
}

TEST(ClosureInputDeathTest, ClosureWithoutBodyIsRefused) {
    // Construction itself must stop the program, before any read. Each death check runs its
    // statement in a child process, so the second still runs after the first has died.
    EXPECT_DEATH(ValidGeneratorInput(Closure{}), "closure without a body");
    EXPECT_DEATH(ValidGeneratorInput(GeneratorInputProvider(std::function<ValidGeneratorInput()>{})),
                 "provider without a maker");
}

// ---- Providers ---------------------------------------------------------------

TEST(GeneratorInputProviderTest, LiteralProvidersMakeTheirNumberAsAReal) {
    struct Case {
        std::string name;
        // The first two cases fill this field from a bare number, which relies on the implicit
        // conversion to a provider.
        GeneratorInputProvider provider;
        double expected;
    };
    const std::vector<Case> cases{
        {"floatLiteral", 0.25, 0.25},
        {"integerLiteral", 3, 3.0},
        {"scalarDouble", GeneratorInputProvider::scalar(-1.5), -1.5},
        {"scalarInteger", GeneratorInputProvider::scalar(std::int64_t{7}), 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ValidGeneratorInput input(c.provider);
        // Wrapping a provider does not run it; the kind changes only in the input that resolved()
        // returns. Integers come out as reals too, so 7 is made as 7.0.
        EXPECT_EQ(input.kind(), ValidGeneratorInput::Kind::provider);
        const ValidGeneratorInput made = input.resolved();
        EXPECT_EQ(made.kind(), ValidGeneratorInput::Kind::real);
        EXPECT_EQ(made.constantValue(), c.expected);
    }
}

TEST(GeneratorInputProviderTest, ResolvesOncePerReceivingGenerator) {
    GeneratorHarness h;
    int makes = 0;
    // The counter is captured by reference, so every copy of the provider counts into the same
    // variable.
    const GeneratorInputProvider provider([&makes] {
        ++makes;
        return ValidGeneratorInput(0.5);
    });

    auto select = ChannelSelect::audio(TestSource::recorder(), 0);
    auto product = BinaryOpGenerator::make(select, provider, BinaryOpKind::multiply);
    // The maker has already run here, before any pull, because the operator resolves its input
    // while it is being built.
    EXPECT_EQ(makes, 1);
    auto array = GeneratorArray::make({product}, provider, provider);  // mul and add: one each
    EXPECT_EQ(makes, 3);
    EXPECT_EQ(product->rhs().kind(), ValidGeneratorInput::Kind::real);

    // Pulls use what was made and never call `make` again.
    const BlockResult out = array->calculatedSamples(h.graph({.length = 4}), 4);
    // The provider's 0.5 is used three times: as the operator's right side, as mul and as add.
    // Sample 1 is 1001 * 0.5 * 0.5 + 0.5 = 250.75.
    EXPECT_EQ(out.channel(0)[1], 1001.0 * 0.5 * 0.5 + 0.5);
    EXPECT_EQ(makes, 3);

    // Array arithmetic hands the provider to every operator element.
    auto pair = GeneratorArray::make({TestSource::recorder(), TestSource::recorder()});
    (void)(pair * ValidGeneratorInput(provider));
    // Two elements resolve the provider once each, taking the count from 3 to 5.
    EXPECT_EQ(makes, 5);
}

TEST(GeneratorInputProviderTest, ProviderOfAProviderOrAGeneratorResolvesToTheEnd) {
    auto generator = TestSource::recorder();
    const GeneratorInputProvider inner([generator] { return ValidGeneratorInput(generator); });
    const GeneratorInputProvider outer([inner] { return ValidGeneratorInput(inner); });
    // A single resolved() call follows the whole chain, from outer through inner to the generator,
    // and ends with the same shared object, not a copy.
    const ValidGeneratorInput made = ValidGeneratorInput(outer).resolved();
    ASSERT_TRUE(made.isGenerator());
    EXPECT_EQ(made.generator(), generator);
}

TEST(GeneratorInputProviderDeathTest, UnresolvedProviderReadsAreAProgrammingError) {
    GeneratorHarness h;
    const SynthGraph graph = h.graph({.length = 16});
    const ValidGeneratorInput input(GeneratorInputProvider(0.5));
#ifdef NDEBUG
    // With NDEBUG set, an unresolved provider reads as silence: no channels, zero scalars, and a
    // block that is still readable for the full count. The fallback 2.0 is not used.
    EXPECT_EQ(input.calculatedSamples(graph, 16).channelCount, 0);
    EXPECT_EQ(input.floatValue(graph), 0.0);
    EXPECT_EQ(input.intValue(graph), 0);
    EXPECT_FALSE(input.needsInterpolation());
    EXPECT_EQ(input.sampleBlock(graph, 16, 2.0)[15], 0.0);
#else
    // Without NDEBUG the same reads end the process, so a missing resolve step is noticed at once.
    EXPECT_DEATH((void)input.calculatedSamples(graph, 16), "before it was resolved");
    EXPECT_DEATH((void)input.floatValue(graph), "before it was resolved");
    EXPECT_DEATH((void)input.needsInterpolation(), "before it was resolved");
#endif
}

}  // namespace
}  // namespace fuzzmoor::test

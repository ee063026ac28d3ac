// The test kinds' wet graphs, pulled through their graph hooks on the
// generator harness: what the pedal tests rely on them to do.
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr int count = 512;

// Returns channel 0 as a vector of its own, so results of several pulls can be kept and compared.
std::vector<double> pulled(GeneratorHarness& h, const ValidGeneratorInput& input) {
    return h.pull(input, GeneratorHarness::Segment{.length = count}).channel(0);
}

TEST(TestPedalKindsTest, TheHooksGiveTheWetSignalsTheTestsCountOn) {
    GeneratorHarness h;
    auto ramp = TestSource::line({-1.0}, 1.0 / 256.0);
    auto other = TestSource::constant(0.25);

    // Identity: the input itself; negating: -x.
    IdentityTestPedal identity;
    const ValidGeneratorInput same = identity.effect(ramp);
    // Comparing generators, not samples, shows that the identity kind adds nothing to the graph.
    EXPECT_EQ(same.generator(), ramp);
    NegatingTestPedal negating;
    const std::vector<double> negated = pulled(h, negating.effect(ramp));
    // Exact equality holds because negation does not round.
    for (int i = 0; i < count; ++i) EXPECT_EQ(negated[i], -ramp->at(0, i)) << i;

    // Widener: left x, right -x, from one input.
    WidenerTestPedal widener;
    const StereoSignal wide = widener.wideEffect(ramp);
    EXPECT_EQ(wide.left.generator(), ramp);
    const std::vector<double> right = pulled(h, wide.right);
    for (int i = 0; i < count; ++i) EXPECT_EQ(right[i], -ramp->at(0, i)) << i;

    // Swapper: the sides trade places.
    SwapperTestPedal swapper;
    const StereoSignal swapped = swapper.stereoEffect(ramp, other);
    EXPECT_EQ(swapped.left.generator(), other);
    EXPECT_EQ(swapped.right.generator(), ramp);

    // Controls: dry x drive x trim.
    ControlsTestPedal controls;
    controls.drive.set(1.5);
    controls.trim.set(0.5);
    const std::vector<double> driven = pulled(h, controls.effect(other));
    // Expects 0.1875 in the last sample of the block; the tolerance covers rounding in the two
    // products.
    EXPECT_NEAR(driven.back(), 0.25 * 1.5 * 0.5, 1e-12);

    // Knob gain: dry x gain / 10.
    KnobGainTestPedal knobGain;
    knobGain.gain.set(5.0);
    const std::vector<double> halved = pulled(h, knobGain.effect(other));
    // 0.25 x 5 x 0.1 gives 0.125.
    EXPECT_NEAR(halved.back(), 0.25 * 0.5, 1e-12);

    ThrowingTestPedal throwing;
    // The pedal above is constructed without trouble; only the hook may throw.
    EXPECT_THROW((void)throwing.effect(ramp), std::runtime_error);
}

TEST(TestPedalKindsTest, EveryNoiseInstanceHasItsOwnSeedAndStaysWithinItsAmplitude) {
    GeneratorHarness h;
    std::set<std::uint64_t> seeds;
    std::vector<std::vector<double>> runs;
    for (int n = 0; n < 4; ++n) {
        auto noise = std::make_shared<CounterSeededNoise>(0.5);
        seeds.insert(noise->seed());
        runs.push_back(pulled(h, noise));
    }
    // A set drops duplicates, so four entries mean four different seeds.
    EXPECT_EQ(seeds.size(), 4u);
    for (std::size_t a = 0; a < runs.size(); ++a) {
        double peak = 0.0;
        for (double v : runs[a]) peak = std::max(peak, std::abs(v));
        EXPECT_LE(peak, 0.5);
        // About one sample in five lies beyond 0.4 when the amplitude is 0.5, so a block of 512
        // without one is practically impossible, though the seeds vary with the order of the
        // tests.
        EXPECT_GT(peak, 0.4) << "a full-band noise reaches near its amplitude in a block";
        for (std::size_t b = a + 1; b < runs.size(); ++b) EXPECT_NE(runs[a], runs[b]);
    }

    // Two instances of the noise kind's wet graph differ too.
    NoiseTestPedal pedal;
    auto silence = TestSource::constant(0.0);
    // With silence as input, the noise is all that can differ. Both graphs come from one pedal,
    // which shows that each effect() call makes its own noise.
    EXPECT_NE(pulled(h, pedal.effect(silence)), pulled(h, pedal.effect(silence)));
}

TEST(TestPedalKindsTest, TheListNamesEveryKindOnceAndMakesItWithThatName) {
    std::set<std::string> names;
    for (const TestPedalKind& kind : testPedalKinds()) {
        // insert() reports false in second for a name already present, so a repeated type name
        // fails here with that name.
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        const std::shared_ptr<Pedal> pedal = kind.make();
        EXPECT_EQ(pedal->displayName(), kind.name);
        EXPECT_FALSE(pedal->summary().empty()) << kind.name;
        EXPECT_EQ(pedal->inputBus(), 0);
        EXPECT_EQ(pedal->outputBus(), 0);
    }
    // This number must change whenever a kind is added to or removed from testPedalKinds().
    // StandInTestPedal is not counted.
    EXPECT_EQ(names.size(), 13u);
}

}  // namespace
}  // namespace fuzzmoor::test

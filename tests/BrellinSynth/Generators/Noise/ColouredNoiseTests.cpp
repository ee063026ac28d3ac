/*
 * Tests Pink, Brown, Gray and Clip noise, each in an audio-rate and a block-rate control form. The
 * conformance rows and families() hand these types to shared checks for seeding, split pulls,
 * control ramps and allocation. The remaining tests pin exact samples for seed 0 and then the edge
 * cases of single noises: the flush of tiny filter states, the walls of the walk and the ends of
 * the counter range. Several of them first put a generator into a chosen state, then pull from it
 * and compare.
 */
#include "BrellinSynth/Generators/Noise/BrownNoise.h"
#include "BrellinSynth/Generators/Noise/ClipNoise.h"
#include "BrellinSynth/Generators/Noise/GrayNoise.h"
#include "BrellinSynth/Generators/Noise/PinkNoise.h"

#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "tests/BrellinSynth/Generators/Noise/NoiseFamilyChecks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using noise::noiseRow;
using noise::pullOnce;

// Each noise has two rows, and the rate class must match the form: RateClass::audio for Audio,
// RateClass::blockRateControl for Control.
FUZZMOOR_CONFORMANCE_ROW(PinkNoiseAudio) { return noiseRow<PinkNoise::Audio>("PinkNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(PinkNoiseControl) {
    return noiseRow<PinkNoise::Control>("PinkNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(BrownNoiseAudio) { return noiseRow<BrownNoise::Audio>("BrownNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(BrownNoiseControl) {
    return noiseRow<BrownNoise::Control>("BrownNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(GrayNoiseAudio) { return noiseRow<GrayNoise::Audio>("GrayNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(GrayNoiseControl) {
    return noiseRow<GrayNoise::Control>("GrayNoise.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(ClipNoiseAudio) { return noiseRow<ClipNoise::Audio>("ClipNoise.Audio", RateClass::audio); }
FUZZMOOR_CONFORMANCE_ROW(ClipNoiseControl) {
    return noiseRow<ClipNoise::Control>("ClipNoise.Control", RateClass::blockRateControl);
}

// The NoiseClass is the key that noiseSeedConstants takes together with the form, so it has to
// belong to the two types beside it.
std::vector<noise::NoiseFamily> families() {
    return {noise::noiseFamily<PinkNoise::Audio, PinkNoise::Control>("Pink", NoiseClass::pinkNoise),
            noise::noiseFamily<BrownNoise::Audio, BrownNoise::Control>("Brown", NoiseClass::brownNoise),
            noise::noiseFamily<GrayNoise::Audio, GrayNoise::Control>("Gray", NoiseClass::grayNoise),
            noise::noiseFamily<ClipNoise::Audio, ClipNoise::Control>("Clip", NoiseClass::clipNoise)};
}

// ---- Known sequences -----------------------------------------------------------

struct KnownSequence {
    // Becomes part of the test's name, so it must be unique and hold just letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    // Builds a new generator on each call, so a sequence starts at its seed and not where an
    // earlier pull stopped.
    std::function<std::shared_ptr<Generator>()> make;
    // Leading samples in order. The length sets how many are compared, so a pull must return at
    // least that many.
    std::vector<double> first;
};

class ColouredNoiseSequenceTest : public ::testing::TestWithParam<KnownSequence> {};

// EXPECT_EQ compares the doubles exactly, so even a reordered sum or a fused multiply-add in a
// generator can fail this test.
TEST_P(ColouredNoiseSequenceTest, SeedZeroGivesTheKnownSamplesBitForBit) {
    GeneratorHarness h;
    const std::vector<double> out = pullOnce(h, GetParam().make());
    for (std::size_t i = 0; i < GetParam().first.size(); ++i) EXPECT_EQ(out[i], GetParam().first[i]) << "sample " << i;
}

// The Gray values can be worked out by hand with a scale of 1 / (2^31 - 1): flipping bit 21 gives
// 2^21 / (2^31 - 1) = 0.00097656250045, and flipping bit 30 as well adds about 0.5.
INSTANTIATE_TEST_SUITE_P(
    Families, ColouredNoiseSequenceTest,
    ::testing::Values(KnownSequence{"Pink",
                                    [] { return std::make_shared<PinkNoise::Audio>(PinkNoise::Parameters{.seed = 0}); },
                                    {-0.05040825295953544, -0.0522138734925731, -0.05554731113938066}},
                      KnownSequence{
                          "Brown",
                          [] { return std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = 0}); },
                          {0.01928710893168331, 0.02730948914910797, 0.027199922272814703}},
                      // Bits 21 and then 30 are flipped.
                      KnownSequence{"Gray",
                                    [] { return std::make_shared<GrayNoise::Audio>(GrayNoise::Parameters{.seed = 0}); },
                                    {0.0009765625004547474, 0.5009765627332854}},
                      KnownSequence{"Clip",
                                    [] { return std::make_shared<ClipNoise::Audio>(ClipNoise::Parameters{.seed = 0}); },
                                    {1.0, 1.0, -1.0, 1.0, 1.0, 1.0}}),
    [](const ::testing::TestParamInfo<KnownSequence>& info) { return std::string(info.param.name); });

// ---- What every family shares ---------------------------------------------------

TEST(ColouredNoiseFamilyTest, SeedsSplitPullsAndControlRamps) {
    noise::expectTheNoiseFamilyContract(families());
    for (const noise::NoiseFamily& f : families()) noise::expectControlRampsToItsFirstValue(f);
}

TEST(ColouredNoiseFamilyTest, PullsAllocateNothing) {
    // Besides the families, a Pink with a source feeding mul and an offset of 0.1 is pulled, so
    // the scaling path is held to the same rule.
    noise::expectPullsAllocateNothing(families(), {std::make_shared<PinkNoise::Audio>(PinkNoise::Parameters{
                                                      .seed = 3, .mul = TestSource::constant(0.5), .add = 0.1})});
}

// ---- Pink ------------------------------------------------------------------------

/// Reaches the filter and the random state directly.
class PinkProbe : public PinkNoise::Base {
public:
    // The seed has no bearing on a draw that follows aimNextDrawAt, which replaces the state.
    PinkProbe() : Base(NoiseForm::audio, {.seed = 1}) {}
    // A draw steps the state before reading it, so the predecessor of the wanted state has to be
    // stored. Jumping 2^64 - 2 steps forward in a cycle of 2^64 - 1 equals one step back.
    void aimNextDrawAt(std::uint64_t state) {
        // The state one step before `state`: the step's period is 2^64 - 1.
        _random.setState(BrellinRandom::jumped(state, ~std::uint64_t{0} - 1));
    }
    using Base::fillAudio;
};

TEST(PinkNoiseTest, StatesBelowTheFloorAreFlushedAfterTheBlockAndNaNStays) {
    GeneratorHarness h;
    PinkProbe pink;
    // The state 2^63 draws exactly 0.5, a white value of exactly 0, so every
    // state only decays in this sample.
    pink.aimNextDrawAt(std::uint64_t{1} << 63);
    // 1.5e-30 is chosen to lie above the floor before its decay and below it after: 0.55 x 1.5e-30
    // = 8.25e-31. It is flushed just when the decayed value is the one tested.
    pink.setFilterStates({1e-20, 0.0, 0.0, 0.0, 1.5e-30, std::numeric_limits<double>::quiet_NaN(), -1e-31});
    double out = 0.0;
    pink.fillAudio(h.graph(), 1, &out);
    const PinkNoise::Base::FilterStates& b = pink.filterStates();
    EXPECT_EQ(b[0], 0.99886 * 1e-20);  // above the floor: kept
    EXPECT_EQ(b[4], 0.0);              // 0.55 x 1.5e-30 fell below it
    EXPECT_TRUE(std::isnan(b[5]));
    EXPECT_EQ(b[6], 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked apart: the state that began
    // at -1e-31 must end as positive zero.
    EXPECT_FALSE(std::signbit(b[6]));
}

// ---- Brown -----------------------------------------------------------------------

TEST(BrownNoiseTest, StepsStayWithinAnEighthAndTheWallsHold) {
    GeneratorHarness h;
    auto brown = std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = 12345});
    // The walk starts at 0, so the first sample is measured from there. The value then carries
    // over from pull to pull, which also catches a jump at a block border.
    double previous = 0.0;
    bool touchedAWall = false;
    for (int block = 0; block < 400; ++block)
        for (const double x : pullOnce(h, brown)) {
            ASSERT_LE(std::fabs(x - previous), 0.125);
            ASSERT_LE(std::fabs(x), 1.0);
            touchedAWall |= std::fabs(x) == 1.0;
            previous = x;
        }
    // Without this, the bounds above could pass on a walk that stayed far from both walls.
    EXPECT_TRUE(touchedAWall);
}

TEST(BrownNoiseTest, AWalkAgainstTheUpperWallSticksThereWhileTheDrawsPointOutwards) {
    // Find a seed whose first draws point upwards, so the walk presses the wall.
    std::uint64_t seed = 1;
    // Counts the leading draws that do not point inwards, on a separate BrellinRandom, so the
    // generator under test does not advance. A unit draw of 0.5 maps to 0 and moves nothing, so it
    // counts too.
    auto outwardRun = [](std::uint64_t state) {
        BrellinRandom r(state);
        int n = 0;
        while (r.unit() * 2.0 - 1.0 >= 0.0) ++n;
        return n;
    };
    while (outwardRun(noiseStartingState(seed, noiseSeedConstants(NoiseClass::brownNoise, NoiseForm::audio))) < 3)
        ++seed;
    GeneratorHarness h;
    auto brown = std::make_shared<BrownNoise::Audio>(BrownNoise::Parameters{.seed = seed});
    // Read before the pull, which moves the state on.
    const int run = outwardRun(brown->rngState());
    // From here each outward step must be cut off at 1.0 and its excess dropped. If the excess
    // piled up, the first inward draw might not bring the walk below 1.0.
    brown->setPosition(1.0);
    const std::vector<double> out = pullOnce(h, brown, run + 1);
    for (int i = 0; i < run; ++i) EXPECT_EQ(out[i], 1.0) << "sample " << i;
    EXPECT_LT(out[run], 1.0);  // the first inward draw leaves the wall
    // One step is at most 0.125, so the lowest possible value is 0.875; 1e-15 leaves room for
    // rounding.
    EXPECT_GT(out[run], 1.0 - 0.125 - 1e-15);
}

// ---- Gray ------------------------------------------------------------------------

TEST(GrayNoiseTest, TheMostNegativeCounterGivesExactlyMinusOne) {
    GeneratorHarness h;
    auto gray = std::make_shared<GrayNoise::Audio>(GrayNoise::Parameters{.seed = 0});
    // Seed 0 flips bit 21 first: start from the counter that flip turns into -2^31.
    gray->setCounter(std::numeric_limits<std::int32_t>::min() ^ (1 << 21));
    // With the scale of the known samples, -2^31 / (2^31 - 1) would lie slightly below -1, so an
    // exact -1.0 shows that the output is limited.
    EXPECT_EQ(pullOnce(h, gray, 1)[0], -1.0);
    // The counter itself keeps -2^31, so later bit flips start from the true value.
    EXPECT_EQ(gray->counter(), std::numeric_limits<std::int32_t>::min());
}

TEST(GrayNoiseTest, ValuesStayWithinOneAndClipNoiseIsExactlyPlusOrMinusOne) {
    GeneratorHarness h;
    auto gray = std::make_shared<GrayNoise::Audio>(GrayNoise::Parameters{.seed = 5});
    auto clip = std::make_shared<ClipNoise::Audio>(ClipNoise::Parameters{.seed = 5});
    int positive = 0;
    for (int block = 0; block < 64; ++block) {
        for (const double x : pullOnce(h, gray)) ASSERT_LE(std::fabs(x), 1.0);
        for (const double x : pullOnce(h, clip)) {
            ASSERT_TRUE(x == 1.0 || x == -1.0) << x;
            positive += x > 0.0;
        }
    }
    // 64 * 256 = 16384 is half of 64 pulls of 512 samples; the 5% tolerance allows a difference of
    // 819.
    EXPECT_NEAR(positive, 64 * 256, 64 * 256 * 0.05);
}

}  // namespace
}  // namespace fuzzmoor::test

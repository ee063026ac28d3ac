/*
 * Checks the chaotic generators at two levels: the bare map, stepped by hand through mapSteps, and
 * the whole generator pulled through a harness, where the frequency decides how often the map
 * steps. A counting map replaces the real ones where a test has to see how many steps were taken.
 * Four steps are taken as seeds and reading starts at the second of them, which fixes the expected
 * numbers in the rate and control tests. Nine families each register an audio and a control row,
 * and their audio forms come back in the split and allocation test.
 */
#include "BrellinSynth/Generators/Chaos/CuspStepped.h"
#include "BrellinSynth/Generators/Chaos/FBSineStepped.h"
#include "BrellinSynth/Generators/Chaos/GbmanStepped.h"
#include "BrellinSynth/Generators/Chaos/HenonStepped.h"
#include "BrellinSynth/Generators/Chaos/LatoocarfianStepped.h"
#include "BrellinSynth/Generators/Chaos/LinCongStepped.h"
#include "BrellinSynth/Generators/Chaos/LorenzLinear.h"
#include "BrellinSynth/Generators/Chaos/QuadStepped.h"
#include "BrellinSynth/Generators/Chaos/StandardStepped.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Frequencies are written as multiples or fractions of this rate, so the expected steps per sample
// hold only while the harness runs at the same rate.
constexpr double sampleRate = 48000.0;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Builds the row for one generator type; G::Parameters must have freq, mul and add, as the
// designated initialisers name them. At 12000 Hz the map steps once every four samples, or 128
// times in a 512-sample block. The mul and add values differ from 1 and 0, so output scaling is
// exercised too.
template <class G>
ConformanceRow chaosRow(const char* name, RateClass rateClass) {
    ConformanceRow row;
    row.name = name;
    row.make = [](GeneratorHarness&) {
        return std::make_shared<G>(typename G::Parameters{.freq = 12000.0, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = rateClass;
    return row;
}

// A family takes part with two rows, one per rate class. Adding a family means adding both rows
// here and an entry in chaosFamilies, since the two lists are kept by hand.
FUZZMOOR_CONFORMANCE_ROW(CuspSteppedAudio) {
    return chaosRow<CuspStepped::Audio>("CuspStepped.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(CuspSteppedControl) {
    return chaosRow<CuspStepped::Control>("CuspStepped.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(FBSineSteppedAudio) {
    return chaosRow<FBSineStepped::Audio>("FBSineStepped.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(FBSineSteppedControl) {
    return chaosRow<FBSineStepped::Control>("FBSineStepped.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(GbmanSteppedAudio) {
    return chaosRow<GbmanStepped::Audio>("GbmanStepped.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(GbmanSteppedControl) {
    return chaosRow<GbmanStepped::Control>("GbmanStepped.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(HenonSteppedAudio) {
    return chaosRow<HenonStepped::Audio>("HenonStepped.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(HenonSteppedControl) {
    return chaosRow<HenonStepped::Control>("HenonStepped.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(LatoocarfianSteppedAudio) {
    return chaosRow<LatoocarfianStepped::Audio>("LatoocarfianStepped.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(LatoocarfianSteppedControl) {
    return chaosRow<LatoocarfianStepped::Control>("LatoocarfianStepped.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(LinCongSteppedAudio) {
    return chaosRow<LinCongStepped::Audio>("LinCongStepped.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(LinCongSteppedControl) {
    return chaosRow<LinCongStepped::Control>("LinCongStepped.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(LorenzLinearAudio) {
    return chaosRow<LorenzLinear::Audio>("LorenzLinear.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(LorenzLinearControl) {
    return chaosRow<LorenzLinear::Control>("LorenzLinear.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(QuadSteppedAudio) {
    return chaosRow<QuadStepped::Audio>("QuadStepped.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(QuadSteppedControl) {
    return chaosRow<QuadStepped::Control>("QuadStepped.Control", RateClass::blockRateControl);
}
FUZZMOOR_CONFORMANCE_ROW(StandardSteppedAudio) {
    return chaosRow<StandardStepped::Audio>("StandardStepped.Audio", RateClass::audio);
}
FUZZMOOR_CONFORMANCE_ROW(StandardSteppedControl) {
    return chaosRow<StandardStepped::Control>("StandardStepped.Control", RateClass::blockRateControl);
}

// Returns the first channel of one segment. Repeated calls with the same generator continue its
// map from where the last call left it, which the multi-block tests rely on.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

/// A map whose every step returns the count of steps taken so far.
class CountingBase : public ChaoticMap<0> {
public:
    // The defaults leave mul at 1 and add at 0, so the output is the step count itself, read with
    // the chosen interpolation.
    struct Parameters {
        ValidGeneratorInput freq = 0.0;
        TableInterpolation interpolation = TableInterpolation::none;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };
    // The map has no coefficients, hence the size 0 of the base and the empty list in the
    // parameters' place.
    explicit CountingBase(const Parameters& p) : ChaoticMap(p.freq, {}, p.interpolation, p.mul, p.add) {}
    // Increments before returning, so the seeds are 1, 2, 3 and 4 and the first value read is 2.
    double step() noexcept { return static_cast<double>(++steps); }
    // Public so that a test can compare the number of steps taken with the number the frequency
    // should cause.
    std::uint64_t steps = 0;
};
using CountingAudio = ChaoticAudio<CountingBase>;
using CountingControl = ChaoticControl<CountingBase>;

/// The first `n` steps of a family's map from its parameters, taken by hand.
template <class G>
std::vector<double> mapSteps(typename G::Parameters parameters, int n) {
    GeneratorHarness h;
    G g(parameters);
    // step() takes no arguments and works on stored coefficients, so they have to be read from the
    // inputs before the first step.
    g.updateParameters(h.graph());
    std::vector<double> steps;
    for (int i = 0; i < n; ++i) steps.push_back(g.step());
    return steps;
}

// ---- Map steps ---------------------------------------------------------------------

TEST(ChaoticMapTest, StepsFollowEachMapsFormula) {
    // Each step is a * x + c reduced by m: 0 gives 0.5, then 1.0 wraps to 0 with a modulus of 1,
    // and the pair repeats.
    EXPECT_EQ(mapSteps<LinCongStepped::Audio>({.a = 1.0, .c = 0.5, .m = 1.0, .x = 0.0}, 4),
              (std::vector<double>{0.5, 0.0, 0.5, 0.0}));
    // No modulus, no reduction.
    EXPECT_EQ(mapSteps<LinCongStepped::Audio>({.a = 1.0, .c = 0.5, .m = 0.0, .x = 0.0}, 4),
              (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    // A negative modulus also leaves the value unreduced, so the sequence climbs by 0.5 past where
    // a modulus of 1 would wrap.
    EXPECT_EQ(mapSteps<LinCongStepped::Audio>({.a = 1.0, .c = 0.5, .m = -2.0, .x = 0.0}, 3),
              (std::vector<double>{0.5, 1.0, 1.5}));
    // The step is 1 - y + |x| = 1 - 2.1 + 1.2 = 0.1. The decimals are not exact in binary, hence
    // the tolerance.
    EXPECT_NEAR(mapSteps<GbmanStepped::Audio>({.x = 1.2, .y = 2.1}, 1)[0], 0.1, 1e-15);
    // One Euler step moves x by h * s * (y - x) = 0.1 * (0 - 0.1), giving 0.09, and y to 0.01 *
    // 0.1 * 28 = 0.028. The second step then gives 0.09 + 0.1 * (0.028 - 0.09) = 0.0838, which
    // shows that y is advanced from the old x and z as well.
    const std::vector<double> lorenz = mapSteps<LorenzLinear::Audio>(
        {.s = 10.0, .r = 28.0, .b = 8.0 / 3.0, .h = 0.01, .x = 0.1, .y = 0.0, .z = 0.0}, 2);
    EXPECT_NEAR(lorenz[0], 0.09, 1e-15);
    EXPECT_NEAR(lorenz[1], 0.0838, 1e-15);
    // The second value, about -0.4, is left as an expression so that it rounds as the map's own
    // arithmetic does; the comparison is exact.
    EXPECT_EQ(mapSteps<HenonStepped::Audio>({.a = 1.4, .b = 0.3, .xnm1 = 0.0, .xn = 0.0}, 2),
              (std::vector<double>{1.0, 1.0 - 1.4 * (1.0 * 1.0) + 0.3 * 0.0}));
    // From 0 the polynomial gives c alone, -0.75. The next step squares that to 0.5625, and b * x
    // adds the 0.75 that c takes away again.
    EXPECT_EQ(mapSteps<QuadStepped::Audio>({.a = 1.0, .b = -1.0, .c = -0.75, .x = 0.0}, 2),
              (std::vector<double>{-0.75, 0.5625 + 0.75 - 0.75}));
    // The step is a - b * sqrt(|x|) = 1 - 2 * 0.5, which is exactly 0.
    EXPECT_EQ(mapSteps<CuspStepped::Audio>({.a = 1.0, .b = 2.0, .x = 0.25}, 1)[0], 0.0);
}

TEST(ChaoticMapTest, TheStandardMapStaysWithinATurn) {
    GeneratorHarness h;
    StandardStepped::Audio standard({.k = 1.5, .x = 0.5, .y = 0.0});
    standard.updateParameters(h.graph());
    for (int i = 0; i < 100000; ++i) {
        const double x = standard.step();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 6.283185307179586);
    }
    // A c of 100 is almost 16 turns, so taking off a single turn per step would not bring y back
    // into range.
    FBSineStepped::Audio fbSine({.a = 3.7, .c = 100.0});
    fbSine.updateParameters(h.graph());
    for (int i = 0; i < 1000; ++i) {
        fbSine.step();
        // step() returns the sine output, so the wrapped phase has to be read through y().
        ASSERT_GE(fbSine.y(), 0.0);
        ASSERT_LT(fbSine.y(), 6.283185307179586);
    }
}

// ---- Rate and interpolation --------------------------------------------------------

TEST(ChaoticRateTest, AtTheSampleRateEachSampleIsTheNextMapValueAndAtHalfEachIsHeldTwice) {
    GeneratorHarness h;
    // 600 values leave room for the highest index used below, 512, which is compared with the last
    // sample of the block.
    const std::vector<double> map = mapSteps<HenonStepped::Audio>({}, 600);
    const std::vector<double> full =
        pullOnce(h, std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.freq = sampleRate}));
    // The first output is the second map value.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(full[i], map[i + 1]) << "sample " << i;
    const std::vector<double> half =
        pullOnce(h, std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.freq = sampleRate / 2}));
    // Integer division pairs the samples: 0 and 1 read map[1], 2 and 3 read map[2], and so on.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(half[i], map[i / 2 + 1]) << "sample " << i;
}

// Zero, negative and NaN frequencies are all treated as no rate at all. With the read position
// fixed on the second seed, linear and cubic reading give that seed as exactly as no interpolation
// does.
TEST(ChaoticRateTest, NoRateHoldsTheSecondSeededValueWithEveryInterpolation) {
    for (const TableInterpolation interpolation :
         {TableInterpolation::none, TableInterpolation::linear, TableInterpolation::cubic})
        for (const double freq : {0.0, -100.0, nan}) {
            SCOPED_TRACE(freq);
            GeneratorHarness h;
            auto counting =
                std::make_shared<CountingAudio>(CountingBase::Parameters{.freq = freq, .interpolation = interpolation});
            for (int block = 0; block < 3; ++block)
                for (const double x : pullOnce(h, counting)) ASSERT_EQ(x, 2.0);
            // The four seeding steps are the whole count, even after three blocks, so a frozen
            // generator neither advances nor seeds itself again.
            EXPECT_EQ(counting->steps, 4u);
        }
}

// The frequency asks for 100 steps a sample and gets 64. Ten audio samples thus take 640 steps
// after the four seeds.
TEST(ChaoticRateTest, TheRateStopsAt64StepsPerSample) {
    GeneratorHarness h;
    auto audio = std::make_shared<CountingAudio>(CountingBase::Parameters{.freq = 100 * sampleRate});
    pullOnce(h, audio, 10);
    EXPECT_EQ(audio->steps, 4u + 64u * 10u);
    auto control = std::make_shared<CountingControl>(CountingBase::Parameters{.freq = 100 * sampleRate});
    pullOnce(h, control, 512);
    // The control form advances by the whole block at once, under the same limit per sample: 64 *
    // 512 = 32768 steps.
    EXPECT_EQ(control->steps, 4u + 32768u);
}

TEST(ChaoticRateTest, LinearAndCubicReadingsPassThroughTheMapValues) {
    // A quarter of the sample rate: every fourth sample lands on a map value.
    for (const TableInterpolation interpolation : {TableInterpolation::linear, TableInterpolation::cubic}) {
        GeneratorHarness h;
        const std::vector<double> out = pullOnce(h,
                                                 std::make_shared<CountingAudio>(CountingBase::Parameters{
                                                     .freq = sampleRate / 4, .interpolation = interpolation}),
                                                 13);
        // Thirteen samples are just enough to reach index 12, the fourth map value checked.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[4 * k], 2.0 + k);
        // The counting map is a line, which both readings follow exactly.
        EXPECT_EQ(out[1], 2.25);
        // Sample 6 is two quarters of the way from 3 to 4. Quarters are exact in binary, so
        // equality can be asked for.
        EXPECT_EQ(out[6], 3.5);
    }
}

// ---- Control ------------------------------------------------------------------------

TEST(ChaoticControlTest, TheFirstBlockRampsFromZeroAndAFrozenRateHolds) {
    GeneratorHarness h;
    // The frequency source switches on the number of its compute, counted from 1: one step for an
    // 8-sample block the first time, none afterwards.
    auto rate = std::make_shared<TestSource>(
        1, [](int compute, int, std::int64_t) { return compute == 1 ? sampleRate / 8 : 0.0; });
    auto control = std::make_shared<CountingControl>(CountingBase::Parameters{.freq = rate});
    // The ramp ends on the new value rather than starting from it, so sample k holds 3 * (k + 1) /
    // 8 and the last one is 3 exactly.
    const std::vector<double> first = pullOnce(h, control, 8);
    // Seeded 1, 2, 3, 4; one step at the rate of an eighth: the value is 3.
    EXPECT_EQ(first, (std::vector<double>{3.0 / 8, 6.0 / 8, 9.0 / 8, 12.0 / 8, 15.0 / 8, 18.0 / 8, 21.0 / 8, 3.0}));
    // With no step taken, the start and end of the ramp are both 3 and the block is flat.
    for (const double x : pullOnce(h, control, 8)) EXPECT_EQ(x, 3.0);
}

// ---- Parameters ----------------------------------------------------------------------

TEST(ChaoticParameterTest, AGeneratorParameterIsSampledOncePerCompute) {
    GeneratorHarness h;
    // The first sample of every compute is 1.4; the rest would blow the map up.
    auto a = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 0 ? 1.4 : 100.0; });
    auto sampled = std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.freq = sampleRate, .a = a});
    auto constant = std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.freq = sampleRate, .a = 1.4});
    // Both generators are pulled within one segment and compared bit for bit. The source's index
    // starts again at 0 in each compute, so each block offers 1.4 first and 100 after it.
    for (int block = 0; block < 3; ++block) {
        h.beginSegment({.length = 512});
        EXPECT_EQ(h.pullAgain(sampled).channel(0), h.pullAgain(constant).channel(0));
    }
}

// ---- Every family -----------------------------------------------------------------

struct ChaosFamily {
    // Names the family in the failure trace.
    const char* name;
    // A factory rather than an instance, because a pull advances the map; a comparison of two
    // renders needs a fresh generator for each.
    std::function<std::shared_ptr<Generator>()> make;
};

// Each family keeps its own default coefficients and steps once every four samples. The control
// forms are not listed here; the allocation test adds two by hand.
std::vector<ChaosFamily> chaosFamilies() {
    return {
        {"CuspStepped", [] { return std::make_shared<CuspStepped::Audio>(CuspStepped::Parameters{.freq = 12000.0}); }},
        {"FBSineStepped",
         [] { return std::make_shared<FBSineStepped::Audio>(FBSineStepped::Parameters{.freq = 12000.0}); }},
        {"GbmanStepped",
         [] { return std::make_shared<GbmanStepped::Audio>(GbmanStepped::Parameters{.freq = 12000.0}); }},
        {"HenonStepped",
         [] { return std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.freq = 12000.0}); }},
        {"LatoocarfianStepped",
         [] { return std::make_shared<LatoocarfianStepped::Audio>(LatoocarfianStepped::Parameters{.freq = 12000.0}); }},
        {"LinCongStepped",
         [] { return std::make_shared<LinCongStepped::Audio>(LinCongStepped::Parameters{.freq = 12000.0}); }},
        {"LorenzLinear",
         [] { return std::make_shared<LorenzLinear::Audio>(LorenzLinear::Parameters{.freq = 12000.0}); }},
        {"QuadStepped", [] { return std::make_shared<QuadStepped::Audio>(QuadStepped::Parameters{.freq = 12000.0}); }},
        {"StandardStepped",
         [] { return std::make_shared<StandardStepped::Audio>(StandardStepped::Parameters{.freq = 12000.0}); }}};
}

TEST(ChaoticFamilyTest, WholeOrSplitPullsGiveTheSameBitsAndNothingAllocates) {
    for (const ChaosFamily& f : chaosFamilies()) {
        SCOPED_TRACE(f.name);
        expectSameBitsWholeOrSplit(f.make, 4, {1, 300});
    }
    // Generators and segments are all built before the guard, so that the pulls alone are counted.
    GeneratorHarness h;
    std::vector<std::shared_ptr<Generator>> generators;
    for (const ChaosFamily& f : chaosFamilies()) generators.push_back(f.make());
    // Asks for more than the step limit, which makes this the heaviest control block the map can
    // be given.
    generators.push_back(std::make_shared<HenonStepped::Control>(HenonStepped::Parameters{.freq = 100 * sampleRate}));
    // A generator as frequency covers the moving-rate path of the control form.
    generators.push_back(
        std::make_shared<LorenzLinear::Control>(LorenzLinear::Parameters{.freq = TestSource::line({1000.0}, 1.0)}));
    const std::vector<GeneratorHarness::Segment> segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

TEST(ChaoticFamilyTest, TheHenonAttractorStaysBoundedForTwoSeconds) {
    GeneratorHarness h;
    auto henon = std::make_shared<HenonStepped::Audio>(HenonStepped::Parameters{.freq = sampleRate});
    // 96000 / 512 is 187 in integers, so one block is added to cover the two full seconds: 188
    // blocks, or 96256 samples.
    for (int block = 0; block < 2 * 48000 / 512 + 1; ++block)
        for (const double x : pullOnce(h, henon)) {
            // An orbit that leaves the attractor grows quickly through the squared term, so even a
            // brief escape would soon show as a huge or non-finite value.
            ASSERT_TRUE(std::isfinite(x));
            ASSERT_LE(std::fabs(x), 1.3);
        }
}

}  // namespace
}  // namespace fuzzmoor::test

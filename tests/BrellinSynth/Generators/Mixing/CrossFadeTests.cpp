/*
 * Checks the equal-power crossfade at audio and at control rate, and the control form of the
 * linear crossfade beside it. The audio tests feed two sources with known formulas and compare the
 * output with equalPower(), worked out here sample by sample. The control tests feed numbers or a
 * closure and check the ramp to the target, the mul-add stage and the remembered last value. Two
 * conformance rows and an allocation test over a chain of both families complete the set.
 */
#include "BrellinSynth/Generators/Mixing/CrossFade.h"
#include "BrellinSynth/Generators/Mixing/LinearCrossFade.h"
#include "BrellinSynth/Graph/Closure.h"
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// As a double this falls just short of pi/2, so its cosine is about 6.1e-17 and not 0. The test of
// the right end counts on that remainder.
constexpr double halfPi = 1.5707963267948966;

// Two inputs that differ at every sample and from each other.
double aAt(std::int64_t i) { return 0.75 - 0.003 * static_cast<double>(i); }
double bAt(std::int64_t i) { return -1.5 + 0.007 * static_cast<double>(i); }
// Each call makes a new source, so a test can shorten one with returnsAtMost while other
// generators still get the full signal.
std::shared_ptr<TestSource> sourceA() {
    return std::make_shared<TestSource>(1, [](int, std::int64_t i) { return aAt(i); });
}
std::shared_ptr<TestSource> sourceB() {
    return std::make_shared<TestSource>(1, [](int, std::int64_t i) { return bAt(i); });
}

// The equal-power law as the libm computes it, for a pan already in -1 ... +1.
double equalPower(double a, double b, double clampedPan) {
    // Pan -1 gives angle 0, which is A alone; 0 gives a quarter of pi, with equal weights; +1
    // gives halfPi, which is B. Some tests compare with ASSERT_EQ, so regrouping this expression
    // could change a last bit and fail them.
    const double angle = (clampedPan + 1.0) * 0.5 * halfPi;
    return std::sin(angle) * b + std::cos(angle) * a;
}

// Returns a copy of channel 0, so results of several pulls can be held and compared side by side.
std::vector<double> pullBlock(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 256) {
    return h.pull(g, {.busOffset = 0, .length = count}).channel(0);
}

FUZZMOOR_CONFORMANCE_ROW(CrossFadeAudio) {
    ConformanceRow row;
    row.name = "CrossFade.Audio";
    // Sources and generator are created inside the lambda, so instances made from the row share no
    // input.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = 0.25});
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(CrossFadeControl) {
    ConformanceRow row;
    row.name = "CrossFade.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<CrossFade::Control>(CrossFade::Parameters{.inA = 1.0, .inB = 3.0, .pan = 0.25});
    };
    row.rateClass = RateClass::controlBlockControl;
    return row;
}

// ---- Audio rate ------------------------------------------------------------

struct PanCase {
    std::string name;
    double pan;
    // What equalPower() is given, since it does not clamp by itself.
    double actsAs;  // the clamped pan
};

// Out-of-range pans act as the nearest end: 5 and +inf as 1, -5 and -inf as -1. NaN has no nearest
// end and is expected to give the right-hand mix. ASSERT_DOUBLE_EQ allows 4 ulps, which leaves
// room for a sine and cosine that round differently from the libm.
TEST(CrossFadeAudioTest, ConstantPanFollowsTheLawAndClampsNaNToTheRight) {
    const std::vector<PanCase> cases{
        {"-1", -1.0, -1.0}, {"+1", 1.0, 1.0},  {"0", 0.0, 0.0},         {"0.3", 0.3, 0.3},         {"5", 5.0, 1.0},
        {"-5", -5.0, -1.0}, {"NaN", nan, 1.0}, {"+inf", INFINITY, 1.0}, {"-inf", -INFINITY, -1.0},
    };
    for (const PanCase& c : cases) {
        SCOPED_TRACE("pan " + c.name);
        GeneratorHarness h;
        auto fade =
            std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = c.pan});
        const std::vector<double> out = pullBlock(h, fade);
        for (int i = 0; i < 256; ++i) ASSERT_DOUBLE_EQ(out[i], equalPower(aAt(i), bAt(i), c.actsAs)) << "sample " << i;
    }
}

TEST(CrossFadeAudioTest, EndsAreExactAndTheCentreWeighsBothEqually) {
    GeneratorHarness h;
    auto left = std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = -1.0});
    auto right = std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = 1.0});
    auto centre = std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = 0.0});
    const std::vector<double> l = pullBlock(h, left);
    const std::vector<double> r = pullBlock(h, right);
    const std::vector<double> c = pullBlock(h, centre);
    for (int i = 0; i < 256; ++i) {
        // At angle 0 the weights are exactly 0 and 1, so A must come through bit for bit.
        ASSERT_EQ(l[i], aAt(i)) << "sample " << i;
        // The sine is 1 here but the cosine leaves a trace of A. It shows where B is small: at i =
        // 214 B is about -0.002 and the trace about 6.6e-18, more than the spacing of doubles
        // there.
        ASSERT_EQ(r[i], bAt(i) + aAt(i) * std::cos(halfPi)) << "sample " << i;
        // The two weights at the centre may differ from this constant in the last bit, so a small
        // absolute tolerance is used.
        ASSERT_NEAR(c[i], 0.7071067811865476 * (aAt(i) + bAt(i)), 1e-15) << "sample " << i;
    }
}

struct GeneratorPanCase {
    std::string name;
    std::function<double(std::int64_t)> pan;
};

TEST(CrossFadeAudioTest, GeneratorPanMixesEverySampleAtItsOwnPosition) {
    // Held runs, as a smoothed control pan gives, step through NaN, both zeros,
    // a value met before and the clamped ends.
    const std::vector<double> steps{-1.0, 0.3, nan, nan, -0.0, 0.0, 5.0, -0.6, 0.3, -0.6};
    // The sweep runs from -1.4 to 1.405 and so leaves the range at both ends, with NaN at samples
    // 7, 57, 107, 157 and 207. The held runs take up the ten steps in 230 samples; the last 26
    // start over with -1.0 and then 0.3.
    const std::vector<GeneratorPanCase> cases{
        {"a sweep past both ends with a NaN every 50 samples",
         [](std::int64_t i) { return i % 50 == 7 ? nan : -1.4 + 0.011 * static_cast<double>(i); }},
        {"held runs of 23 samples",
         [steps](std::int64_t i) { return steps[static_cast<std::size_t>(i / 23) % steps.size()]; }},
    };
    for (const GeneratorPanCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto pan = std::make_shared<TestSource>(1, [&c](int, std::int64_t i) { return c.pan(i); });
        auto fade =
            std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = pan});
        const std::vector<double> out = pullBlock(h, fade);
        for (int i = 0; i < 256; ++i) {
            const double p = pan->at(0, i);
            // NaN must be caught before std::max, which would hand it back because its comparison
            // with -1.0 is false.
            const double clamped = std::isnan(p) || p > 1.0 ? 1.0 : std::max(p, -1.0);
            ASSERT_DOUBLE_EQ(out[i], equalPower(aAt(i), bAt(i), clamped)) << "sample " << i;
        }
    }
}

TEST(CrossFadeAudioTest, MissingPanSamplesSitAtTheCentreAndMissingInputSamplesAreSilent) {
    GeneratorHarness h;
    // The pan that is present is -1, pure A, so it can't be mistaken for the centre mix expected
    // where pan samples are missing.
    auto shortPan = TestSource::constant(-1.0);
    shortPan->returnsAtMost = 100;
    auto noPan = TestSource::constant(-1.0);
    noPan->returns = TestSource::Returns::noChannel;
    auto shortA = sourceA();
    shortA->returnsAtMost = 60;

    auto fadeShortPan =
        std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = shortPan});
    auto fadeNoPan =
        std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = noPan});
    auto fadeShortA =
        std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = shortA, .inB = sourceB(), .pan = 0.0});
    const std::vector<double> shortPanOut = pullBlock(h, fadeShortPan);
    const std::vector<double> noPanOut = pullBlock(h, fadeNoPan);
    const std::vector<double> shortAOut = pullBlock(h, fadeShortA);
    for (int i = 0; i < 256; ++i) {
        // Samples 0 to 99 have a pan and are A exactly; from 100 on both inputs are weighted as at
        // pan 0.
        ASSERT_EQ(shortPanOut[i], i < 100 ? aAt(i) : equalPower(aAt(i), bAt(i), 0.0)) << "sample " << i;
        ASSERT_EQ(noPanOut[i], equalPower(aAt(i), bAt(i), 0.0)) << "sample " << i;
        // From sample 60 on A counts as 0 but the pan still holds, so B keeps its centre weight
        // and is not raised to full level.
        ASSERT_EQ(shortAOut[i], equalPower(i < 60 ? aAt(i) : 0.0, bAt(i), 0.0)) << "sample " << i;
    }
}

TEST(CrossFadeAudioTest, ConstantUnitMulAndZeroAddSkipTheStage) {
    // A stage that ran would turn -0.0 into +0.0 (-0.0 + 0.0); a skipped one keeps the sign.
    GeneratorHarness h;
    // Both inputs must be -0.0: at pan -1 the weights are 0 and 1, and -0.0 plus -0.0 stays -0.0,
    // whereas one +0.0 term would lose the sign.
    auto skipped = std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = -0.0, .inB = -0.0, .pan = -1.0});
    // The add is also 0 here but comes as a generator, not as a plain number, and the stage then
    // runs.
    auto applied = std::make_shared<CrossFade::Audio>(CrossFade::Parameters{
        .inA = -0.0, .inB = -0.0, .pan = -1.0, .mul = 1.0, .add = std::make_shared<ConstantGeneratorInput>(0.0)});
    auto scaled = std::make_shared<CrossFade::Audio>(
        CrossFade::Parameters{.inA = sourceA(), .inB = sourceB(), .pan = -1.0, .mul = 2.0, .add = 0.5});
    const std::vector<double> s = pullBlock(h, skipped, 16);
    const std::vector<double> a = pullBlock(h, applied, 16);
    const std::vector<double> m = pullBlock(h, scaled, 16);
    EXPECT_TRUE(skipped->mulAdd().isIdentity());
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::signbit(s[i])) << "sample " << i;
        EXPECT_FALSE(std::signbit(a[i])) << "sample " << i;
        EXPECT_EQ(m[i], aAt(i) * 2.0 + 0.5) << "sample " << i;
    }
}

// ---- Control rate ----------------------------------------------------------

TEST(CrossFadeControlTest, RampsToTheMixOverItsControlBlockThenHolds) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto plain = std::make_shared<CrossFade::Control>(CrossFade::Parameters{.inA = 1.0, .inB = 0.0, .pan = -1.0});
    // The mix is 1, so the staged target is 1 * 2 + 1 = 3 and the first sample 3/64.
    auto staged = std::make_shared<CrossFade::Control>(
        CrossFade::Parameters{.inA = 1.0, .inB = 0.0, .pan = -1.0, .mul = 2.0, .add = 1.0});
    const std::vector<double> p = pullBlock(h, plain, 512);
    const std::vector<double> s = pullBlock(h, staged, 512);
    for (int i = 0; i < 64; ++i) {
        ASSERT_DOUBLE_EQ(p[i], (i + 1) / 64.0) << "sample " << i;
        ASSERT_DOUBLE_EQ(s[i], 3.0 * (i + 1) / 64.0) << "sample " << i;
    }
    // Starts at 63, not 64: the last ramp sample must equal the target exactly, which the
    // tolerance in the loop above would not show.
    for (int i = 63; i < 512; ++i) {
        ASSERT_EQ(p[i], 1.0) << "sample " << i;
        ASSERT_EQ(s[i], 3.0) << "sample " << i;
    }
    EXPECT_EQ(staged->previousOutputValue(), 3.0);
}

// The control forms of both crossfade families, one table: a factory per class
// taking the three inputs' scalars and the stage.
struct ControlForm {
    std::string name;
    std::function<std::shared_ptr<ControlGenerator>(CrossFadeParameters)> make;
    // The expected mix comes from the class's own function. The tests over this table therefore
    // check ramp, stage and block handling, not the crossfade law itself.
    double (*law)(double a, double b, double pan);
};
const std::vector<ControlForm> controlForms{
    {"CrossFade.Control", [](CrossFadeParameters in) { return std::make_shared<CrossFade::Control>(std::move(in)); },
     &CrossFade::Base::mix},
    {"LinearCrossFade.Control",
     [](CrossFadeParameters in) { return std::make_shared<LinearCrossFade::Control>(std::move(in)); },
     &LinearCrossFade::Base::mix},
};

TEST(CrossFadeControlFormTest, FirstComputeRampsFromZeroToTheStagedTarget) {
    for (const ControlForm& form : controlForms) {
        SCOPED_TRACE(form.name);
        GeneratorHarness h({.controlBlockSize = 64});
        auto g = form.make({.inA = 0.5, .inB = 2.0, .pan = 0.2, .mul = 2.0, .add = 1.0});
        // Were the stage applied to each ramp step, the first sample would be above 1, because the
        // add of 1 would come in at full size.
        const double target = form.law(0.5, 2.0, 0.2) * 2.0 + 1.0;
        const std::vector<double> out = pullBlock(h, g, 64);
        // Mul and add act on the target, then the ramp: the first step is a
        // 64th of the staged target, not the stage applied to a step.
        EXPECT_DOUBLE_EQ(out[0], target / 64.0);
        EXPECT_DOUBLE_EQ(out[31], target * 32.0 / 64.0);
        EXPECT_EQ(out[63], target);
        EXPECT_EQ(g->previousOutputValue(), target);
    }
}

TEST(CrossFadeControlFormTest, CountZeroWritesNothingAndKeepsThePreviousValue) {
    for (const ControlForm& form : controlForms) {
        SCOPED_TRACE(form.name);
        GeneratorHarness h({.controlBlockSize = 64});
        auto g = form.make({.inA = 0.5, .inB = 2.0, .pan = 0.2});
        // Keeps a pointer to the samples the generator wrote, so that a later write to them can be
        // noticed.
        double* buffer = g->computeSamples(h.graph({.length = 16}), 16).channel(0);
        const double settled = g->previousOutputValue();
        // A marker: a zero-length compute that wrote its first sample would replace it.
        buffer[0] = 42.0;

        h.nextSegment();
        g->computeSamples(h.graph({.length = 0}), 0);
        EXPECT_EQ(buffer[0], 42.0);
        EXPECT_EQ(g->previousOutputValue(), settled);
    }
}

TEST(CrossFadeControlFormTest, LongSegmentComputesOncePerControlBlock) {
    for (const ControlForm& form : controlForms) {
        SCOPED_TRACE(form.name);
        GeneratorHarness h({.controlBlockSize = 64});
        // Declared before the generator, whose closure refers to it, so it is still alive whenever
        // the closure runs.
        int reads = 0;
        // A closure input is read afresh at every compute: its reads count them.
        const ValidGeneratorInput counted(Closure{[&reads](const SynthGraph&, std::int64_t) {
            ++reads;
            return 0.5;
        }});
        auto g = form.make({.inA = counted, .inB = 2.0, .pan = 0.2});
        const std::vector<double> out = pullBlock(h, g, 512);
        // 512 samples in control blocks of 64 are 8 computes.
        EXPECT_EQ(reads, 8);
        for (int i = 63; i < 512; ++i) ASSERT_EQ(out[i], form.law(0.5, 2.0, 0.2)) << "sample " << i;
    }
}

TEST(CrossFadeAllocationTest, PullsAllocateNothing) {
    GeneratorHarness h({.controlBlockSize = 64});
    // This pan feeds both the audio fade and the control fade further up the chain. Like shortA it
    // ends early, so the handling of missing samples also runs under the guard.
    auto pan = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return 0.01 * static_cast<double>(i) - 1.0; });
    pan->returnsAtMost = 200;
    auto shortA = sourceA();
    shortA->returnsAtMost = 50;
    auto equal =
        std::make_shared<CrossFade::Audio>(CrossFade::Parameters{.inA = shortA, .inB = 0.5, .pan = pan, .mul = sourceB()});
    auto linear =
        std::make_shared<LinearCrossFade::Audio>(LinearCrossFade::Parameters{.inA = equal, .inB = sourceB(), .pan = 0.2});
    // Completes a chain in which a pull of linearControl reaches equalControl, linear and equal
    // down to the sources, passing from control to audio rate and between the two families.
    auto equalControl =
        std::make_shared<CrossFade::Control>(CrossFade::Parameters{.inA = linear, .inB = 1.0, .pan = pan, .add = 1.0});
    auto linearControl = std::make_shared<LinearCrossFade::Control>(
        LinearCrossFade::Parameters{.inA = 1.0, .inB = equalControl, .pan = -0.5});

    double sum = 0.0;
    {
        // The inner braces end the guard before the expectations below, which are free to
        // allocate.
        AllocationGuard guard;
        // Pairs of bus offset and length: a full block of 512, then one cut into 100, 300 and 112,
        // then a single sample and an empty segment.
        const int segments[][2] = {{0, 512}, {0, 100}, {100, 300}, {400, 112}, {0, 1}, {0, 0}};
        for (const auto& segment : segments) {
            const SynthGraph graph = h.graph({.busOffset = segment[0], .length = segment[1]});
            const BlockResult out = linearControl->calculatedSamples(graph, segment[1]);
            // An empty segment has no last sample, and the index would be -1.
            if (segment[1] > 0) sum += out.channel(0)[segment[1] - 1];
            sum += linear->floatValue(graph) + equalControl->floatValue(graph);
            h.nextSegment();
        }
    }
    // Fails only if a result was NaN, as NaN is not equal to itself.
    EXPECT_TRUE(sum == sum);
    // Five of the six segments are not empty, so 5 stands for one compute of the deepest source in
    // each of them. It shows that the pulls went down the whole chain.
    EXPECT_GE(shortA->computes, 5);
}

}  // namespace
}  // namespace fuzzmoor::test

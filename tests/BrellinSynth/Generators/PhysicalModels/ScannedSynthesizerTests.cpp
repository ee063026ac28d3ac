/*
 * Builds rings of masses joined by springs and checks their motion and the sound read from them.
 * The generator under test does two things at different rates: it moves the masses once per
 * compute and scans their positions as a wavetable at each sample. Most tests therefore turn one
 * side off, with zero stiffness to keep the table fixed or zero frequency to keep the scan in
 * place, and compare the other with a formula. The rest cover construction limits, runaway rings,
 * extreme inputs and allocation.
 */
#include "BrellinSynth/Generators/PhysicalModels/ScannedSynthesizer.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
using Params = ScannedSynthesizer::Parameters;

FUZZMOOR_CONFORMANCE_ROW(ScannedSynthesizerAudio) {
    ConformanceRow row;
    row.name = "ScannedSynthesizer.Audio";
    row.make = [](GeneratorHarness&) { return std::make_shared<ScannedSynthesizer::Audio>(Params{.excitation = 0.1}); };
    row.rateClass = RateClass::audio;
    return row;
}

// Returns the concrete type so that tests can read the positions, velocities and phase as well as
// the output.
std::shared_ptr<ScannedSynthesizer::Audio> ring(const Params& p) { return std::make_shared<ScannedSynthesizer::Audio>(p); }

TEST(ScannedSynthesizerTest, ShapesAsBuilt) {
    const auto gaussian = ring(Params{.massCount = 64, .shape = ScannedSynthesizerShape::gaussian});
    for (int i = 0; i < 64; ++i) {
        // A bell centred on mass 32 with a width of 0.15 * 64 = 9.6 masses, so mass 32 itself is
        // 1. The comparison is exact, which ties the expected expression to its order of
        // operations.
        const double d = i - 64 / 2.0;
        ASSERT_EQ(gaussian->positions()[i], std::exp(-(d * d) / (0.15 * 64 * 2.0 * (0.15 * 64)))) << i;
    }
    const auto sine = ring(Params{.massCount = 16, .shape = ScannedSynthesizerShape::sine});
    for (int i = 0; i < 16; ++i) ASSERT_EQ(sine->positions()[i], std::sin(2.0 * std::numbers::pi * i / 16)) << i;
    const auto impulse = ring(Params{.massCount = 8, .excitationIndex = 3, .shape = ScannedSynthesizerShape::impulse});
    EXPECT_EQ(impulse->positions(), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 0}));
    // The time step is one block of 512 samples at 48 kHz, about 10.7 ms.
    EXPECT_EQ(impulse->stepSeconds(), 512.0 / 48000.0);
}

TEST(ScannedSynthesizerTest, OutOfRangeCountsAndIndexesStop) {
    // 48 lies in the range but is no power of two; 2048 and 2 are powers of two on either side of
    // it.
    EXPECT_DEATH(ring(Params{.massCount = 48}), "power of two from 4 to 1024");
    EXPECT_DEATH(ring(Params{.massCount = 2048}), "power of two from 4 to 1024");
    EXPECT_DEATH(ring(Params{.massCount = 2}), "power of two from 4 to 1024");
    // Masses are numbered from 0, so 63 is the last valid index of 64.
    EXPECT_DEATH(ring(Params{.massCount = 64, .excitationIndex = 64}), "outside the ring");
    EXPECT_DEATH(ring(Params{.massCount = 64, .excitationIndex = -1}), "outside the ring");
}

// Without forces the ring holds still and the output is the scan of a fixed
// table: sin sampled on the ring, read linearly at the scanned phase.
TEST(ScannedSynthesizerTest, ForcelessSineRingIsAFixedWavetable) {
    GeneratorHarness h;
    const auto g = ring(Params{.freq = 440.0, .massCount = 64, .stiffness = 0.0, .interpolation = TableInterpolation::linear,
                               .shape = ScannedSynthesizerShape::sine});
    const std::vector<double> out = renderGuarded(h, g, 48000);
    // One turn of the ring is one period of the tone, so the scan moves by frequency * masses /
    // sample rate, here about 0.587 masses per sample.
    const double inc = 440.0 * 64.0 / 48000.0;
    EXPECT_NEAR(inc, 0.586666666666, 1e-12);
    double phase = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const auto n = static_cast<int>(phase);
        const double t = phase - n;
        // The right neighbour of mass 63 is mass 0, hence the remainder.
        const double y0 = std::sin(2.0 * std::numbers::pi * n / 64), y1 = std::sin(2.0 * std::numbers::pi * ((n + 1) % 64) / 64);
        ASSERT_NEAR(out[i], y0 + (y1 - y0) * t, 1e-12) << "sample " << i;
        phase += inc;
        // One subtraction is enough because the increment is far smaller than the ring.
        if (phase >= 64.0) phase -= 64.0;
    }
    EXPECT_NEAR(g->phase(), phase, 1e-9);
}

TEST(ScannedSynthesizerTest, ScanDirectionAndCubicAtAMass) {
    GeneratorHarness h;
    const auto backwards = ring(Params{.freq = -440.0, .massCount = 64});
    renderGuarded(h, backwards, 1);
    // One sample backwards from 0 is about -0.587, which wraps to 63.413, so the phase stays
    // inside the ring in both directions.
    EXPECT_DOUBLE_EQ(backwards->phase(), 64.0 - 440.0 * 64.0 / 48000.0);

    // At t = 0 the cubic reads the mass itself.
    const auto still = ring(Params{.freq = 0.0, .massCount = 64, .stiffness = 0.0, .interpolation = TableInterpolation::cubic});
    for (const double v : renderGuarded(h, still, 600)) ASSERT_EQ(v, still->positions()[0]);
    // The frequency is chosen for 2.5 masses per sample, so the phases are 0, 2.5, 5 and 7.5.
    const auto none = ring(Params{.freq = 48000.0 / 64.0 * 2.5, .massCount = 64, .stiffness = 0.0,
                                  .interpolation = TableInterpolation::none, .shape = ScannedSynthesizerShape::sine});
    const std::vector<double> out = renderGuarded(h, none, 4);
    EXPECT_EQ(out[1], none->positions()[2]);  // phase 2.5 reads mass 2
    EXPECT_EQ(out[2], none->positions()[5]);
}

TEST(ScannedSynthesizerTest, StiffnessSpreadsAnImpulseAcrossTheWrap) {
    GeneratorHarness h;
    // The impulse sits on mass 0, so its neighbours are masses 1 and 15, the second one across the
    // end of the array.
    const auto g = ring(Params{.freq = 0.0, .massCount = 16, .stiffness = 10.0, .excitationIndex = 0,
                               .shape = ScannedSynthesizerShape::impulse});
    renderGuarded(h, g, 512);
    const auto& x = g->positions();
    EXPECT_LT(x[0], 1.0);
    EXPECT_GT(x[1], 0.0);
    EXPECT_EQ(x[1], x[15]);
    EXPECT_EQ(x[2], 0.0);  // one step reaches only the neighbours
    const double dt = 512.0 / 48000.0;
    // The spring pulls with 10 * (1 - 0), which gives a velocity of 10 * dt and then a move of 10
    // * dt * dt, about 0.00114. The new velocity is used in the same step; with the old one, zero,
    // the mass would not have moved yet.
    EXPECT_DOUBLE_EQ(x[1], 10.0 * dt * dt);
}

TEST(ScannedSynthesizerTest, ZerosStayZeroUntilExcited) {
    GeneratorHarness h;
    const auto quiet = ring(Params{.excitation = 0.0, .stiffness = 0.5, .shape = ScannedSynthesizerShape::zeros});
    for (const double v : renderGuarded(h, quiet, 4800)) ASSERT_EQ(v, 0.0);
    // The same ring with a constant drive, which shows that the silence above came from the
    // missing excitation.
    const auto driven = ring(Params{.excitation = 1.0, .stiffness = 0.5, .shape = ScannedSynthesizerShape::zeros});
    const std::vector<double> out = renderGuarded(h, driven, 4800);
    EXPECT_NE(*std::max_element(out.begin(), out.end()), 0.0);
}

// Block-rate inputs count at the last sample of the compute.
TEST(ScannedSynthesizerTest, GeneratorForcesCountAtTheirLastSample) {
    GeneratorHarness h;
    auto ramp = TestSource::line({0.0}, 1.0);  // 0 ... 511
    const auto ramped = ring(Params{.freq = 0.0, .massCount = 32, .stiffness = ramp, .damping = ramp});
    // 511 is the ramp's value at the last of 512 samples. Equality must be exact, since both rings
    // then take the same single step.
    const auto fixed = ring(Params{.freq = 0.0, .massCount = 32, .stiffness = 511.0, .damping = 511.0});
    renderGuarded(h, ramped, 512);
    renderGuarded(h, fixed, 512);
    EXPECT_EQ(ramped->positions(), fixed->positions());
    EXPECT_EQ(ramped->velocities(), fixed->velocities());
}

TEST(ScannedSynthesizerTest, OneStepPerComputeSoASplitPullStepsTwice) {
    GeneratorHarness h;
    const auto split = ring(Params{.massCount = 32, .stiffness = 3.0});
    const auto twice = ring(Params{.massCount = 32, .stiffness = 3.0});
    h.pull(split, GeneratorHarness::splitBlock(512, {200}));
    // Split at 200, one block is two computes, and 1024 samples are two as well. Equal positions
    // show that a step covers the same time however short its segment is. Phases are not compared,
    // because the scan covers 512 samples in one case and 1024 in the other.
    renderGuarded(h, twice, 1024);
    EXPECT_EQ(split->positions(), twice->positions());
}

// Past the step's stability the ring would run to infinity; it returns to
// its starting shape at rest instead, and the output stays finite.
TEST(ScannedSynthesizerTest, UnstableRingReturnsToItsShape) {
    GeneratorHarness h;
    // Stiffness times the squared step is about 114 here. For an undamped ring of unit masses
    // stepped this way, the motion stays bounded only below 1.
    const auto g = ring(Params{.freq = 440.0, .stiffness = 1e6, .interpolation = TableInterpolation::cubic,
                               .shape = ScannedSynthesizerShape::sine});
    for (const double v : renderGuarded(h, g, 10 * 48000)) ASSERT_TRUE(std::isfinite(v));
    // The masses are held to a limit as well, since a finite output alone could hide a ring that
    // is still growing.
    for (const double x : g->positions()) ASSERT_LE(std::fabs(x), ScannedSynthesizer::Audio::ringLimit);
}

TEST(ScannedSynthesizerTest, WildInputsStayFinite) {
    std::vector<ValidGeneratorInput> wild{0.0, -1.0, 1e300, nan, inf, -inf};
    auto channelLess = TestSource::constant(1.0);
    channelLess->returns = TestSource::Returns::noChannel;
    wild.push_back(channelLess);
    // Pointers to members let one loop put each wild value into each input in turn while the
    // others keep ordinary values.
    ValidGeneratorInput Params::* const slots[] = {&Params::excitation, &Params::freq, &Params::stiffness, &Params::damping,
                                                   &Params::centeringForce};
    GeneratorHarness h;
    for (const auto interpolation : {TableInterpolation::none, TableInterpolation::linear, TableInterpolation::cubic}) {
        for (std::size_t input = 0; input < std::size(slots); ++input) {
            for (std::size_t k = 0; k < wild.size(); ++k) {
                SCOPED_TRACE(testing::Message() << "input " << input << " value " << k);
                Params p{.excitation = 0.5, .freq = 440.0, .stiffness = 1.0, .damping = 0.1, .interpolation = interpolation};
                p.*slots[input] = wild[k];
                const auto g = ring(p);
                // The guard starts after the ring is built, so construction may allocate and the
                // 200 computes may not.
                AllocationGuard guard;
                for (int block = 0; block < 200; ++block) {
                    const BlockResult r = g->calculatedSamples(h.beginSegment(GeneratorHarness::Segment{.length = 512}), 512);
                    for (int j = 0; j < 512; ++j) ASSERT_TRUE(std::isfinite(r.channel(0)[j])) << "block " << block << " sample " << j;
                    // The phase is used to find a mass, so it has to stay in the ring even when
                    // the frequency is NaN or infinite; a single bad value kept there would spoil
                    // all later samples.
                    ASSERT_TRUE(g->phase() >= 0.0 && g->phase() < 64.0);
                }
            }
        }
    }
}

TEST(ScannedSynthesizerTest, PullsAllocateNothing) {
    auto freq = TestSource::line({100.0}, 0.5);
    // A moving frequency, a generator as excitation and cubic reading are combined, so the paths
    // that take input from other generators are covered too.
    expectPullsAllocateNothing(
        {ring(Params{.excitation = TestSource::constant(0.2), .freq = freq, .interpolation = TableInterpolation::cubic})});
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Checks four sample shapers, Clip, Fold, Wrap and SoftClip, against expected values at audio and
 * control rate. Most tests build their shapers through make(), which turns a family, a rate and
 * two numbers into a Generator, then pull 64 samples through a harness and compare them. Further
 * tests cover missing input, how often the range is read, where mul and add apply, and allocation
 * during compute. Apart from the tests, a static initialiser enters each family at both rates in a
 * conformance catalogue, with make() as the factory.
 */
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/Fold.h"
#include "BrellinSynth/Generators/Math/SoftClip.h"
#include "BrellinSynth/Generators/Math/Wrap.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

enum class Family { clip, fold, wrap, softClip };

const char* familyName(Family f) {
    switch (f) {
        case Family::clip: return "Clip";
        case Family::fold: return "Fold";
        case Family::wrap: return "Wrap";
        case Family::softClip: return "SoftClip";
    }
    return "";
}

// `a` and `b` are lo and hi, or the drive (and b unused) for SoftClip.
std::shared_ptr<Generator> make(Family f, bool control, ValidGeneratorInput in, double a, double b,
                                ValidGeneratorInput mul = 1.0, ValidGeneratorInput add = 0.0) {
    const ClipRangeParameters range{.in = in, .lo = a, .hi = b, .mul = mul, .add = add};
    switch (f) {
        // The two arms yield pointers to different classes, so one is converted to the base
        // pointer by hand to give the conditional a common type.
        case Family::clip: return control ? std::shared_ptr<Generator>(Clip::Control::make(range)) : Clip::Audio::make(range);
        case Family::fold: return control ? std::shared_ptr<Generator>(Fold::Control::make(range)) : Fold::Audio::make(range);
        case Family::wrap: return control ? std::shared_ptr<Generator>(Wrap::Control::make(range)) : Wrap::Audio::make(range);
        case Family::softClip: {
            const SoftClip::Parameters drive{.in = in, .drive = a, .mul = mul, .add = add};
            return control ? std::shared_ptr<Generator>(SoftClip::Control::make(drive)) : SoftClip::Audio::make(drive);
        }
    }
    // Reached only by a value outside the four enumerators.
    return nullptr;
}

// One input x and the value it must become. A tolerance left at 0 demands the exact double, and a
// NaN in expected means the output must be NaN.
struct ShapeCase {
    Family family;
    double a, b;
    double x;
    double expected;
    double tolerance = 0.0;
};

const std::vector<ShapeCase> shapeCases{
    {Family::clip, -1.0, 1.0, 1.5, 1.0},
    {Family::clip, -1.0, 1.0, -3.0, -1.0},
    {Family::clip, -1.0, 1.0, 0.25, 0.25},
    {Family::clip, -1.0, 1.0, nan, 1.0},
    // lo above hi: lo whatever the input.
    {Family::clip, 1.0, -1.0, 0.0, 1.0},
    {Family::clip, 1.0, -1.0, -5.0, 1.0},
    {Family::clip, 1.0, -1.0, nan, 1.0},
    {Family::clip, 0.5, 0.5, -3.0, 0.5},
    {Family::clip, -1.0, nan, 0.5, -1.0},  // x < NaN fails, and so does lo <= NaN
    {Family::fold, -1.0, 1.0, 1.5, 0.5},
    {Family::fold, -1.0, 1.0, 3.5, -0.5},
    {Family::fold, -1.0, 1.0, -1.5, -0.5},
    {Family::fold, -1.0, 1.0, 1.0, 1.0},
    {Family::fold, -1.0, 1.0, 5.0, 1.0},
    {Family::fold, -1.0, 1.0, 0.25, 0.25},
    // Empty, reversed or NaN range: the input passes.
    {Family::fold, 1.0, 1.0, 3.5, 3.5},
    {Family::fold, 1.0, -1.0, 3.5, 3.5},
    {Family::fold, nan, 1.0, 3.5, 3.5},
    {Family::wrap, 0.0, 1.0, 1.25, 0.25},
    {Family::wrap, 0.0, 1.0, -0.25, 0.75},
    {Family::wrap, 0.0, 1.0, 1.0, 0.0},
    {Family::wrap, 0.0, 1.0, 0.0, 0.0},
    {Family::wrap, 1.0, 0.0, 0.0, 1.0},
    {Family::wrap, 1.0, 0.0, 0.25, 0.25},
    {Family::wrap, 0.5, 0.5, 3.5, 3.5},
    {Family::wrap, nan, 1.0, 0.5, nan},  // a NaN width is not 0
    {Family::softClip, 1.0, 0.0, 0.5, 0.60678, 1e-5},
    {Family::softClip, 1.0, 0.0, 1.0, 1.0},
    {Family::softClip, 1.0, 0.0, -1.0, -1.0},
    {Family::softClip, 0.0, 0.0, 0.3, 0.3},
    {Family::softClip, 0.0, 0.0, -7.0, -7.0},
    {Family::softClip, 4.0, 0.0, 2.0, 1.00067, 1e-5},
    {Family::softClip, nan, 0.0, 0.5, nan},
};

TEST(ClippingTest, EachFamilyShapesByItsRuleAtBothRates) {
    for (const ShapeCase& c : shapeCases) {
        SCOPED_TRACE(testing::Message() << familyName(c.family) << " (" << c.a << ", " << c.b << ") x " << c.x);
        GeneratorHarness h;
        const auto audio = h.pull(make(c.family, false, TestSource::constant(c.x), c.a, c.b), {0, 64});
        const auto control = h.pull(make(c.family, true, c.x, c.a, c.b), {0, 64});
        const double y = audio.channel(0)[0];
        // NaN compares unequal to everything, itself included, so these cases need isnan and must
        // skip the comparisons below.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(y) && std::isnan(audio.channel(0)[63]) && std::isnan(control.channel(0)[63]));
            continue;
        }
        EXPECT_NEAR(y, c.expected, c.tolerance);
        if (c.tolerance == 0.0) {
            EXPECT_EQ(y, c.expected);
        }
        // Exact even for cases with a tolerance: a constant input must give one value across the
        // block, and the same one at both rates.
        EXPECT_EQ(audio.channel(0)[63], y);
        EXPECT_EQ(control.channel(0)[63], y);
    }
}

TEST(ClippingTest, NegativeDriveGivesTheCurveOfItsMagnitude) {
    GeneratorHarness h;
    auto sweep = TestSource::line({-3.0}, 0.1);
    const auto negative = h.pull(make(Family::softClip, false, sweep, -2.0, 0.0), {0, 64});
    const auto positive = h.pull(make(Family::softClip, false, sweep, 2.0, 0.0), {0, 64});
    // The two signs cancel, since tanh(-2x) / tanh(-2) equals tanh(2x) / tanh(2). Sample 0 of the
    // sweep is -3, where tanh(-6) is within about 1.3e-5 of -1, close enough for the limit checked
    // below.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(negative.channel(0)[i], positive.channel(0)[i]) << "sample " << i;
    // Saturates at 1 / tanh(2) for large inputs.
    EXPECT_NEAR(positive.channel(0)[0], -1.0 / std::tanh(2.0), 1e-4);
}

TEST(ClippingTest, MissingInputSamplesAreShapedAsZero) {
    struct RestCase {
        Family family;
        double a, b;
        double rest;  // the shape of 0
        double heldValue;  // the shape of the held samples' 0.5
    };
    // The first three ranges exclude 0, so a gap left as plain zeros would fail. In Wrap's row the
    // width is 2, which takes 0 to 2.0 and 0.5 to 2.5. SoftClip maps 0 to 0.
    const std::vector<RestCase> cases{
        {Family::clip, 0.2, 0.8, 0.2, 0.5},
        {Family::fold, 1.0, 2.0, 2.0, 1.5},   // 0 lies one range below lo: reflected onto hi
        {Family::wrap, 1.0, 3.0, 2.0, 2.5},
        {Family::softClip, 3.0, 0.0, 0.0, std::tanh(1.5) / std::tanh(3.0)},
    };
    for (const RestCase& c : cases) {
        for (const bool noChannel : {false, true}) {
            SCOPED_TRACE(testing::Message() << familyName(c.family) << (noChannel ? " no channel" : " five samples"));
            GeneratorHarness h;
            // Made anew for each case because the lines below change its settings.
            auto source = TestSource::constant(0.5);
            if (noChannel) source->returns = TestSource::Returns::noChannel;
            else source->returnsAtMost = 5;
            const auto out = h.pull(make(c.family, false, source, c.a, c.b), {0, 64});
            const int held = noChannel ? 0 : 5;
            for (int i = 0; i < held; ++i) EXPECT_EQ(out.channel(0)[i], c.heldValue) << "sample " << i;
            for (int i = held; i < 64; ++i) ASSERT_EQ(out.channel(0)[i], c.rest) << "sample " << i;
        }
    }
}

TEST(ClippingTest, RangeIsReadOncePerComputeAndMulAddActsLast) {
    GeneratorHarness h;
    // hi ramps 0.5, 1.5, ... within the block; its scalar (the first sample) holds throughout.
    auto hi = TestSource::line({0.5}, 1.0);
    // Samples 0 and 1 stay below hi and give 1.0 and 1.5; from sample 2 on the clipped 0.5 gives
    // 2.0. Were hi followed sample by sample, sample 3 would pass 0.75 and give 2.5.
    const auto out = h.pull(Clip::Audio::make({.in = TestSource::line({0.0}, 0.25), .lo = -1.0, .hi = hi, .mul = 2.0,
                                                .add = 1.0}),
                            {0, 64});
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out.channel(0)[i], (i < 2 ? i * 0.25 : 0.5) * 2.0 + 1.0) << "sample " << i;
    EXPECT_EQ(hi->computes, 1);
}

TEST(ClippingTest, ComputesAllocateNothing) {
    GeneratorHarness h;
    std::vector<std::shared_ptr<Generator>> shapers;
    for (const Family f : {Family::clip, Family::fold, Family::wrap, Family::softClip}) {
        for (const bool control : {false, true}) {
            shapers.push_back(make(f, control, TestSource::sine({.frequency = 100.0, .amplitude = 3.0}), 0.5, 1.0,
                                   TestSource::constant(2.0), 0.25));
        }
    }
    for (int block = 0; block < 2; ++block) {
        const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 512});
        // Declared after the shapers are built and the segment is begun, so only the computes fall
        // in its scope. The first block counts too, which rules out buffers allocated on first
        // use.
        AllocationGuard guard;
        for (const auto& shaper : shapers) shaper->calculatedSamples(graph, 512);
    }
}

// ---- Catalogue -------------------------------------------------------------------

[[maybe_unused]] const bool clippingRows = [] {
    struct RowRecipe {
        const char* name;
        Family family;
        bool control;
        double a, b;
    };
    // The input line starts at 0.2 and climbs by 0.05, so it reaches Wrap's hi of 0.3 at sample 2
    // and the 0.5 of Clip and Fold at sample 6.
    const std::vector<RowRecipe> rows{
        {"Clip.Audio", Family::clip, false, -0.5, 0.5},     {"Clip.Control", Family::clip, true, -0.5, 0.5},
        {"Fold.Audio", Family::fold, false, -0.5, 0.5},     {"Fold.Control", Family::fold, true, -0.5, 0.5},
        {"Wrap.Audio", Family::wrap, false, 0.0, 0.3},      {"Wrap.Control", Family::wrap, true, 0.0, 0.3},
        {"SoftClip.Audio", Family::softClip, false, 3.0, 0.0}, {"SoftClip.Control", Family::softClip, true, 3.0, 0.0},
    };
    for (const RowRecipe& recipe : rows) {
        ConformanceRow row;
        row.name = recipe.name;
        // The recipe is captured by value because rows is destroyed when this initialiser returns,
        // while the factory may be called later. Each call makes a fresh source.
        row.make = [recipe](GeneratorHarness&) {
            return make(recipe.family, recipe.control, TestSource::line({0.2}, 0.05), recipe.a, recipe.b);
        };
        row.rateClass = recipe.control ? RateClass::controlBlockControl : RateClass::audio;
        ConformanceRowRegistrar{std::move(row)};
    }
    return true;
}();

}  // namespace
}  // namespace fuzzmoor::test

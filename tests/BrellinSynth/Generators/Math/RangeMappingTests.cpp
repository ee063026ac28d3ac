/*
 * Checks the generators that map an input range onto an output range, at audio and control rate.
 * Four families take four bounds and are compared with formulas evaluated in the test; two take a
 * low bound, a high bound and a curve. Sources that fall short, supply no channel or ramp within
 * the block show which samples a mapper reads and what stands in for missing ones. Control results
 * are read at the last sample of a pull, because the earlier ones belong to a ramp. Further parts
 * check that computing allocates nothing and register each class as a conformance row during
 * static initialization.
 */
#include "BrellinSynth/Generators/Math/ExpExp.h"
#include "BrellinSynth/Generators/Math/ExpLin.h"
#include "BrellinSynth/Generators/Math/LinExp.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Math/RangeMapper.h"
#include "BrellinSynth/Generators/Math/UnipolarRangeMapper.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Treats two NaNs as equal, which == does not, and leaves 0.0 equal to -0.0. Any other pair must
// match exactly.
bool sameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// ---- The four-bound families ---------------------------------------------------

enum class Family { linLin, linExp, expLin, expExp };

const char* familyName(Family f) {
    switch (f) {
        case Family::linLin: return "LinLin";
        case Family::linExp: return "LinExp";
        case Family::expLin: return "ExpLin";
        case Family::expExp: return "ExpExp";
    }
    // Reached only for a value outside the enumerators; it keeps a return on that path too.
    return "";
}

// Returns the base type so that one table can drive four otherwise separate classes.
std::shared_ptr<Generator> makeAudio(Family f, const FourBoundMapParameters& p) {
    switch (f) {
        case Family::linLin: return LinLin::Audio::make(p);
        case Family::linExp: return LinExp::Audio::make(p);
        case Family::expLin: return ExpLin::Audio::make(p);
        case Family::expExp: return ExpExp::Audio::make(p);
    }
    return nullptr;
}

std::shared_ptr<Generator> makeControl(Family f, const FourBoundMapParameters& p) {
    switch (f) {
        case Family::linLin: return LinLin::Control::make(p);
        case Family::linExp: return LinExp::Control::make(p);
        case Family::expLin: return ExpLin::Control::make(p);
        case Family::expExp: return ExpExp::Control::make(p);
    }
    return nullptr;
}

// Rows are brace-initialized by position, so the member order input low, input high, output low,
// output high must not change.
struct Bounds {
    double inLo, inHi, outLo, outHi;
};

// Leaves mul and add at their defaults, so results compare directly with the formula.
FourBoundMapParameters params(ValidGeneratorInput in, Bounds b) {
    return {.in = std::move(in), .inLo = b.inLo, .inHi = b.inHi, .outLo = b.outLo, .outHi = b.outHi};
}

// The family's formula as written down, evaluated in the test.
double formula(Family f, Bounds b, double x) {
    // Some tests compare these results with ==, so the order of operations matters: an
    // algebraically equal rewrite could change the last bit and fail them.
    switch (f) {
        // There is no clamp: with 0 to 1 onto -0.25 to 0.25, x = 2 gives 2 * 0.5 - 0.25 = 0.75.
        case Family::linLin: return (x - b.inLo) / (b.inHi - b.inLo) * (b.outHi - b.outLo) + b.outLo;
        // The position scales the logarithm of the output ratio, so equal input steps multiply the
        // output equally. The output bounds must be nonzero and share a sign for that logarithm to
        // be finite.
        case Family::linExp: return std::exp((x - b.inLo) / (b.inHi - b.inLo) * std::log(b.outHi / b.outLo)) * b.outLo;
        case Family::expLin:
            // The position is taken between logarithms: in 1 to 100, x = 10 is at log(10) /
            // log(100) = 0.5, which maps onto 0 to 2 as 1. An x of 0 gives log(0), which is -inf.
            return std::log(x / b.inLo) / std::log(b.inHi / b.inLo) * (b.outHi - b.outLo) + b.outLo;
        case Family::expExp:
            // Uses the logarithmic position of ExpLin and the geometric output of LinExp.
            return std::exp(std::log(x / b.inLo) / std::log(b.inHi / b.inLo) * std::log(b.outHi / b.outLo)) * b.outLo;
    }
    return 0.0;
}

// A tolerance of 0 asks for the exact value.
struct MapCase {
    Family family;
    Bounds bounds;
    double x;
    double expected;
    double tolerance;
};

// Includes inputs beyond the bounds, which extrapolate: LinExp at 1.5 gives 20 * 100^1.5 = 20000,
// and ExpLin at 1000 is at position 1.5 and gives 3. The ExpExp input 632.455... is the geometric
// mean of 20 and 20000, so it lands on that of 1 and 1000, 31.62...
const std::vector<MapCase> mapCases{
    {Family::linLin, {0.0, 1.0, -0.25, 0.25}, 0.5, 0.0, 0.0},
    {Family::linLin, {0.0, 1.0, -0.25, 0.25}, 2.0, 0.75, 0.0},  // no clamp
    {Family::linLin, {0.0, 1.0, -0.25, 0.25}, -1.0, -0.75, 0.0},
    {Family::linExp, {0.0, 1.0, 20.0, 2000.0}, 0.5, 200.0, 1e-10},
    {Family::linExp, {0.0, 1.0, 20.0, 2000.0}, 0.0, 20.0, 0.0},
    {Family::linExp, {0.0, 1.0, 20.0, 2000.0}, 1.5, 20000.0, 1e-8},
    {Family::expLin, {1.0, 100.0, 0.0, 2.0}, 10.0, 1.0, 1e-15},
    {Family::expLin, {1.0, 100.0, 0.0, 2.0}, 1000.0, 3.0, 1e-14},
    {Family::expExp, {20.0, 20000.0, 1.0, 1000.0}, 632.4555320336759, 31.622776601683793, 1e-12},
    {Family::expExp, {20.0, 20000.0, 1.0, 1000.0}, 20.0, 1.0, 0.0},
};

TEST(RangeMappingTest, FourBoundFamiliesMapByTheirLawAtBothRates) {
    for (const MapCase& c : mapCases) {
        SCOPED_TRACE(testing::Message() << familyName(c.family) << " x " << c.x);
        GeneratorHarness h;
        const auto audio = h.pull(makeAudio(c.family, params(TestSource::constant(c.x), c.bounds)), {0, 64});
        EXPECT_NEAR(audio.channel(0)[0], c.expected, c.tolerance);
        // The source is constant, so the first and last samples must agree; an audio form that
        // ramped would fail here.
        EXPECT_EQ(audio.channel(0)[63], audio.channel(0)[0]);

        // Read at sample 63, where the control ramp reaches its target; the samples before it lie
        // between 0 and that value.
        const auto control = h.pull(makeControl(c.family, params(c.x, c.bounds)), {0, 64});
        EXPECT_NEAR(control.channel(0)[63], c.expected, c.tolerance);
        // The per-sample path evaluates the same expression as the control form;
        // LinLin's whole-block vector path may differ in the last bit.
        if (c.family != Family::linLin) {
            EXPECT_EQ(control.channel(0)[63], audio.channel(0)[0]);
        } else {
            // Allows four units in the last place, for the difference in rounding described above.
            EXPECT_DOUBLE_EQ(control.channel(0)[63], audio.channel(0)[0]);
        }
    }
}

// Runs of equal samples, a NaN inside a run and both zeros: every sample is
// the law's image of its own input, whether computed or taken again.
TEST(RangeMappingTest, HeldRunsMapSampleBySampleAsTheLawSays) {
    // The order matters: a value returns after NaN, NaN repeats, and the zeros change sign between
    // neighbours, so reusing the result of the wrong neighbour would show.
    const std::vector<double> xs = {0.25, 0.25, 0.25, nan, nan, 0.25, 0.0, -0.0, -0.0, 0.0, 2.0, 2.0, 0.5};
    // LinLin is not in this list: its whole-block path may round differently from the formula, and
    // the comparison below is exact.
    for (const Family f : {Family::linExp, Family::expLin, Family::expExp}) {
        SCOPED_TRACE(familyName(f));
        // The logarithmic families need a nonzero lower input bound, as they divide by it. With
        // 0.25 to 4, the zeros in the list give -inf for ExpLin and 0 for ExpExp.
        const Bounds b = f == Family::linExp ? Bounds{0.0, 1.0, 20.0, 2000.0} : Bounds{0.25, 4.0, 1.0, 100.0};
        // Captures xs by reference and indexes it without wrapping, so xs must outlive the source
        // and the pull must ask for no more than its size.
        auto in = std::make_shared<TestSource>(1, [&xs](int, std::int64_t i) { return xs[static_cast<std::size_t>(i)]; });
        GeneratorHarness h;
        const auto out = h.pull(makeAudio(f, params(in, b)), {0, static_cast<int>(xs.size())});
        for (std::size_t i = 0; i < xs.size(); ++i)
            EXPECT_TRUE(sameValue(out.channel(0)[i], formula(f, b, xs[i]))) << "sample " << i;
    }
}

TEST(RangeMappingTest, MissingInputSamplesMapAsTheFamilysRestValue) {
    // 1 to 3 onto 10 to 20: x = 0 maps to 5, so LinLin's rest value is visible.
    struct RestCase {
        Family family;
        Bounds bounds;
        double rest;
    };
    // The first two families map a missing sample as x = 0: LinLin gives (0 - 1) / 2 * 10 + 10 =
    // 5, and LinExp is halfway and gives about 200. The logarithmic two rest at their lower output
    // bound instead; a real 0 would give -inf for ExpLin and 0 for ExpExp.
    const std::vector<RestCase> cases{
        {Family::linLin, {1.0, 3.0, 10.0, 20.0}, 5.0},
        {Family::linExp, {-1.0, 1.0, 20.0, 2000.0}, formula(Family::linExp, {-1.0, 1.0, 20.0, 2000.0}, 0.0)},
        {Family::expLin, {2.0, 8.0, 10.0, 20.0}, 10.0},
        {Family::expExp, {2.0, 8.0, 10.0, 20.0}, 10.0},
    };
    for (const RestCase& c : cases) {
        for (const bool noChannel : {false, true}) {
            SCOPED_TRACE(testing::Message() << familyName(c.family) << (noChannel ? " no channel" : " three samples"));
            GeneratorHarness h;
            auto source = TestSource::line({4.0}, 1.0);  // 4, 5, 6, ...
            if (noChannel) source->returns = TestSource::Returns::noChannel;
            else source->returnsAtMost = 3;
            const auto out = h.pull(makeAudio(c.family, params(source, c.bounds)), {0, 64});
            // The number of samples the source really delivers; from this index on the output must
            // be the rest value.
            const int held = noChannel ? 0 : 3;
            // The exact comparison holds for LinLin too, because an input of three samples is not
            // a whole block and goes through the per-sample formula.
            for (int i = 0; i < held; ++i)
                EXPECT_EQ(out.channel(0)[i], formula(c.family, c.bounds, 4.0 + i)) << "sample " << i;
            for (int i = held; i < 64; ++i) ASSERT_EQ(out.channel(0)[i], c.rest) << "sample " << i;
        }
    }
}

TEST(RangeMappingTest, LinLinTakesTheVectorPathOnlyForAWholeInput) {
    // 0 ... 49 onto 0 ... 1 at x = 49: the formula divides by 49 and lands on 1
    // exactly; the vector path multiplies by 1/49 and lands one bit below.
    const Bounds b{0.0, 49.0, 0.0, 1.0};
    const double scale = 1.0 / 49.0;
    // Checks the premise: were this product exactly 1, the two paths would give equal results and
    // the test could not tell them apart.
    ASSERT_NE(49.0 * scale, 1.0);

    GeneratorHarness h;
    const auto whole = h.pull(LinLin::Audio::make(params(TestSource::constant(49.0), b)), {0, 16});
    // Written as scale and offset, x * scale + (outLo - inLo * scale), to reproduce the rounding
    // of the vector path bit for bit.
    EXPECT_EQ(whole.channel(0)[15], 49.0 * scale + (0.0 - 0.0 * scale));

    auto shortSource = TestSource::constant(49.0);
    shortSource->returnsAtMost = 8;
    const auto partial = h.pull(LinLin::Audio::make(params(shortSource, b)), {0, 16});
    // The last delivered sample equals 1 exactly, so the formula's division was used even for the
    // samples that were present.
    EXPECT_EQ(partial.channel(0)[7], 1.0);
    // The first missing sample maps as x = 0, which is the lower output bound here.
    EXPECT_EQ(partial.channel(0)[8], 0.0);
}

TEST(RangeMappingTest, EqualInputBoundsGiveIEEEValuesUnchanged) {
    // Inputs above, below and at the bound: +inf, -inf or 0 and 0/0 along the way.
    const std::vector<double> xs{4.0, 1.0, 2.0};
    for (const Family f : {Family::linLin, Family::linExp, Family::expLin, Family::expExp}) {
        SCOPED_TRACE(familyName(f));
        // The input width is 0, so for LinLin x = 4 gives 2 / 0 = +inf, x = 1 gives -1 / 0 = -inf
        // and x = 2 gives 0 / 0 = NaN. In the families with exponential output, -inf becomes
        // exp(-inf) = 0, so a finite result is correct there.
        const Bounds b{2.0, 2.0, 10.0, 1000.0};
        GeneratorHarness h;
        auto source = std::make_shared<TestSource>(1, [&xs](int, std::int64_t i) { return xs[i % 3]; });
        const auto audio = h.pull(makeAudio(f, params(source, b)), {0, 3});
        for (int i = 0; i < 3; ++i) {
            // A pull of one sample makes the ramp one step long, so its only sample is already the
            // target.
            const auto control = h.pull(makeControl(f, params(xs[i], b)), {0, 1});
            EXPECT_TRUE(sameValue(control.channel(0)[0], formula(f, b, xs[i]))) << control.channel(0)[0];
            // Infinities of opposite sign add up to NaN where the formula gives +inf or -inf, so
            // LinLin's audio result is not compared with the formula.
            if (f == Family::linLin) {
                // The vector path's scale is infinite and its offset too: no
                // finite value may come out of either.
                EXPECT_FALSE(std::isfinite(audio.channel(0)[i])) << audio.channel(0)[i];
            } else {
                EXPECT_TRUE(sameValue(audio.channel(0)[i], formula(f, b, xs[i]))) << audio.channel(0)[i];
            }
        }
    }
    // An exponential range through 0 carries the logarithm's -inf.
    GeneratorHarness h;
    // log(0 / 1) is -inf, and scaling it by the positive factor 1 / log(10) and adding 0 keeps it.
    EXPECT_EQ(h.pull(ExpLin::Control::make(params(0.0, {1.0, 10.0, 0.0, 1.0})), {0, 1}).channel(0)[0], -inf);
}

TEST(RangeMappingTest, BoundsAreScalarReadsAndMulAddActsLast) {
    GeneratorHarness h;
    // A bound that ramps within the block is read by its scalar (its first sample).
    auto outHi = TestSource::line({0.25}, 1.0);
    const auto out = h.pull(
        LinLin::Audio::make({.in = TestSource::line({0.0}, 1.0 / 64), .inLo = 0.0, .inHi = 1.0, .outLo = 0.0,
                             .outHi = outHi, .mul = 2.0, .add = 1.0}),
        {0, 64});
    // At sample 32 this is 0.5 * 0.25 * 2 + 1 = 1.25; applying add before mul would give 2.25.
    for (int i = 0; i < 64; ++i) ASSERT_DOUBLE_EQ(out.channel(0)[i], i / 64.0 * 0.25 * 2.0 + 1.0) << "sample " << i;
    // The bound is computed once for the whole pull, not once per sample.
    EXPECT_EQ(outHi->computes, 1);
}

// ---- The curve families -----------------------------------------------------------

struct CurveCase {
    std::string name;
    RangeCurve curve;
    // Here u is the position between low and high, not the raw input of a bipolar mapper.
    double low, high, u;
    double expected;
    double tolerance;
};

// Gives low at u = 0 and high at u = 1. A c of 0 would divide 0 by 0, so callers must pass a
// nonzero c.
double curveForm(double c, double low, double high, double u) {
    return (1.0 - std::exp(u * c)) * (high - low) / (1.0 - std::exp(c)) + low;
}

// Positive curves bend the middle down and negative ones up: at u = 0.5, curve 4 covers 1 / (1 +
// e^2), about 0.12 of the range, and curve -4 about 0.88. The square root of a negative position
// is NaN and has to come through as NaN. The two rows around 0.0001 pin the side of the threshold
// on which the linear form is used.
const std::vector<CurveCase> curveCases{
    {"power 2", RangeCurve::power(2.0), 1.0, 5.0, 0.5, 1.0 + 0.25 * 4.0, 0.0},
    {"power 0.5 below 0", RangeCurve::power(0.5), 1.0, 5.0, -0.5, nan, 0.0},
    {"curve 4", RangeCurve::curve(4.0), 1.0, 5.0, 0.5, 1.0 + 4.0 / (1.0 + std::exp(2.0)), 1e-14},
    {"curve -4", RangeCurve::curve(-4.0), 1.0, 5.0, 0.5, 1.0 + 0.8808 * 4.0, 1e-4},
    {"curve 4 at 0", RangeCurve::curve(4.0), 1.0, 5.0, 0.0, 1.0, 0.0},
    {"curve 4 at 1", RangeCurve::curve(4.0), 1.0, 5.0, 1.0, 5.0, 1e-14},
    // Just inside the straight threshold: exactly the linear form.
    {"curve 0.00005", RangeCurve::curve(0.00005), 1.0, 5.0, 0.3, 0.3 * 4.0 + 1.0, 0.0},
    // At the threshold: the exponential form, which is not quite straight.
    {"curve 0.0001", RangeCurve::curve(0.0001), 1.0, 5.0, 0.3, curveForm(0.0001, 1.0, 5.0, 0.3), 0.0},
    {"linear", RangeCurve::linear(), 0.0, 10.0, 0.75, 7.5, 0.0},
    {"exponential", RangeCurve::exponential(), 20.0, 20000.0, 0.5, 632.456, 1e-3},
    {"exponential at 1", RangeCurve::exponential(), 20.0, 20000.0, 1.0, 20000.0, 1e-9},
};

TEST(RangeMappingTest, CurvesMapThePositionByTheirLaw) {
    // Checks that the exponential form really differs from the straight line at the threshold;
    // otherwise the row for 0.0001 would prove nothing.
    ASSERT_NE(curveForm(0.0001, 1.0, 5.0, 0.3), 0.3 * 4.0 + 1.0);
    for (const CurveCase& c : curveCases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        const CurveMapParameters unipolar{.in = TestSource::constant(c.u), .low = c.low, .high = c.high, .curve = c.curve};
        const double audio = h.pull(UnipolarRangeMapper::Audio::make(unipolar), {0, 32}).channel(0)[31];
        // RangeMapper reaches the same position from the bipolar input 2u - 1.
        const CurveMapParameters bipolar{
            .in = TestSource::constant(2.0 * c.u - 1.0), .low = c.low, .high = c.high, .curve = c.curve};
        const double fromBipolar = h.pull(RangeMapper::Audio::make(bipolar), {0, 32}).channel(0)[31];
        // The control form gets the position as a plain number instead of a generator.
        const CurveMapParameters scalarIn{.in = c.u, .low = c.low, .high = c.high, .curve = c.curve};
        const double control = h.pull(UnipolarRangeMapper::Control::make(scalarIn), {0, 32}).channel(0)[31];

        // NaN fails every near or equal comparison, so this row is checked by isnan and leaves the
        // loop body early.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(audio) && std::isnan(fromBipolar) && std::isnan(control));
            continue;
        }
        EXPECT_NEAR(audio, c.expected, c.tolerance);
        if (c.tolerance == 0.0) {
            EXPECT_EQ(audio, c.expected);
        }
        // The two rates must agree bit for bit, even in rows where the expected value has a
        // tolerance.
        EXPECT_EQ(control, audio);
        // Forming 2u - 1 and mapping it back can lose the last bit, for example at u = 0.3, so
        // rows with zero tolerance get a small relative one here.
        EXPECT_NEAR(fromBipolar, c.expected, std::max(c.tolerance, 1e-15 * std::fabs(c.expected)));
    }
}

TEST(RangeMappingTest, CurveFamiliesMapMissingInputSamplesAsZero) {
    GeneratorHarness h;
    for (const bool noChannel : {false, true}) {
        SCOPED_TRACE(noChannel ? "no channel" : "two samples");
        // An input of 1 is the top of both input ranges, so delivered samples give 10 and stand
        // apart from the missing ones.
        auto source = TestSource::constant(1.0);
        if (noChannel) source->returns = TestSource::Returns::noChannel;
        else source->returnsAtMost = 2;
        const auto bipolar =
            h.pull(RangeMapper::Audio::make({.in = source, .low = 0.0, .high = 10.0, .curve = RangeCurve::linear()}),
                   {0, 16});
        const auto unipolar = h.pull(
            UnipolarRangeMapper::Audio::make({.in = source, .low = 3.0, .high = 10.0, .curve = RangeCurve::linear()}),
            {0, 16});
        const int held = noChannel ? 0 : 2;
        for (int i = 0; i < held; ++i) {
            EXPECT_EQ(bipolar.channel(0)[i], 10.0);
            EXPECT_EQ(unipolar.channel(0)[i], 10.0);
        }
        for (int i = held; i < 16; ++i) {
            // A missing sample is read as 0, the middle of the bipolar range, hence 5 rather than
            // the lower bound.
            ASSERT_EQ(bipolar.channel(0)[i], 5.0) << "sample " << i;
            // For the unipolar mapper 0 is the bottom of the range, hence its lower bound of 3.
            ASSERT_EQ(unipolar.channel(0)[i], 3.0) << "sample " << i;
        }
    }
    // RangeMapper's ends: -1, 0 and 1 give low, the middle and high.
    for (const auto& [x, y] : {std::pair{-1.0, 0.0}, std::pair{0.0, 5.0}, std::pair{1.0, 10.0}}) {
        const CurveMapParameters p{.in = TestSource::constant(x), .low = 0.0, .high = 10.0, .curve = RangeCurve::linear()};
        EXPECT_EQ(h.pull(RangeMapper::Audio::make(p), {0, 4}).channel(0)[3], y) << "x " << x;
    }
}

TEST(RangeMappingTest, GeneratorBoundHoldsItsLastSampleForTheBlock) {
    // low ramps 0, 1, ..., 63 within the block and high ramps from 100: every
    // sample uses 63 and 163, the bounds' last samples, at both rates.
    GeneratorHarness h;
    auto low = TestSource::line({0.0}, 1.0);
    auto high = TestSource::line({100.0}, 1.0);
    const auto audio = h.pull(RangeMapper::Audio::make({.in = TestSource::line({-1.0}, 2.0 / 63),
                                                        .low = low,
                                                        .high = high,
                                                        .curve = RangeCurve::linear()}),
                              {0, 64});
    for (int i = 0; i < 64; ++i) {
        // The bipolar input runs from -1 to 1 over 64 samples; this repeats its steps in the same
        // order so that the rounding matches.
        const double u = (-1.0 + i * (2.0 / 63) + 1.0) * 0.5;
        // The width is 163 - 63 = 100. Following the bounds sample by sample would keep that width
        // but start at 0 instead of 63, so the offset is what reveals the held value.
        ASSERT_EQ(audio.channel(0)[i], u * 100.0 + 63.0) << "sample " << i;
    }
    // One pull of the full 64 samples, which the bound needs in order to have a last sample to
    // hold.
    EXPECT_EQ(low->counts, std::vector<int>{64});

    const auto control = h.pull(
        UnipolarRangeMapper::Control::make({.in = 0.5, .low = low, .high = high, .curve = RangeCurve::linear()}),
        {0, 64});
    // The midpoint of 63 and 163.
    EXPECT_EQ(control.channel(0)[63], 113.0);
}

TEST(RangeMappingTest, ShortOrSilentGeneratorBoundReadsItsLastPulledSampleOrItsScalar) {
    GeneratorHarness h;
    auto high = TestSource::line({100.0}, 1.0);
    high->returnsAtMost = 10;  // 100 ... 109
    // With an input of 1 and a low of 0 the output equals the upper bound, so the result shows
    // directly which value was read.
    const auto shortBound = h.pull(
        UnipolarRangeMapper::Audio::make({.in = 1.0, .low = 0.0, .high = high, .curve = RangeCurve::linear()}),
        {0, 64});
    // The tenth and last sample the source delivered, not the 163 it would reach at sample 63.
    EXPECT_EQ(shortBound.channel(0)[63], 109.0);

    auto silent = TestSource::line({100.0}, 1.0);
    silent->returns = TestSource::Returns::noChannel;
    // A value found nowhere in the ramp, so the result can only come from the scalar read.
    silent->scalar = 7.0;
    const auto noChannel = h.pull(
        UnipolarRangeMapper::Audio::make({.in = 1.0, .low = 0.0, .high = silent, .curve = RangeCurve::linear()}),
        {0, 64});
    EXPECT_EQ(noChannel.channel(0)[63], 7.0);
}

TEST(RangeMappingTest, ComputesAllocateNothing) {
    GeneratorHarness h;
    std::vector<std::shared_ptr<Generator>> maps;
    for (const Family f : {Family::linLin, Family::linExp, Family::expLin, Family::expExp}) {
        maps.push_back(makeAudio(f, params(TestSource::sine({.frequency = 100.0}), {0.5, 2.0, 20.0, 2000.0})));
        maps.push_back(makeControl(f, params(TestSource::sine({.frequency = 100.0}), {0.5, 2.0, 20.0, 2000.0})));
    }
    auto shortInput = TestSource::constant(0.5);
    // 100 samples of 512 make one compute cover both delivered and missing input, and keep LinLin
    // off its whole-block path.
    shortInput->returnsAtMost = 100;
    maps.push_back(LinLin::Audio::make(params(shortInput, {0.0, 1.0, 2.0, 3.0})));
    // The curve of 0 lies inside the straight threshold, so both branches of that kind are run.
    for (const RangeCurve curve : {RangeCurve::power(2.0), RangeCurve::curve(3.0), RangeCurve::curve(0.0),
                                   RangeCurve::linear(), RangeCurve::exponential()}) {
        // Mixes a generator bound, a scalar bound and a generator mul; the four mappers built from
        // it share these sources.
        const CurveMapParameters p{.in = TestSource::sine({.frequency = 100.0}),
                               .low = TestSource::line({20.0}, 0.1),
                               .high = 2000.0,
                               .curve = curve,
                               .mul = TestSource::constant(0.5)};
        maps.push_back(RangeMapper::Audio::make(p));
        maps.push_back(RangeMapper::Control::make(p));
        maps.push_back(UnipolarRangeMapper::Audio::make(p));
        maps.push_back(UnipolarRangeMapper::Control::make(p));
    }
    for (int block = 0; block < 2; ++block) {
        // The segment is opened before the guard exists, so what this call allocates does not
        // count against the mappers.
        const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 512});
        // Already alive for the first of the two blocks, so allocation on first use falls within
        // its scope as well as later growth.
        AllocationGuard guard;
        for (const auto& map : maps) map->calculatedSamples(graph, 512);
    }
}

// ---- Catalogue -------------------------------------------------------------------

struct RowRecipe {
    const char* name;
    RateClass rateClass;
    std::function<std::shared_ptr<Generator>(GeneratorHarness&)> make;
};

// Generator inputs throughout, so the rows see the inputs pulled and resolved.
FourBoundMapParameters rowParams(Bounds b) {
    return {.in = TestSource::line({0.5}, 0.01), .inLo = b.inLo, .inHi = b.inHi, .outLo = b.outLo, .outHi = b.outHi};
}
CurveMapParameters curveRowParams(RangeCurve curve) {
    // The upper bound stays a plain number, so the curve rows mix a pulled bound with a scalar
    // one.
    return {.in = TestSource::line({0.1}, 0.01), .low = TestSource::constant(2.0), .high = 8.0, .curve = curve};
}

// Running the lambda to initialize a namespace-scope constant registers the rows before the tests
// run. Nothing reads the flag, hence the attribute.
[[maybe_unused]] const bool rangeMappingRows = [] {
    // The output range crosses 0, which suits LinLin alone: log(2 / -2) would be NaN in the
    // exponential families.
    const Bounds linear{0.0, 1.0, -2.0, 2.0};
    const Bounds exponential{0.5, 2.0, 20.0, 2000.0};
    // The factories capture the bounds by value, because the copies stored in the rows are called
    // after this lambda has returned.
    const std::vector<RowRecipe> rows{
        {"LinLin.Audio", RateClass::audio, [=](GeneratorHarness&) { return LinLin::Audio::make(rowParams(linear)); }},
        {"LinLin.Control", RateClass::controlBlockControl,
         [=](GeneratorHarness&) { return LinLin::Control::make(rowParams(linear)); }},
        {"LinExp.Audio", RateClass::audio,
         [=](GeneratorHarness&) { return LinExp::Audio::make(rowParams(exponential)); }},
        {"LinExp.Control", RateClass::controlBlockControl,
         [=](GeneratorHarness&) { return LinExp::Control::make(rowParams(exponential)); }},
        {"ExpLin.Audio", RateClass::audio,
         [=](GeneratorHarness&) { return ExpLin::Audio::make(rowParams(exponential)); }},
        {"ExpLin.Control", RateClass::controlBlockControl,
         [=](GeneratorHarness&) { return ExpLin::Control::make(rowParams(exponential)); }},
        {"ExpExp.Audio", RateClass::audio,
         [=](GeneratorHarness&) { return ExpExp::Audio::make(rowParams(exponential)); }},
        {"ExpExp.Control", RateClass::controlBlockControl,
         [=](GeneratorHarness&) { return ExpExp::Control::make(rowParams(exponential)); }},
        {"RangeMapper.Audio", RateClass::audio,
         [](GeneratorHarness&) { return RangeMapper::Audio::make(curveRowParams(RangeCurve::curve(-3.0))); }},
        {"RangeMapper.Control", RateClass::controlBlockControl,
         [](GeneratorHarness&) { return RangeMapper::Control::make(curveRowParams(RangeCurve::exponential())); }},
        {"UnipolarRangeMapper.Audio", RateClass::audio,
         [](GeneratorHarness&) { return UnipolarRangeMapper::Audio::make(curveRowParams(RangeCurve::power(3.0))); }},
        {"UnipolarRangeMapper.Control", RateClass::controlBlockControl,
         [](GeneratorHarness&) { return UnipolarRangeMapper::Control::make(curveRowParams(RangeCurve::linear())); }},
    };
    for (const RowRecipe& recipe : rows) {
        ConformanceRow row;
        row.name = recipe.name;
        row.make = recipe.make;
        row.rateClass = recipe.rateClass;
        // The temporary ends with this statement, so registering is the work of its constructor.
        // The row is moved, and a fresh one is made on each pass.
        ConformanceRowRegistrar{std::move(row)};
    }
    return true;
}();

}  // namespace
}  // namespace fuzzmoor::test

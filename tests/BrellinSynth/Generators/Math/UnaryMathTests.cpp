/*
 * Checks the one-input math generators, at audio and at control rate, against tables of inputs and
 * expected results. families() holds the main table: a row carries factories for its classes, the
 * values to feed and the tolerance, and the parameterised suites, the allocation test and the
 * conformance catalogue are built from it. In a test a factory builds a generator around x, the
 * harness computes a block, and sameValue() compares its samples with f(x). The control tests also
 * follow the ramp from 0 to the target. A new row thus reaches the suites and the catalogue
 * without further code.
 */
#include "BrellinSynth/Generators/Math/UnaryMath.h"

#include "BrellinSynth/Graph/Closure.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using Make = std::function<std::shared_ptr<Generator>(ValidGeneratorInput in, ValidGeneratorInput mul,
                                                       ValidGeneratorInput add)>;

// Turns a class into a plain factory value, so that the table can hold different classes side by
// side. G must be constructible from input, mul and add, in that order.
template <class G>
Make maker() {
    return [](ValidGeneratorInput in, ValidGeneratorInput mul, ValidGeneratorInput add) {
        return std::make_shared<G>(std::move(in), std::move(mul), std::move(add));
    };
}

// One table entry: the input and the result expected for it, before mul and add.
struct Value {
    double x;
    double fx;
};

struct Family {
    std::string name;
    Make audio;  ///< empty for DbAmp, which has no audio class
    // Set in every row, so callers invoke it without the check that `audio` needs.
    Make control;
    /// Over 0, -0.0, negatives, NaN and the infinities; a zero's sign counts.
    std::vector<Value> values;
    /// Units in the last place a result may be off (0: exactly).
    int ulps;
    /// What the audio class gives where its input has no sample.
    double withoutInput;
    /// f(1.5), where the control forms are tested.
    double atOneAndHalf;
};

/// Test names and failure messages show the family's name.
void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

// Fills a row that has both classes. The DbAmp row is written out as a plain Family because it has
// no Audio type to name here.
template <class Audio, class Control>
Family family(std::string name, std::vector<Value> values, int ulps, double withoutInput, double atOneAndHalf) {
    return Family{std::move(name), maker<Audio>(), maker<Control>(), std::move(values), ulps, withoutInput,
                  atOneAndHalf};
}

// Several entries sit at an edge of the double range. exp overflows above about 709.8 and
// underflows to 0 below about -745.1, hence 710 and -746; 6200 dB is 10^310, past the largest
// double. 0.49999999999999994 is the last double below 0.5, where rounding by adding 0.5 and
// taking the floor would give 1. The halves in Round go away from zero: 2.5 gives 3 and -2.5 gives
// -3. With 0 ulps, Tan and Tanh must match std::tan and std::tanh to the last bit.
const std::vector<Family>& families() {
    // A static local is built on the first call, whoever makes it. `catalogued` below already
    // calls while this file's globals are initialised, and the returned reference stays valid for
    // later callers.
    static const std::vector<Family> table{
        family<Abs::Audio, Abs::Control>(
            "Abs", {{0.0, 0.0}, {-0.0, 0.0}, {-2.5, 2.5}, {3.0, 3.0}, {nan, nan}, {inf, inf}, {-inf, inf}}, 0, 0.0,
            1.5),
        family<Ceil::Audio, Ceil::Control>("Ceil",
                                           {{0.0, 0.0}, {-0.0, -0.0}, {-0.5, -0.0}, {-2.5, -2.0}, {2.1, 3.0},
                                            {nan, nan}, {inf, inf}, {-inf, -inf}},
                                           0, 0.0, 2.0),
        family<Cos::Audio, Cos::Control>("Cos",
                                         {{0.0, 1.0}, {-0.0, 1.0}, {-1.0, std::cos(1.0)}, {M_PI, -1.0}, {nan, nan},
                                          {inf, nan}, {-inf, nan}},
                                         1, 1.0, std::cos(1.5)),
        family<Exp::Audio, Exp::Control>("Exp",
                                         {{0.0, 1.0}, {-0.0, 1.0}, {-1.0, std::exp(-1.0)}, {710.0, inf},
                                          {-746.0, 0.0}, {nan, nan}, {inf, inf}, {-inf, 0.0}},
                                         1, 1.0, std::exp(1.5)),
        family<Floor::Audio, Floor::Control>("Floor",
                                             {{0.0, 0.0}, {-0.0, -0.0}, {-2.5, -3.0}, {0.5, 0.0}, {2.9, 2.0},
                                              {nan, nan}, {inf, inf}, {-inf, -inf}},
                                             0, 0.0, 1.0),
        family<Log::Audio, Log::Control>("Log",
                                         {{0.0, -inf}, {-0.0, -inf}, {-1.0, nan}, {1.0, 0.0}, {10.0, std::log(10.0)},
                                          {nan, nan}, {inf, inf}, {-inf, nan}},
                                         1, 0.0, std::log(1.5)),
        family<Reciprocal::Audio, Reciprocal::Control>("Reciprocal",
                                                       {{0.0, inf}, {-0.0, -inf}, {-4.0, -0.25}, {2.0, 0.5},
                                                        {nan, nan}, {inf, 0.0}, {-inf, -0.0}},
                                                       0, 1.0, 1.0 / 1.5),
        family<Round::Audio, Round::Control>(
            "Round",
            {{0.0, 0.0}, {-0.0, -0.0}, {0.5, 1.0}, {-0.5, -1.0}, {1.5, 2.0}, {2.5, 3.0}, {-2.5, -3.0},
             {0.49999999999999994, 0.0}, {-0.49999999999999994, -0.0}, {-1.4, -1.0},
             // Above 2^52 every double is an integer and stays itself.
             {4503599627370497.0, 4503599627370497.0}, {nan, nan}, {inf, inf}, {-inf, -inf}},
            0, 0.0, 2.0),
        family<Sign::Audio, Sign::Control>("Sign",
                                           {{0.0, 0.0}, {-0.0, 0.0}, {-3.0, -1.0}, {1e-300, 1.0}, {nan, 0.0},
                                            {inf, 1.0}, {-inf, -1.0}},
                                           0, 0.0, 1.0),
        family<Sin::Audio, Sin::Control>("Sin",
                                         {{0.0, 0.0}, {-0.0, -0.0}, {-1.0, std::sin(-1.0)}, {nan, nan}, {inf, nan},
                                          {-inf, nan}},
                                         1, 0.0, std::sin(1.5)),
        family<Sqrt::Audio, Sqrt::Control>("Sqrt",
                                           {{0.0, 0.0}, {-0.0, -0.0}, {-1.0, nan}, {4.0, 2.0}, {nan, nan},
                                            {inf, inf}, {-inf, nan}},
                                           0, 0.0, std::sqrt(1.5)),
        family<Tan::Audio, Tan::Control>("Tan",
                                         {{0.0, 0.0}, {-0.0, -0.0}, {-1.0, std::tan(-1.0)}, {nan, nan}, {inf, nan},
                                          {-inf, nan}},
                                         0, 0.0, std::tan(1.5)),
        family<Tanh::Audio, Tanh::Control>("Tanh",
                                           {{0.0, 0.0}, {-0.0, -0.0}, {-1.0, std::tanh(-1.0)}, {30.0, 1.0},
                                            {nan, nan}, {inf, 1.0}, {-inf, -1.0}},
                                           0, 0.0, std::tanh(1.5)),
        Family{"DbAmp",
               {},
               maker<DbAmp::Control>(),
               {{-20.0, 0.1}, {0.0, 1.0}, {-0.0, 1.0}, {20.0, 10.0}, {-40.0, 0.01}, {6200.0, inf}, {nan, nan},
                {inf, inf}, {-inf, 0.0}},
               1,
               0.0,
               ::exp10(1.5 / 20.0)},
    };
    return table;
}

/// Ordered distance between two finite doubles of the same sign, in units in
/// the last place.
std::int64_t ulpDistance(double a, double b) {
    // Maps the bit patterns to integers that rise with the value, so neighbouring doubles differ
    // by 1. Negative doubles have the sign bit set and their patterns grow with the magnitude, so
    // they are mirrored: -0.0 has the pattern min and gets 0, as +0.0 does, and the smallest
    // negative denormal has min + 1 and gets -1.
    const auto key = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

/// NaN matches NaN, a zero must carry the expected sign, an infinity must
/// match exactly, anything else lie within `ulps`.
testing::AssertionResult sameValue(double actual, double expected, int ulps) {
    // The order of the cases matters. NaN compares unequal to itself and must be taken first.
    // Zeros need the sign test because -0.0 == 0.0 holds. Only finite values reach ulpDistance(),
    // since an infinity's bit pattern lies right next to the largest finite double and would pass
    // as 1 ulp away.
    const bool ok = std::isnan(expected) ? std::isnan(actual)
                    : expected == 0.0 || std::isinf(expected)
                        ? actual == expected && std::signbit(actual) == std::signbit(expected)
                        : std::isfinite(actual) && ulpDistance(actual, expected) <= ulps;
    if (ok) return testing::AssertionSuccess();
    // Hexadecimal shows the exact bits, so two values 1 ulp apart don't print alike. The stream is
    // then put back to its default float format.
    return testing::AssertionFailure() << std::hexfloat << actual << " is not " << expected << std::defaultfloat
                                       << " (" << ulps << " ulp)";
}

/// A source whose sample i is values[i].
std::shared_ptr<TestSource> sourceOf(const std::vector<Value>& values) {
    // The lambda keeps its own copy of the values, so the source may outlive the vector. Past the
    // end it yields 0.0, which a block longer than the table would read.
    return std::make_shared<TestSource>(1, [values](int, std::int64_t i) {
        return i < static_cast<std::int64_t>(values.size()) ? values[static_cast<std::size_t>(i)].x : 0.0;
    });
}

// Runs over the whole table. A test on this suite must check `audio` before calling it, because
// calling an empty std::function throws.
class UnaryMathFamily : public testing::TestWithParam<Family> {};

TEST_P(UnaryMathFamily, BothRatesGiveTheFunctionOfEveryValue) {
    const Family& f = GetParam();
    GeneratorHarness h;
    const int n = static_cast<int>(f.values.size());
    if (f.audio) {
        // The whole list goes through as one block, so special values sit beside ordinary ones and
        // a vector path has to get both right in the same pass. Mul 1 and add 0 leave f(x)
        // unchanged.
        const auto out = h.pull(f.audio(sourceOf(f.values), 1.0, 0.0), {.busOffset = 0, .length = n});
        ASSERT_EQ(out.channelCount(), 1);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(sameValue(out.channel(0)[i], f.values[i].fx, f.ulps)) << "audio, x = " << f.values[i].x;
    }
    // A one-sample compute ramps all the way: its only sample is the target.
    for (const Value& v : f.values) {
        // Each value gets a new generator, so its ramp starts from 0 and not from the previous
        // value's target.
        const auto out = h.pull(f.control(v.x, 1.0, 0.0), {.busOffset = 0, .length = 1});
        EXPECT_TRUE(sameValue(out.channel(0)[0], v.fx, f.ulps)) << "control, x = " << v.x;
    }
}

// Runs only over the rows that audioFamilies() lets through, so its tests call `audio` without a
// check.
class UnaryMathAudioFamily : public testing::TestWithParam<Family> {};

// A knob's block at rest is one value throughout, which the costly functions
// evaluate once: every sample still gets f of its value, and a block that
// changes only at its last sample gets it there too.
TEST_P(UnaryMathAudioFamily, AFlatBlockAndOneThatChangesAtItsEndGiveTheFunctionOfEverySample) {
    const Family& f = GetParam();
    GeneratorHarness h;
    for (std::size_t k = 0; k < f.values.size(); ++k) {
        const Value& v = f.values[k];
        // Pairs each value with the next one in the list. The modulo pairs the last entry with the
        // first, so every value serves once as the odd last sample.
        const Value& last = f.values[(k + 1) % f.values.size()];
        // Only sample 63, the last of the block, differs from the rest. A flatness test that
        // skipped the final sample would miss it. The lambda refers to the loop's locals, which is
        // enough because the source is pulled within the same pass.
        auto source = std::make_shared<TestSource>(1, [&](int, std::int64_t i) { return i == 63 ? last.x : v.x; });
        const auto flat = h.pull(f.audio(v.x, 1.0, 0.0), {.busOffset = 0, .length = 64});
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(sameValue(flat.channel(0)[i], v.fx, f.ulps)) << "x = " << v.x;
        const auto changed = h.pull(f.audio(source, 1.0, 0.0), {.busOffset = 0, .length = 64});
        EXPECT_TRUE(sameValue(changed.channel(0)[0], v.fx, f.ulps)) << "x = " << v.x;
        EXPECT_TRUE(sameValue(changed.channel(0)[63], last.fx, f.ulps)) << "x = " << last.x;
    }
}

// The fill is checked on the output and need not be f(0): Log's table maps 0.0 to -inf, yet its
// row expects 0.0 where input is missing, and Reciprocal expects 1.0 where f(0.0) is inf. It must
// match exactly, even in families allowed 1 ulp elsewhere.
TEST_P(UnaryMathAudioFamily, MissingInputSamplesReadAsTheFillValue) {
    const Family& f = GetParam();
    GeneratorHarness h;

    auto silent = std::make_shared<TestSource>(1, [](int, std::int64_t) { return 0.5; });
    silent->returns = TestSource::Returns::noChannel;
    const auto none = h.pull(f.audio(silent, 1.0, 0.0), {.busOffset = 0, .length = 64});
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(sameValue(none.channel(0)[i], f.withoutInput, 0)) << "sample " << i;

    // Only the first three values arrive in a block of 64, so samples 0 to 2 are f of them and 3
    // to 63 are the fill. Rows with an audio class need at least three values for this.
    const int held = 3;
    auto shortSource = sourceOf(f.values);
    shortSource->returnsAtMost = held;
    const auto tail = h.pull(f.audio(shortSource, 1.0, 0.0), {.busOffset = 0, .length = 64});
    for (int i = 0; i < held; ++i) EXPECT_TRUE(sameValue(tail.channel(0)[i], f.values[i].fx, f.ulps)) << i;
    for (int i = held; i < 64; ++i) ASSERT_TRUE(sameValue(tail.channel(0)[i], f.withoutInput, 0)) << "sample " << i;
}

// The control forms: the target is f of the input read once per compute, mul
// and add act on it before the ramp, and the ramp starts from 0.
TEST_P(UnaryMathFamily, ControlRampsOncePerControlBlockToTheScaledTarget) {
    const Family& f = GetParam();
    GeneratorHarness h({.controlBlockSize = 64});
    // The counter is shared, so copies of the closure made on the way into the generator still add
    // to the same count.
    auto reads = std::make_shared<int>(0);
    const Closure input{[reads](const SynthGraph&, std::int64_t) {
        ++*reads;
        return 1.5;
    }};
    auto g = f.control(input, 2.0, 1.0);
    // The cast to a reference throws if the control factory returned something that is not a
    // ControlGenerator, which fails the test.
    auto& control = dynamic_cast<ControlGenerator&>(*g);
    // For Abs this is 1.5 * 2 + 1 = 4, so the ramp below runs from 4/64 = 0.0625 at sample 0 to 4
    // at sample 63.
    const double target = f.atOneAndHalf * 2.0 + 1.0;

    const BlockResult out = g->calculatedSamples(h.beginSegment({.busOffset = 0, .length = 512}), 512);
    // 512 samples in control blocks of 64 make 8 computes, with one read of the input in each.
    EXPECT_EQ(*reads, 8);
    for (int i = 0; i < 63; ++i) ASSERT_DOUBLE_EQ(out.channel(0)[i], (i + 1) * target / 64.0) << "sample " << i;
    // Sample 63 ends the first ramp and must hit the target exactly. The seven later blocks ramp
    // from the target to the same target and so stay flat.
    for (int i = 63; i < 512; ++i) ASSERT_EQ(out.channel(0)[i], target) << "sample " << i;
    EXPECT_EQ(control.previousOutputValue(), target);

    // Noted so that the zero-length compute that follows can be seen to leave both the samples
    // behind `out` and the ramp's starting value alone.
    const double first = out.channel(0)[0];
    (void)g->computeSamples(h.beginSegment({.busOffset = 0, .length = 0}), 0);
    EXPECT_EQ(out.channel(0)[0], first);
    EXPECT_EQ(control.previousOutputValue(), target);
}

// GoogleTest puts this into the test's name, so a row's name must be unique and made of letters,
// digits or underscores.
std::string familyName(const testing::TestParamInfo<Family>& info) { return info.param.name; }

// Leaves out rows with an empty audio factory, as DbAmp's is.
std::vector<Family> audioFamilies() {
    std::vector<Family> withAudio;
    for (const Family& f : families())
        if (f.audio) withAudio.push_back(f);
    return withAudio;
}

INSTANTIATE_TEST_SUITE_P(Families, UnaryMathFamily, testing::ValuesIn(families()), familyName);
INSTANTIATE_TEST_SUITE_P(Families, UnaryMathAudioFamily, testing::ValuesIn(audioFamilies()), familyName);

// The vector members against libm, one element at a time, over wide ranges:
// exactly where the operation is exactly rounded, within 1 ulp elsewhere.
TEST(UnaryMathTest, VectorMembersEqualLibmPerElement) {
    // The captureless lambdas below convert to the `reference` pointer and pick the double
    // overload of each libm function.
    struct Case {
        std::string name;
        Make audio;
        double (*reference)(double);
        int ulps;
        std::function<double(std::int64_t i)> input;
    };
    // Runs from -862.595 at i = 0 to 859.475 at i = 511, so both signs and many fractions occur.
    const auto spread = [](std::int64_t i) { return (static_cast<double>(i) - 256.0) * 3.37 + 0.125; };
    // The inputs stay where the results are finite: sqrt gets 0 and up, exp runs from -698.88 to
    // 696.15, short of overflow, and log runs from about 10^-299.5 to 10^298.4. For sin and cos
    // the argument reaches about 10000 either way, which tests the reduction to one period.
    const std::vector<Case> cases{
        {"abs", maker<Abs::Audio>(), [](double x) { return std::fabs(x); }, 0, spread},
        {"ceil", maker<Ceil::Audio>(), [](double x) { return std::ceil(x); }, 0, spread},
        {"floor", maker<Floor::Audio>(), [](double x) { return std::floor(x); }, 0, spread},
        {"sqrt", maker<Sqrt::Audio>(), [](double x) { return std::sqrt(x); }, 0,
         [](std::int64_t i) { return static_cast<double>(i * i) * 0.37 + 0.013 * static_cast<double>(i); }},
        {"cos", maker<Cos::Audio>(), [](double x) { return std::cos(x); }, 1,
         [](std::int64_t i) { return (static_cast<double>(i) - 256.0) * 39.1 + 0.3; }},
        {"sin", maker<Sin::Audio>(), [](double x) { return std::sin(x); }, 1,
         [](std::int64_t i) { return (static_cast<double>(i) - 256.0) * 39.1 + 0.3; }},
        {"exp", maker<Exp::Audio>(), [](double x) { return std::exp(x); }, 1,
         [](std::int64_t i) { return (static_cast<double>(i) - 256.0) * 2.73; }},
        {"log", maker<Log::Audio>(), [](double x) { return std::log(x); }, 1,
         [](std::int64_t i) { return std::pow(10.0, (static_cast<double>(i) - 256.0) * 1.17); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto input = std::make_shared<TestSource>(1, [&c](int, std::int64_t i) { return c.input(i); });
        const auto out = h.pull(c.audio(input, 1.0, 0.0), {.busOffset = 0, .length = 512});
        for (int i = 0; i < 512; ++i) {
            // Computed by the same function that fed the source, so the reference sees the
            // identical double.
            const double x = c.input(i);
            ASSERT_TRUE(sameValue(out.channel(0)[i], c.reference(x), c.ulps)) << "x = " << x;
        }
    }
}

TEST(UnaryMathTest, AudioUsesChannelZeroAndAppliesMulAddAfterTheFunction) {
    GeneratorHarness h;
    // The second channel starts at 1000, so a generator that read or mixed it in would be far off
    // the expected 0.5 * i.
    auto stereo = std::make_shared<TestSource>(2, [](int c, std::int64_t i) {
        return c == 0 ? -0.5 * static_cast<double>(i) : 1000.0 + static_cast<double>(i);
    });
    auto abs = std::make_shared<Abs::Audio>(stereo);
    ASSERT_EQ(abs->outputChannelCount(), 1);
    const auto out = h.pull(abs, {.busOffset = 0, .length = 64});
    ASSERT_EQ(out.channelCount(), 1);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out.channel(0)[i], 0.5 * i) << "sample " << i;

    // A constant input is pulled too: every sample is f of it, then scaled.
    const auto scaled = h.pull(std::make_shared<Sqrt::Audio>(6.25, 4.0, -1.0), {.busOffset = 0, .length = 16});
    // sqrt(6.25) * 4 - 1 = 9. With the stage applied before the function it would be sqrt(24),
    // about 4.9.
    EXPECT_EQ(scaled.channel(0), std::vector<double>(16, 9.0));
}

TEST(UnaryMathTest, DbAmpControlRampsToUnityOnItsFirstBlockThenHolds) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto db = std::make_shared<DbAmp::Control>(0.0);
    const auto first = h.pull(db, {.busOffset = 0, .length = 512});
    for (int i = 0; i < 64; ++i) ASSERT_EQ(first.channel(0)[i], (i + 1) / 64.0) << "sample " << i;
    for (int i = 64; i < 512; ++i) ASSERT_EQ(first.channel(0)[i], 1.0) << "sample " << i;
    // The same generator is pulled again: its ramp now starts from the 1.0 it reached, so no
    // sample dips towards 0.
    const auto later = h.pull(db, {.busOffset = 0, .length = 512});
    EXPECT_EQ(later.channel(0), std::vector<double>(512, 1.0));
}

TEST(UnaryMathTest, ExpControlWithMulAndAddTargetsThree) {
    GeneratorHarness h({.controlBlockSize = 64});
    // The target is exp(0) * 2 + 1 = 3, so a 64-sample ramp starts at 3/64.
    auto e = std::make_shared<Exp::Control>(0.0, 2.0, 1.0);
    const auto out = h.pull(e, {.busOffset = 0, .length = 64});
    EXPECT_EQ(out.channel(0)[0], 3.0 / 64.0);
    EXPECT_EQ(out.channel(0)[63], 3.0);
    EXPECT_EQ(e->previousOutputValue(), 3.0);
    EXPECT_EQ(e->floatValue(h.graph()), 3.0);
}

// Generators are built and the segment is begun before the guard exists, so only the computes fall
// under it. Mul 2 and add 0.5 give the mul-add stage real work.
TEST(UnaryMathTest, ComputesAllocateNothing) {
    GeneratorHarness h;
    auto input = TestSource::line({-1.0}, 0.01);
    std::vector<std::shared_ptr<Generator>> generators;
    for (const Family& f : families()) {
        if (f.audio) generators.push_back(f.audio(input, 2.0, 0.5));
        generators.push_back(f.control(input, 2.0, 0.5));
    }
    const SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = 512});
    AllocationGuard guard;
    for (const auto& g : generators) (void)g->calculatedSamples(graph, 512);
}

// ---- Catalogue rows ------------------------------------------------------------

ConformanceRow audioRow(const Family& f) {
    ConformanceRow row;
    row.name = f.name + ".Audio";
    // The factory is copied into the lambda, so the row doesn't depend on the Family. The source
    // is created inside, which gives each generator made from the row an input of its own.
    row.make = [make = f.audio](GeneratorHarness&) { return make(TestSource::line({0.25}, 0.001), 1.0, 0.0); };
    row.rateClass = RateClass::audio;
    return row;
}

// The input is a plain number here, where the audio row feeds a changing signal.
ConformanceRow controlRow(const Family& f) {
    ConformanceRow row;
    row.name = f.name + ".Control";
    row.make = [make = f.control](GeneratorHarness&) { return make(0.25, 1.0, 0.0); };
    row.rateClass = RateClass::controlBlockControl;
    return row;
}

// The lambda is called on the spot to initialise a global, which registers the rows without any
// test running. The registrars are temporaries: their constructor does the work and nothing needs
// to keep them. The flag itself is never read, hence the attribute.
[[maybe_unused]] const bool catalogued = [] {
    for (const Family& f : families()) {
        if (f.audio) ConformanceRowRegistrar{audioRow(f)};
        ConformanceRowRegistrar{controlRow(f)};
    }
    return true;
}();

}  // namespace
}  // namespace fuzzmoor::test

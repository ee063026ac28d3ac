// Max, Min, Pow and the ring families, both rates, from one table of families.
#include "BrellinSynth/Generators/Math/Max.h"
#include "BrellinSynth/Generators/Math/Min.h"
#include "BrellinSynth/Generators/Math/Pow.h"
#include "BrellinSynth/Generators/Math/Ring1.h"
#include "BrellinSynth/Generators/Math/Ring2.h"
#include "BrellinSynth/Generators/Math/Ring3.h"
#include "BrellinSynth/Generators/Math/Ring4.h"
#include "BrellinSynth/Graph/Closure.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using Make = std::function<std::shared_ptr<Generator>(ValidGeneratorInput a, ValidGeneratorInput b,
                                                      ValidGeneratorInput mul, ValidGeneratorInput add)>;

// Pairs both rates of a class with the plain function they should compute, so each test can run
// over every family and derive its expected values from f.
struct Family {
    std::string name;
    Make audio;
    Make control;
    double (*f)(double a, double b);
    /// Pow's audio form reads its second input once per compute.
    bool secondPerCompute = false;
};

// Wraps a class in the common factory signature, so that differently typed generators fit in one
// table.
template <class Class>
Make twoInputs() {
    return [](ValidGeneratorInput a, ValidGeneratorInput b, ValidGeneratorInput mul, ValidGeneratorInput add) {
        return std::make_shared<Class>(TwoInputParameters{.a = a, .b = b, .mul = mul, .add = add});
    };
}

// The same adapter for Pow, whose parameters are named base and exponent: a becomes the base and b
// the exponent.
template <class Class>
Make baseAndExponent() {
    return [](ValidGeneratorInput a, ValidGeneratorInput b, ValidGeneratorInput mul, ValidGeneratorInput add) {
        return std::make_shared<Class>(Pow::Parameters{.base = a, .exponent = b, .mul = mul, .add = add});
    };
}

// std::pow is a set of overloads; this wrapper gives the table one function with the exact pointer
// type it needs.
double power(double a, double b) { return std::pow(a, b); }

// Built on the first call, so the registration below can use it during static initialization. The
// vector is const and lives until exit, so references to its rows stay valid.
const std::vector<Family>& families() {
    static const std::vector<Family> all{
        {"Max", twoInputs<Max::Audio>(), twoInputs<Max::Control>(), Max::of},
        {"Min", twoInputs<Min::Audio>(), twoInputs<Min::Control>(), Min::of},
        {"Pow", baseAndExponent<Pow::Audio>(), baseAndExponent<Pow::Control>(), power, true},
        {"Ring1", twoInputs<Ring1::Audio>(), twoInputs<Ring1::Control>(), Ring1::of},
        {"Ring2", twoInputs<Ring2::Audio>(), twoInputs<Ring2::Control>(), Ring2::of},
        {"Ring3", twoInputs<Ring3::Audio>(), twoInputs<Ring3::Control>(), Ring3::of},
        {"Ring4", twoInputs<Ring4::Audio>(), twoInputs<Ring4::Control>(), Ring4::of},
    };
    return all;
}

const Family& family(const std::string& name) {
    for (const Family& f : families())
        if (f.name == name) return f;
    // A misspelled name in a case table stops the test with that name instead of running the wrong
    // family.
    throw std::invalid_argument(name);
}

// Equal as stored: NaN matches NaN, and -0 does not match +0.
bool sameDouble(double x, double y) {
    // NaN has to be settled first, since x == y is false for it; one NaN against a number is a
    // mismatch.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    // 0.0 == -0.0 is true, so only the sign bit tells the two zeros apart.
    return x == y && std::signbit(x) == std::signbit(y);
}

// ---- Catalogue ---------------------------------------------------------------

[[maybe_unused]] const bool catalogued = [] {
    for (const Family& f : families()) {
        ConformanceRow audio;
        audio.name = f.name + ".Audio";
        // Copies the factory into the row and builds a new source on each call, so generators made
        // from the same row share no input.
        audio.make = [make = f.audio](GeneratorHarness&) { return make(TestSource::line({0.5}, 0.01), 2.0, 1.0, 0.0); };
        audio.rateClass = RateClass::audio;
        static_cast<void>(ConformanceRowRegistrar{audio});

        ConformanceRow control;
        control.name = f.name + ".Control";
        control.make = [make = f.control](GeneratorHarness&) { return make(0.5, 2.0, 1.0, 0.0); };
        control.rateClass = RateClass::controlBlockControl;
        static_cast<void>(ConformanceRowRegistrar{control});
    }
    return true;
}();

// ---- Values at the edges -----------------------------------------------------

struct ValueCase {
    std::string family;
    double a;
    double b;
    double expected;
};

// NaN in first place is kept, while NaN in second place loses to the first operand. On a tie
// between zeros Max gives the second operand and Min the first. Swapped operands pin the asymmetry
// of Ring1, with 0.5 * 2 + 2 = 3 against 2 * 0.5 + 0.5 = 1.5, and of Ring4. Pow follows std::pow:
// a negative base with a fractional exponent is NaN, and NaN to the power 0 is 1.
const std::vector<ValueCase> valueCases{
    {"Max", nan, 1.0, nan},       {"Max", 1.0, nan, 1.0},     {"Max", 0.0, -0.0, -0.0},   {"Max", -0.0, 0.0, 0.0},
    {"Max", -3.0, 2.0, 2.0},      {"Min", nan, 1.0, nan},     {"Min", 1.0, nan, 1.0},     {"Min", 0.0, -0.0, 0.0},
    {"Min", -3.0, 2.0, -3.0},     {"Pow", -8.0, 1.0 / 3.0, nan}, {"Pow", -2.0, 3.0, -8.0}, {"Pow", 0.0, -1.0, inf},
    {"Pow", nan, 0.0, 1.0},       {"Ring1", 0.5, 2.0, 3.0},   {"Ring1", 2.0, 0.5, 1.5},   {"Ring2", 2.0, 3.0, 11.0},
    {"Ring3", -2.0, 3.0, 12.0},   {"Ring4", 2.0, 3.0, 6.0},   {"Ring4", 3.0, 2.0, 12.0},
};

TEST(TwoInputMathTest, BothRatesGiveTheFamilyFunctionAtTheEdges) {
    for (const ValueCase& c : valueCases) {
        SCOPED_TRACE(c.family + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
        const Family& f = family(c.family);
        GeneratorHarness h({.controlBlockSize = 64});
        // Generator inputs at audio rate, so both are pulled; constants at control rate.
        const auto audio = h.pull(f.audio(TestSource::constant(c.a), TestSource::constant(c.b), 1.0, 0.0), {0, 64});
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(sameDouble(audio.channel(0)[i], c.expected)) << audio.channel(0)[i];
        const auto control = h.pull(f.control(c.a, c.b, 1.0, 0.0), {0, 64});
        // Only the last sample is the function's value; the ones before it are the ramp from 0.
        EXPECT_TRUE(sameDouble(control.channel(0)[63], c.expected)) << control.channel(0)[63];
    }
}

TEST(TwoInputMathTest, AudioPullsBothInputsFirstFirstAndAppliesMulAdd) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        GeneratorHarness h;
        std::vector<std::string> log;
        auto a = TestSource::line({1.0}, 0.125);
        // A slope of 0 keeps this input at 2, so the expected values hold for Pow too, which reads
        // its exponent once.
        auto b = TestSource::line({2.0}, 0.0);
        // Both sources append to one list, so it records the order between them; the names set
        // below tell them apart.
        a->log = b->log = &log;
        a->name = "a";
        b->name = "b";
        auto mul = TestSource::line({3.0}, -0.5);
        const auto pulled = h.pull(f.audio(a, b, mul, 0.25), {.busOffset = 100, .length = 40});
        // Each input is pulled once, with a before b.
        EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(pulled.channel(0)[i], f.f(a->at(0, i), 2.0) * mul->at(0, i) + 0.25) << "sample " << i;
    }
}

TEST(TwoInputMathTest, MissingSamplesOfEitherInputReadZero) {
    // Makes a new source on each call, cycling through -1, 2, NaN and -0.5, so negative numbers
    // and NaN meet the missing zeros.
    auto signs = [] {
        return std::make_shared<TestSource>(1, [](int, std::int64_t i) {
            const double values[] = {-1.0, 2.0, nan, -0.5};
            return values[i % 4];
        });
    };
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        GeneratorHarness h;
        // The 7 must never appear in a result: the source delivers no channel, and the mapper has
        // to read 0 instead.
        auto silent = TestSource::constant(7.0);
        silent->returns = TestSource::Returns::noChannel;
        auto shortFirst = signs();
        shortFirst->returnsAtMost = 3;
        const auto noSecond = h.pull(f.audio(signs(), silent, 1.0, 0.0), {0, 8});
        const auto noFirst = h.pull(f.audio(silent, signs(), 1.0, 0.0), {0, 8});
        const auto shortOne = h.pull(f.audio(shortFirst, 0.5, 1.0, 0.0), {0, 8});
        for (int i = 0; i < 8; ++i) {
            const double x = signs()->at(0, i);
            ASSERT_TRUE(sameDouble(noSecond.channel(0)[i], f.f(x, 0.0))) << i;
            // Pow holds its exponent at the block's first sample, -1, so with a missing base each
            // sample is 0^-1 = inf. The other families follow the second input sample by sample.
            const double second = f.secondPerCompute ? signs()->at(0, 0) : x;
            ASSERT_TRUE(sameDouble(noFirst.channel(0)[i], f.f(0.0, second))) << i;
            ASSERT_TRUE(sameDouble(shortOne.channel(0)[i], f.f(i < 3 ? x : 0.0, 0.5))) << i;
        }
    }
    // The clamp the granular reverb leans on: negatives to 0, NaN kept.
    GeneratorHarness h;
    auto silent = TestSource::constant(7.0);
    silent->returns = TestSource::Returns::noChannel;
    // Max against a missing second input is Max against 0: -1 and -0.5 become 0, 2 passes, and NaN
    // stays because it is the first operand.
    const auto clamped = h.pull(family("Max").audio(signs(), silent, 1.0, 0.0), {0, 4});
    EXPECT_EQ(clamped.channel(0)[0], 0.0);
    EXPECT_EQ(clamped.channel(0)[1], 2.0);
    EXPECT_TRUE(std::isnan(clamped.channel(0)[2]));
    EXPECT_EQ(clamped.channel(0)[3], 0.0);
}

TEST(PowAudioTest, ExponentActsByItsBlockValueReadAfterTheBase) {
    GeneratorHarness h;
    std::vector<std::string> log;
    auto base = TestSource::line({2.0}, 0.0);
    auto exponent = TestSource::line({3.0}, 1.0);  // 3, 4, 5, ... within the block
    base->log = exponent->log = &log;
    base->name = "base";
    exponent->name = "exponent";
    auto pow = std::make_shared<Pow::Audio>(Pow::Parameters{.base = base, .exponent = exponent, .mul = 2.0, .add = 1.0});
    const auto pulled = h.pull(pow, {0, 32});
    EXPECT_EQ(log, (std::vector<std::string>{"base", "exponent"}));
    // 2^3 * 2 + 1 = 17 throughout, though the exponent source climbs to 34 within the block.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(pulled.channel(0)[i], 17.0) << i;
}

// ---- Control forms -----------------------------------------------------------

TEST(TwoInputMathControlTest, RampsFromZeroToTheTargetAfterMulAdd) {
    // Min of 3 and 5 with mul 2 and add 1 targets 7.
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        GeneratorHarness h({.controlBlockSize = 64});
        // The factory returns the general base type, and the ramp's stored end value is reached
        // through ControlGenerator.
        auto control = std::dynamic_pointer_cast<ControlGenerator>(f.control(3.0, 5.0, 2.0, 1.0));
        ASSERT_NE(control, nullptr);
        const double target = f.f(3.0, 5.0) * 2.0 + 1.0;
        if (f.name == "Min") {
            EXPECT_EQ(target, 7.0);
        }
        const auto first = h.pull(control, {0, 64});
        // Target times step over 64 may round differently from the generator's own arithmetic, so
        // this allows a few units in the last place; the end point is checked exactly below.
        for (int i = 0; i < 64; ++i) ASSERT_DOUBLE_EQ(first.channel(0)[i], target * (i + 1) / 64.0) << i;
        EXPECT_EQ(first.channel(0)[63], target);
        EXPECT_EQ(control->previousOutputValue(), target);

        // Count 0 writes nothing and keeps where the ramp ended.
        const BlockResult before = control->calculatedSamples(h.graph(), 64);
        // Copied out as a number before the zero-count call, so the later comparison does not
        // depend on who owns the block's storage.
        const double kept = before.channel(0)[5];
        (void)control->computeSamples(h.beginSegment({64, 0}), 0);
        EXPECT_EQ(before.channel(0)[5], kept);
        EXPECT_EQ(control->previousOutputValue(), target);
    }
}

TEST(TwoInputMathControlTest, LongSegmentComputesOncePerControlBlock) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.name);
        GeneratorHarness h({.controlBlockSize = 64});
        // The first input reads 1, 2, 3, ...: one more each time a compute reads it.
        auto reads = std::make_shared<int>(0);
        // Returns the number of the read, so the output shows which read each control block used,
        // not just how many there were.
        const Closure counting{[reads](const SynthGraph&, std::int64_t) { return static_cast<double>(++*reads); }};
        auto control = f.control(counting, 1.5, 2.0, 1.0);
        const auto pulled = h.pull(control, {0, 512});
        // One read for each of the 512 / 64 = 8 control blocks; a second read within a block would
        // also shift the values checked below.
        EXPECT_EQ(*reads, 8);
        // Block k ends at sample 64k - 1 on its own target. For Min, block 1 gives 1 * 2 + 1 = 3,
        // and the later blocks stay at 1.5 * 2 + 1 = 4.
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(pulled.channel(0)[64 * k - 1], f.f(k, 1.5) * 2.0 + 1.0) << "control block " << k;
    }
}

}  // namespace
}  // namespace fuzzmoor::test

/*
 * Checks two decay envelopes at audio rate and at control rate. Decay adds the input to a state
 * that shrinks by a fixed factor per step; Decay2 subtracts a second such section, timed by the
 * attack, from the first. One table describes the four classes and feeds the conformance rows as
 * well as the parameterized tests. Its entries build a generator and read back the states it
 * carries between blocks, which must become exact zeros once they fall below a floor.
 */
#include "BrellinSynth/Generators/Filters/Decay.h"
#include "BrellinSynth/Generators/Filters/Decay2.h"

#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The natural logarithm of 0.001. Divided by the number of steps in the decay time and passed to
// exp, it gives the factor per step: for 93.75 steps about 0.929.
constexpr double lnOneThousandth = -6.907755278982137;

/// The four classes from one set of inputs; Decay takes `decay` only.
struct DecayClass {
    const char* name;
    bool control;
    // Takes both times for every class so that tests can loop over the table. The Decay entries
    // ignore the attack.
    std::function<std::shared_ptr<Generator>(ValidGeneratorInput in, ValidGeneratorInput attack, ValidGeneratorInput decay)> make;
    std::function<std::vector<double>(Generator&)> states;
};

template <class G>
std::vector<double> decayState(Generator& g) {
    // The cast to a reference throws std::bad_cast if a table entry pairs this reader with the
    // wrong class, so a mistake there fails the test instead of reading a wrong object.
    return {dynamic_cast<G&>(g).state()};
}
template <class G>
std::vector<double> decay2States(Generator& g) {
    auto& d = dynamic_cast<G&>(g);
    return {d.attackState(), d.decayState()};
}

const std::vector<DecayClass>& decayClasses() {
    // A local static is built on first use, which makes the table ready for the registrations that
    // run before main, whatever their order. Keep the order of the entries: one test takes
    // Decay2.Audio by its index, 2.
    static const std::vector<DecayClass> classes = {
        {"Decay.Audio", false,
         [](ValidGeneratorInput in, ValidGeneratorInput, ValidGeneratorInput decay) -> std::shared_ptr<Generator> {
             return std::make_shared<Decay::Audio>(Decay::Parameters{.in = in, .decayTime = decay});
         },
         decayState<Decay::Audio>},
        {"Decay.Control", true,
         [](ValidGeneratorInput in, ValidGeneratorInput, ValidGeneratorInput decay) -> std::shared_ptr<Generator> {
             return std::make_shared<Decay::Control>(Decay::Parameters{.in = in, .decayTime = decay});
         },
         decayState<Decay::Control>},
        {"Decay2.Audio", false,
         [](ValidGeneratorInput in, ValidGeneratorInput attack, ValidGeneratorInput decay) -> std::shared_ptr<Generator> {
             return std::make_shared<Decay2::Audio>(Decay2::Parameters{.in = in, .attackTime = attack, .decayTime = decay});
         },
         decay2States<Decay2::Audio>},
        {"Decay2.Control", true,
         [](ValidGeneratorInput in, ValidGeneratorInput attack, ValidGeneratorInput decay) -> std::shared_ptr<Generator> {
             return std::make_shared<Decay2::Control>(Decay2::Parameters{.in = in, .attackTime = attack, .decayTime = decay});
         },
         decay2States<Decay2::Control>},
    };
    return classes;
}

// The lambda runs during static initialization and registers one row per table entry. The bool
// exists only to trigger it. The row's factory keeps its own copy of the entry.
[[maybe_unused]] const bool decayRows = [] {
    for (const DecayClass& c : decayClasses()) {
        ConformanceRow row;
        row.name = c.name;
        row.make = [c](GeneratorHarness&) { return c.make(TestSource::sine({.frequency = 441.0}), 0.01, 0.2); };
        row.rateClass = c.control ? RateClass::blockRateControl : RateClass::audio;
        ConformanceRowRegistrar{std::move(row)};
    }
    return true;
}();

// Pulls one after another from the same generator, so its state carries over and the joined
// samples form one continuous run. Only channel 0 is kept.
std::vector<double> pullBlocks(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks, int length = 512) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<double> block = h.pull(g, GeneratorHarness::Segment{.length = length}).channel(0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::shared_ptr<TestSource> runningImpulse() {
    auto in = TestSource::impulse();
    // Keeps the index counting across blocks, so the impulse sounds once and is not repeated at
    // the start of each block.
    in->running = true;
    return in;
}

// ---- Audio rate --------------------------------------------------------------

TEST(DecayAudioTest, AnImpulseFallsByTheSixtyDecibelFactorAndReachesAThousandthAfterTheTime) {
    GeneratorHarness h;
    auto decay = std::make_shared<Decay::Audio>(Decay::Parameters{.in = runningImpulse(), .decayTime = 1.0});
    // 94 blocks of 512 are 48128 samples, just enough to include sample 48000, one second at this
    // rate.
    const std::vector<double> out = pullBlocks(h, decay, 94);
    const double c = std::pow(0.001, 1.0 / 48000.0);
    EXPECT_EQ(out[0], 1.0);
    // The ratio of neighbouring samples is the factor itself. The stride of 997 spreads the checks
    // over the whole second.
    for (int n = 1; n <= 48000; n += 997) ASSERT_NEAR(out[n] / out[n - 1], c, 1e-15) << "sample " << n;
    EXPECT_NEAR(out[48000], 0.001, 1e-12);
}

TEST(DecayAudioTest, TimesAtOrBelowZeroPassTheInputAndTimesUnderOneSampleGiveAThousandth) {
    for (const double time : {0.0, -2.0, nan}) {
        SCOPED_TRACE(testing::Message() << "time " << time);
        GeneratorHarness h;
        // The input cycles through about -0.4, 0.1 and 0.6. It is never zero, so anything left
        // over from an earlier sample would show in the exact comparison.
        auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return (i % 3 - 1) * 0.5 + 0.1; });
        auto decay = std::make_shared<Decay::Audio>(Decay::Parameters{.in = in, .decayTime = time, .mul = 2.0});
        const std::vector<double> out = pullBlocks(h, decay, 1, 16);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(out[i], 2.0 * in->at(0, i)) << "sample " << i;
    }
    GeneratorHarness h;
    // This is 0.48 of a sample. Used as it stands it would give a factor of about 5.6e-7, but the
    // expected 0.001 shows that the time counts as one full sample.
    auto decay = std::make_shared<Decay::Audio>(Decay::Parameters{.in = runningImpulse(), .decayTime = 0.00001});
    const std::vector<double> out = pullBlocks(h, decay, 1, 3);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_NEAR(out[1], 0.001, 1e-18);
    EXPECT_NEAR(out[2], 1e-6, 1e-21);
}

TEST(Decay2AudioTest, AnImpulseGivesZeroThenARiseAndTheSlowFall) {
    GeneratorHarness h;
    auto env = std::make_shared<Decay2::Audio>(
        Decay2::Parameters{.in = runningImpulse(), .attackTime = 0.01, .decayTime = 1.0});
    const std::vector<double> out = pullBlocks(h, env, 94);
    // Both sections start at 1 on the impulse and cancel.
    EXPECT_EQ(out[0], 0.0);
    const auto peak = std::max_element(out.begin(), out.end());
    // The output is the slow fall minus the fast one. With 480 and 48000 samples the difference is
    // largest near sample 323, at about 0.945, which fits the limits below.
    const auto peakAt = peak - out.begin();
    EXPECT_GT(peakAt, 10);
    EXPECT_LT(peakAt, 480);  // within the attack time
    EXPECT_GT(*peak, 0.9);
    for (auto n = 1; n <= peakAt; ++n) ASSERT_GT(out[n], out[n - 1]) << "sample " << n;
    for (auto n = peakAt + 1; n <= 48000; ++n) ASSERT_LT(out[n], out[n - 1]) << "sample " << n;
    // By then the attack integrator is long gone: the decay's thousandth.
    EXPECT_NEAR(out[48000], 0.001, 1e-12);
}

TEST(Decay2AudioTest, AnAttackLongerThanTheDecayGoesNegative) {
    GeneratorHarness h;
    auto env = std::make_shared<Decay2::Audio>(
        Decay2::Parameters{.in = runningImpulse(), .attackTime = 0.1, .decayTime = 0.01});
    const std::vector<double> out = pullBlocks(h, env, 2);
    EXPECT_EQ(out[0], 0.0);
    // The subtracted section now falls more slowly and stays the larger one. At the last sample it
    // is still about 0.23 while the decay section has almost gone.
    for (int n = 1; n < 1024; ++n) ASSERT_LT(out[n], 0.0) << "sample " << n;
}

TEST(DecayAudioTest, AShortTimeGeneratorHoldsItsLastSampleAndTimesMix) {
    // 0 (pass-through) for three samples, then `seconds`; the short generator
    // stops after its fourth sample and must hold it.
    auto times = [](double seconds, std::optional<int> returnsAtMost) {
        // The fourth sample, index 3, is the first with the real time. A source cut after four
        // samples therefore ends on the value to hold; falling back to zero would turn the rest
        // into pass-through.
        auto g = std::make_shared<TestSource>(1, [seconds](int, std::int64_t i) { return i < 3 ? 0.0 : seconds; });
        g->returnsAtMost = returnsAtMost;
        return g;
    };
    auto in = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 40 == 0 ? 1.0 : 0.0; });
    for (const DecayClass& c : decayClasses()) {
        if (c.control) continue;
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        // Every generator below is pulled within this one segment, so they see the same input
        // samples and can be compared exactly.
        h.beginSegment({.length = 512});
        const std::vector<double> full =
            h.pullAgain(c.make(in, times(0.001, std::nullopt), times(0.005, std::nullopt))).channel(0);
        EXPECT_EQ(h.pullAgain(c.make(in, times(0.001, 4), times(0.005, std::nullopt))).channel(0), full);
        EXPECT_EQ(h.pullAgain(c.make(in, times(0.001, std::nullopt), times(0.005, 4))).channel(0), full);
        // Guards against an empty comparison. Sample 40 carries an impulse and sample 41 none, so
        // pass-through would give 0 here.
        EXPECT_NE(full[41], 0.0);
    }
    // Decay2 with one time a generator and the other a constant.
    GeneratorHarness h;
    h.beginSegment({.length = 512});
    const DecayClass& decay2 = decayClasses()[2];
    const std::vector<double> constants = h.pullAgain(decay2.make(in, 0.002, 0.02)).channel(0);
    EXPECT_EQ(h.pullAgain(decay2.make(in, TestSource::constant(0.002), 0.02)).channel(0), constants);
    EXPECT_EQ(h.pullAgain(decay2.make(in, 0.002, TestSource::constant(0.02))).channel(0), constants);
}

TEST(DecayAudioTest, MissingInputSamplesReadAsZero) {
    GeneratorHarness h;
    auto in = TestSource::constant(0.75);
    in->returnsAtMost = 2;
    // A time of 0 leaves no tail, so the missing samples show up directly as zeros.
    auto decay = std::make_shared<Decay::Audio>(Decay::Parameters{.in = in, .decayTime = 0.0});
    EXPECT_EQ(pullBlocks(h, decay, 1, 4), (std::vector<double>{0.75, 0.75, 0.0, 0.0}));
    in->returns = TestSource::Returns::noChannel;
    EXPECT_EQ(pullBlocks(h, decay, 1, 4), std::vector<double>(4, 0.0));
}

// ---- Both rates ----------------------------------------------------------------

class DecayClassTest : public testing::TestWithParam<DecayClass> {};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecayClass. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const DecayClass& c, std::ostream* os) { *os << c.name; }

TEST_P(DecayClassTest, SilenceAfterAnImpulseSettlesToExactZeros) {
    const DecayClass& c = GetParam();
    GeneratorHarness h;
    // Short times: the states fall far below 1e-30 but stay normal numbers,
    // so only the flush makes them 0.
    auto env = c.make(runningImpulse(), 0.0002, 0.0004);
    // At audio rate one block is 512 steps, and the slower section, 19.2 samples long, falls to
    // about 1e-80. A control class takes one step per pull and needs many pulls.
    pullBlocks(h, env, c.control ? 60 : 1);
    for (const double state : c.states(*env)) EXPECT_EQ(state, 0.0);
    EXPECT_EQ(pullBlocks(h, env, 1), std::vector<double>(512, 0.0));

    // Below the floor: output as computed, carried as 0.
    auto faint = c.make(TestSource::constant(3e-31), 0.0, 0.0);
    const std::vector<double> faintOut = pullBlocks(h, faint, 1, 8);
    for (const double state : c.states(*faint)) EXPECT_EQ(state, 0.0);
    // Decay passes the faint input itself; Decay2's two equal sections cancel.
    const bool isDecay2 = std::string(c.name).starts_with("Decay2");
    EXPECT_EQ(faintOut, std::vector<double>(8, isDecay2 ? 0.0 : 3e-31));
}

TEST(Decay2AudioTest, TheStatesRunUnflushedWithinTheBlock) {
    // Attack 0 follows the input; a decay under one sample (c = 0.001) adds a
    // thousandth of its state each sample. With the input at 3e-31 both states
    // stay below the floor: flushed per sample the output would be -3e-31.
    GeneratorHarness h;
    auto env = std::make_shared<Decay2::Audio>(
        Decay2::Parameters{.in = TestSource::constant(3e-31), .attackTime = 0.0, .decayTime = 1e-6});
    const std::vector<double> out = pullBlocks(h, env, 1, 4);
    // Both states equal the input at first and cancel. One sample later the decay state is 3e-31 *
    // 1.001 and the attack state 3e-31, which leaves 3e-34, inside the limits below.
    EXPECT_EQ(out[0], 0.0);
    for (int i = 1; i < 4; ++i) {
        EXPECT_GT(out[i], 2.9e-34) << "sample " << i;
        EXPECT_LT(out[i], 3.1e-34) << "sample " << i;
    }
    EXPECT_EQ(env->attackState(), 0.0);
    EXPECT_EQ(env->decayState(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Classes, DecayClassTest, testing::ValuesIn(decayClasses()));

// ---- Control rate ----------------------------------------------------------------

TEST(DecayControlTest, OneSecondFallsByAThousandthOver93point75Computes) {
    GeneratorHarness h({.controlBlockSize = 64});
    auto in = TestSource::constant(0.0);
    // The control class reads this scalar and not the samples, which are 0. The first output of
    // 0.5 is the scalar times mul.
    in->scalar = 1.0;
    auto decay = std::make_shared<Decay::Control>(Decay::Parameters{.in = in, .decayTime = 1.0, .mul = 0.5});
    EXPECT_EQ(pullBlocks(h, decay, 1), std::vector<double>(512, 0.5));
    in->scalar = 0.0;
    // The factor is per compute and rests on 48000 / 512 = 93.75 computes a second, although the
    // control block size is set to 64 here.
    const double c = std::exp(lnOneThousandth / 93.75);
    double expected = 1.0;
    for (int k = 1; k <= 10; ++k) {
        // The product is built up step by step like the generator's state, because exact equality
        // would not survive a different rounding from std::pow.
        expected *= c;
        // Odd computes pull 64 samples and even ones 512. Both must advance the state by one step:
        // the length does not enter the decay.
        const std::vector<double> out = pullBlocks(h, decay, 1, k % 2 == 0 ? 512 : 64);
        ASSERT_EQ(out, std::vector<double>(out.size(), 0.5 * expected)) << "compute " << k;
        EXPECT_EQ(decay->previousOutputValue(), 0.5 * expected);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

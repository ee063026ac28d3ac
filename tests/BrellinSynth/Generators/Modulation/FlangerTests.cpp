/*
 * Checks a one-channel flanger, a swept delay whose tap is fed back into its own line, against
 * outputs worked out by hand or against a second instance. A ramp at mix 1 without feedback makes
 * the output a direct reading of the delay, an impulse turns the feedback into a row of echoes,
 * and noise serves for comparing mixes, block splits and parameter sources. Each render gets a
 * harness and a flanger of its own, since line contents and LFO phase last from block to block.
 * Blocks are 512 samples at 48000 Hz.
 */
#include "BrellinSynth/Generators/Modulation/Flanger.h"

#include "tests/BrellinSynth/Generators/Modulation/ModulationTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace modulation;

// Passes a full parameter set on, for tests that set mul and add or use generators as settings.
// The overload below covers constant sweeps.
std::shared_ptr<Flanger::Audio> flanger(const Flanger::Parameters& parameters) {
    return std::make_shared<Flanger::Audio>(parameters);
}

/// A flanger on `input` with the sweep's constants.
std::shared_ptr<Flanger::Audio> flanger(const ValidGeneratorInput& input, const Sweep& s, double feedback,
                                        double mix) {
    return flanger({.input = input,
                    .delayTime = s.delayTime,
                    .depth = s.depth,
                    .rate = s.rate,
                    .feedback = feedback,
                    .mix = mix,
                    .sampleRate = sampleRate,
                    .maxDelayTime = s.maxDelayTime});
}

FUZZMOOR_CONFORMANCE_ROW(FlangerAudio) {
    ConformanceRow row;
    row.name = "Flanger.Audio";
    // These settings stay inside their limits: feedback 0.5 is below the 0.9 ceiling, and 0.002 s
    // at depth 0.5 sweeps 48 to 144 samples of a 480-sample line.
    row.make = [](GeneratorHarness&) {
        return flanger({.input = TestSource::sine({.frequency = 441.0}),
                        .delayTime = 0.002,
                        .depth = 0.5,
                        .rate = 0.5,
                        .feedback = 0.5,
                        .mix = 0.5,
                        .sampleRate = sampleRate,
                        .maxDelayTime = 0.01});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// ---- Read position -------------------------------------------------------------

// Without feedback, on a ramp x[n] = n at mix 1, the output is n - d: the read
// position itself against the sweep worked out from the settings.
TEST(FlangerTest, TheTapReadsAtTheSweptDelay) {
    struct Case {
        const char* name;
        Sweep sweep;
        double shortest;
        double longest;
        // Enough for the line to fill and the sweep to complete. The 0.1 s line fills at sample
        // 4801 and its 10 Hz cycle lasts 4800 more, which 20 blocks (10240 samples) hold and 4
        // (2048) do not.
        int blocks = 4;
    };
    // The tap sits at D (1 + depth x LFO), held between 1 sample and the longest delay. For 0.001
    // s D is 48, so depth 0.5 gives 24 to 72, and depth 1 gives 0 to 96 with the lower end raised
    // to 1. NaN is sorted by setting: as depth it means 1, as delay time or rate it sends the tap
    // to the longest delay.
    const Case cases[] = {
        {"depth 1 sweeps from 1 sample to 2D", {0.001, 1.0, 100.0, 0.01}, 1.0, 96.0},
        {"depth above 1 acts as 1", {0.001, 5.0, 100.0, 0.01}, 1.0, 96.0},
        {"NaN depth acts as 1", {0.001, nan, 100.0, 0.01}, 1.0, 96.0},
        {"depth 0.5 sweeps (1 +- 0.5) D", {0.001, 0.5, 100.0, 0.01}, 24.0, 72.0},
        {"negative depth acts as 0", {0.001, -0.5, 100.0, 0.01}, 48.0, 48.0},
        {"delay time 0 reads the previous input whatever the depth", {0.0, 1.0, 100.0, 0.01}, 1.0, 1.0},
        {"the longest delay caps the sweep", {0.004, 1.0, 100.0, 0.005}, 1.0, 240.0},
        {"0.1 s on an 8192-slot ring reads no further back than 4800", {0.1, 1.0, 10.0, 0.1}, 1.0, 4800.0, 20},
        {"maxDelay 0 reads exactly one sample back", {0.001, 1.0, 100.0, 0.0}, 1.0, 1.0},
        {"NaN delay time reads at the longest delay", {nan, 0.5, 100.0, 0.01}, 480.0, 480.0},
        {"infinite delay time reads at the longest delay", {inf, 0.0, 100.0, 0.01}, 480.0, 480.0},
        {"NaN rate reads at the longest delay", {0.001, 0.5, nan, 0.01}, 480.0, 480.0},
        {"rate 0 holds the tap at the centre", {0.001, 1.0, 0.0, 0.01}, 48.0, 48.0},
        {"a negative rate runs the LFO backwards", {0.001, 0.5, -100.0, 0.01}, 24.0, 72.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        // Feedback has to be 0 here: with it the line would hold the ramp plus earlier taps, and n
        // - out would no longer be the delay. The index picks the only output channel.
        const std::vector<double> out = render(h, flanger(rampSource(), c.sweep, 0.0, 1.0), c.blocks)[0];
        // The longest delay in samples plus one, 481 for 0.01 s. From here on the tap cannot reach
        // behind the first input, whatever the sweep does.
        const std::int64_t filled = static_cast<std::int64_t>(std::ceil(c.sweep.maxDelayTime * sampleRate)) + 1;
        double shortest = inf;
        double longest = -inf;
        for (std::int64_t n = filled; n < static_cast<std::int64_t>(out.size()); ++n) {
            const double d = static_cast<double>(n) - out[static_cast<std::size_t>(n)];
            ASSERT_NEAR(d, flangerDelay(c.sweep, n), 1e-7) << "sample " << n;
            shortest = std::min(shortest, d);
            longest = std::max(longest, d);
        }
        // The per-sample check above leans on flangerDelay; the table's limits are independent of
        // it and would catch a mistake shared by both.
        EXPECT_NEAR(shortest, c.shortest, 1e-7);
        EXPECT_NEAR(longest, c.longest, 1e-7);
    }
}

TEST(FlangerTest, TheLfoPhaseAdvancesBeforeUse) {
    // A quarter cycle per sample: sample n uses phase (n + 1) / 4, so the
    // sweep starts at its top.
    GeneratorHarness h;
    const std::vector<double> out = render(h, flanger(rampSource(), Sweep{0.001, 0.5, sampleRate / 4.0, 0.01}, 0.0, 1.0), 2)[0];
    // D is 48 and depth 0.5 moves it by 24. Sample 0 uses phase 1/4 and gives 72, sample 1 the
    // crossing at 48, sample 2 phase 3/4 and 24, sample 3 the crossing again. Using the phase
    // before advancing it would shift the row by one.
    const double expected[4] = {72.0, 48.0, 24.0, 48.0};
    // The check starts once the 480-sample line has filled and runs into the second block, so the
    // phase must not restart there.
    for (std::int64_t n = 481; n < 1024; ++n)
        ASSERT_NEAR(static_cast<double>(n) - out[static_cast<std::size_t>(n)], expected[n % 4], 1e-9) << "sample " << n;
}

TEST(FlangerTest, RingHoldsThePowerOfTwoAboveTheLongestDelayPlusTwo) {
    struct Case {
        double maxDelayTime;
        double m;
        std::int64_t slots;
    };
    // The last three cases close in on a step in size. 0.02128 s is 1021.44 samples, rounded up to
    // 1022, and 1022 + 2 just fits 1024 slots. 0.0213 s is 1022.4, rounded up to 1023, and 1023 +
    // 2 = 1025 needs 2048.
    for (const Case c : {Case{0.1, 4800.0, 8192}, Case{0.0, 0.0, 2}, Case{0.02, 960.0, 1024}, Case{0.0212, 1018.0, 1024},
                         Case{0.02128, 1022.0, 1024}, Case{0.0213, 1023.0, 2048}}) {
        SCOPED_TRACE(c.maxDelayTime);
        // The ring is sized by the longest delay alone, so the sweep, feedback and mix can be 0
        // and no block needs to be pulled.
        auto g = flanger(0.0, Sweep{0.0, 0.0, 0.0, c.maxDelayTime}, 0.0, 0.0);
        EXPECT_EQ(g->maxDelaySamples(), c.m);
        EXPECT_EQ(g->ringLength(), c.slots);
    }
}

TEST(FlangerDeathTest, ALongestDelayThatIsNoNumberOfSamplesStopsTheProgram) {
    struct Case {
        double maxDelayTime;
        double sampleRate;
        const char* message;
    };
    // The last two cases pair a valid delay time with an unusable rate. Their delay in samples
    // comes out as NaN or 0, but the message has to name the sample rate and not the delay.
    for (const Case c : {Case{-0.001, 48000.0, "longest delay"}, Case{nan, 48000.0, "longest delay"},
                         Case{inf, 48000.0, "longest delay"}, Case{0.1, nan, "sample rate"},
                         Case{0.1, 0.0, "sample rate"}}) {
        SCOPED_TRACE(testing::Message() << c.maxDelayTime << " s at " << c.sampleRate << " Hz");
        // Construction itself must end the process, before a ring is sized from the bad value. The
        // expected text is matched against the child's stderr, so both the class and the setting
        // at fault are checked.
        EXPECT_DEATH(flanger({.input = 0.0, .delayTime = 0.0, .depth = 0.0, .rate = 0.0, .feedback = 0.0, .mix = 0.0,
                              .sampleRate = c.sampleRate, .maxDelayTime = c.maxDelayTime}),
                     std::string("Flanger: the ") + c.message);
    }
}

// ---- Feedback --------------------------------------------------------------------

// An impulse through a fixed 10-sample delay: the echoes at 10, 20, 30 ...
// samples fall by the clamped feedback each time round.
TEST(FlangerTest, FeedbackIsClampedToNoInversionAndBelowRunaway) {
    struct Case {
        double feedback;
        double used;
    };
    // Feedback is held to 0..0.9. Above the range, and for NaN, it becomes 0.9, so the echoes
    // still die away; below it becomes 0, so an echo is not turned upside down.
    for (const Case c : {Case{0.5, 0.5}, Case{0.0, 0.0}, Case{0.9, 0.9}, Case{5.0, 0.9}, Case{-0.5, 0.0},
                         Case{-inf, 0.0}, Case{nan, 0.9}}) {
        SCOPED_TRACE(testing::Message() << "feedback " << c.feedback);
        GeneratorHarness h;
        // The delay is given as 10 / 48000 s with depth 0, which keeps the tap at 10 samples. At
        // mix 1 the impulse itself is not heard, only its echoes.
        const std::vector<double> out =
            render(h, flanger(TestSource::impulse(), Sweep{10.0 / sampleRate, 0.0, 1.0, 0.01}, c.feedback, 1.0), 1)[0];
        for (std::size_t n = 0; n < 512; ++n) {
            // The first echo has not yet been through the feedback: at n = 10 the exponent is 0
            // and the level is 1 even for feedback 0, as pow(0, 0) is 1. With 0.5, sample 20 gives
            // 0.5 and sample 30 gives 0.25. Sample 0 is a multiple of 10 too and has to be left
            // out.
            const double echo = n > 0 && n % 10 == 0 ? std::pow(c.used, static_cast<double>(n / 10 - 1)) : 0.0;
            ASSERT_NEAR(out[n], echo, 1e-9) << "sample " << n;
        }
    }
}

TEST(FlangerTest, LineValuesBelowTheDenormalFloorAreStoredAsZero) {
    // A constant input: what the line stores comes back at the tap, unless it
    // is below 1e-30 in magnitude, when the line holds exact zeros and the
    // feedback has nothing to build on.
    struct Case {
        double level;
        double feedback;
        double tap;
    };
    // The middle case has feedback to build on: unflushed, a steady -1e-31 at 0.9 would grow
    // towards ten times its level. With each store flushed to 0 the tap stays at exactly 0. The
    // last case lies above the floor and must come back unchanged.
    for (const Case c : {Case{1e-31, 0.0, 0.0}, Case{-1e-31, 0.9, 0.0}, Case{1e-29, 0.0, 1e-29}}) {
        SCOPED_TRACE(testing::Message() << c.level << ", feedback " << c.feedback);
        GeneratorHarness h;
        // 0.0002 s is 9.6 samples, so the tap reads between two slots that hold equal values, and
        // by sample 1000 the signal has had over 100 trips round the line.
        const std::vector<double> out = render(h, flanger(c.level, Sweep{0.0002, 0.0, 1.0, 0.01}, c.feedback, 1.0), 2)[0];
        EXPECT_EQ(out[1000], c.tap);
    }
}

// ---- Mix -----------------------------------------------------------------------

TEST(FlangerTest, MixBlendsTheUndelayedInputWithTheTapAndIsClamped) {
    const Sweep sweep{0.002, 0.7, 2.5, 0.01};
    GeneratorHarness wetHarness;
    // At mix 1 the output is the tap alone. Reusing it for the other mixes works only if the line
    // is fed from the input and the tap, not from the mixed output; otherwise feedback 0.6 would
    // give each mix a tap of its own.
    const std::vector<double> tap = render(wetHarness, flanger(noiseSource(), sweep, 0.6, 1.0), 3)[0];
    struct Case {
        double mix;
        double used;
    };
    // Mix is clamped to 0..1, and NaN counts as 1, the delayed signal alone.
    for (const Case c : {Case{0.0, 0.0}, Case{0.25, 0.25}, Case{1.0, 1.0}, Case{-1.0, 0.0}, Case{2.0, 1.0},
                         Case{nan, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix);
        GeneratorHarness h;
        const std::vector<double> out = render(h, flanger(noiseSource(), sweep, 0.6, c.mix), 3)[0];
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double x = noise(static_cast<std::int64_t>(n));
            // Checked without tolerance: mix 0.25 is a quarter of the tap plus three quarters of
            // the input, rounded as the flanger rounds it.
            ASSERT_EQ(out[n], tap[n] * c.used + x * (1.0 - c.used)) << "sample " << n;
            if (c.used == 0.0) {
                ASSERT_EQ(out[n], x) << "mix 0 gives the input itself";
            }
        }
    }
    // Shows that the tap really is delayed. If it were the input itself, the blend would be the
    // same at each mix and the cases above would prove little.
    EXPECT_NE(tap[1000], noise(1000));
}

TEST(FlangerTest, AFreshFlangerGivesTheDryShareUntilItsLineHasFilled) {
    GeneratorHarness h;
    const std::vector<double> out = render(h, flanger(noiseSource(), Sweep{0.002, 0.0, 1.0, 0.01}, 0.5, 0.3), 1)[0];
    // The delay is fixed at 96 samples, so up to sample 95 the tap and its feedback are 0. What
    // remains is 1 - 0.3 = 0.7 of the input.
    for (std::size_t n = 0; n < 96; ++n) ASSERT_EQ(out[n], noise(static_cast<std::int64_t>(n)) * 0.7) << n;
    EXPECT_NE(out[96], noise(96) * 0.7) << "the first input arrives at the tap";
}

TEST(FlangerTest, MulAndAddApplyLast) {
    GeneratorHarness h1, h2;
    const Sweep sweep{0.002, 0.5, 3.0, 0.01};
    const std::vector<double> plain = render(h1, flanger(noiseSource(), sweep, 0.5, 0.4), 2)[0];
    const std::vector<double> scaled = render(h2,
                                              flanger({.input = noiseSource(),
                                                       .delayTime = sweep.delayTime,
                                                       .depth = sweep.depth,
                                                       .rate = sweep.rate,
                                                       .feedback = 0.5,
                                                       .mix = 0.4,
                                                       .sampleRate = sampleRate,
                                                       .maxDelayTime = sweep.maxDelayTime,
                                                       .mul = 2.0,
                                                       .add = 0.5}),
                                              2)[0];
    // Scaling comes after the mix and outside the feedback path: if mul or add entered the line,
    // the echoes would change and the result would not be the plain output doubled plus 0.5.
    for (std::size_t n = 0; n < plain.size(); ++n) ASSERT_DOUBLE_EQ(scaled[n], plain[n] * 2.0 + 0.5);
}

// ---- Inputs --------------------------------------------------------------------

std::shared_ptr<Flanger::Audio> modulatedFlanger() {
    // Feedback swings between 0 and 1 and lies above its 0.9 limit from about sample 464 to 1107,
    // so a four-block render goes into the clamp and out again. The sweep reaches at most 2 x 192
    // = 384 samples and stays within the 480-sample line.
    return flanger({.input = noiseSource(),
                    .delayTime = runningSource([](std::int64_t n) { return 0.003 + 0.001 * std::sin(n * 0.001); }),
                    .depth = runningSource([](std::int64_t n) { return 0.5 + 0.6 * std::sin(n * 0.0007); }),
                    .rate = runningSource([](std::int64_t n) { return 2.0 + std::sin(n * 0.0003); }),
                    .feedback = runningSource([](std::int64_t n) { return 0.5 + 0.5 * std::sin(n * 0.002); }),
                    .mix = runningSource([](std::int64_t n) { return 0.5 + 0.4 * noise(n + 99); }),
                    .sampleRate = sampleRate,
                    .maxDelayTime = 0.01,
                    .mul = runningSource([](std::int64_t n) { return 1.0 + 0.1 * noise(n + 7); }),
                    .add = 0.25});
}

TEST(FlangerTest, SplitBlocksGiveBitIdenticalOutput) {
    GeneratorHarness h1, h2;
    // Feedback makes this strict: a rounding difference at a cut would go back into the line and
    // spread to later samples, and the comparison is exact.
    EXPECT_EQ(render(h1, modulatedFlanger(), 4), render(h2, modulatedFlanger(), 4, {1, 300}));
}

// Constant settings run a loop of their own: it must give the samples the
// same settings give as generators.
TEST(FlangerTest, HeldAndPulledSettingsGiveTheSameSamples) {
    // Besides an ordinary sweep these take in the 1-sample minimum, the longest delay reached
    // through NaN, and a 960-sample request on a 480-sample line with depth 3 and a negative rate.
    for (const Sweep& s : {Sweep{0.002, 0.7, 2.5, 0.01}, Sweep{0.0, 0.3, 1.0, 0.01}, Sweep{nan, 0.3, 1.0, 0.01},
                           Sweep{0.02, 3.0, -5.0, 0.01}}) {
        SCOPED_TRACE(s.delayTime);
        // 7 and NaN both end up as 0.9, so the clamp has to work alike whether feedback is held or
        // read per sample.
        for (const double feedback : {0.6, 7.0, nan}) {
            GeneratorHarness h1, h2;
            const Channels held = render(h1, flanger(noiseSource(), s, feedback, 0.35), 3);
            const Channels pulled = render(h2,
                                           flanger({.input = noiseSource(),
                                                    .delayTime = TestSource::constant(s.delayTime),
                                                    .depth = TestSource::constant(s.depth),
                                                    .rate = TestSource::constant(s.rate),
                                                    .feedback = TestSource::constant(feedback),
                                                    .mix = TestSource::constant(0.35),
                                                    .sampleRate = sampleRate,
                                                    .maxDelayTime = s.maxDelayTime}),
                                           3);
            // A NaN in the output would fail here even if both renders had it, because NaN does
            // not compare equal to itself.
            EXPECT_EQ(held, pulled);
        }
    }
}

// Names the setting that flangerWith replaces. A new entry needs a case in its switch, or the
// replacement is ignored without an error.
enum class Slot { input, delayTime, depth, rate, feedback, mix };

std::shared_ptr<Flanger::Audio> flangerWith(Slot slot, const ValidGeneratorInput& replacement) {
    // The settings that are not replaced keep the tap moving between 38.4 and 153.6 samples, one
    // sweep every 320 samples, with feedback and mix in the middle of their ranges so that a
    // change in any slot reaches the output.
    Flanger::Parameters p{.input = noiseSource(),
                          .delayTime = 0.002,
                          .depth = 0.6,
                          .rate = 150.0,
                          .feedback = 0.5,
                          .mix = 0.5,
                          .sampleRate = sampleRate,
                          .maxDelayTime = 0.01};
    switch (slot) {
        case Slot::input: p.input = replacement; break;
        case Slot::delayTime: p.delayTime = replacement; break;
        case Slot::depth: p.depth = replacement; break;
        case Slot::rate: p.rate = replacement; break;
        case Slot::feedback: p.feedback = replacement; break;
        case Slot::mix: p.mix = replacement; break;
    }
    return flanger(p);
}

TEST(FlangerTest, ShortChannelLessAndHeldInputsReadAsZerosOrHeldValues) {
    struct Case {
        Slot slot;
        double value;
    };
    for (const Case c : {Case{Slot::input, 0.7}, Case{Slot::delayTime, 0.001}, Case{Slot::depth, 0.9},
                         Case{Slot::rate, 90.0}, Case{Slot::feedback, 0.6}, Case{Slot::mix, 0.8}}) {
        SCOPED_TRACE(static_cast<int>(c.slot));
        const double v = c.value;
        // Varies between half and one and a half times v and starts at exactly v, so it differs
        // both from the zeros of a missing sample and, after index 0, from a held value.
        const auto wave = [v](std::int64_t i) { return v * (1.0 + 0.5 * std::sin(0.05 * static_cast<double>(i))); };
        const auto compare = [&](const ValidGeneratorInput& given, const ValidGeneratorInput& expected) {
            GeneratorHarness h1, h2;
            EXPECT_EQ(render(h1, flangerWith(c.slot, given), 3), render(h2, flangerWith(c.slot, expected), 3));
        };

        auto shortPull = std::make_shared<TestSource>(1, [wave](int, std::int64_t i) { return wave(i); });
        // Each pull hands over 100 samples at most. The rest of the block must read as 0, not as
        // the last sample or as whatever a buffer held before.
        shortPull->returnsAtMost = 100;
        compare(shortPull, std::make_shared<TestSource>(1, [wave](int, std::int64_t i) { return i < 100 ? wave(i) : 0.0; }));

        // A pull without a channel must equal a plain constant 0, although the source is set up
        // with v.
        auto noChannel = TestSource::constant(v);
        noChannel->returns = TestSource::Returns::noChannel;
        compare(noChannel, 0.0);

        // The closure is evaluated once at the start of each block, where the index gives wave(0)
        // = v, so three blocks must match a constant v.
        compare(Closure{[wave](const SynthGraph&, std::int64_t i) { return wave(i); }}, wave(0));
    }
}

TEST(FlangerTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto shortSource = TestSource::constant(0.002);
    shortSource->returnsAtMost = 7;
    // Filled before the guard begins, as construction and push_back allocate. The first entry has
    // a generator in nearly every setting; those added below meet missing, short and NaN inputs.
    std::vector<std::shared_ptr<Generator>> generators{modulatedFlanger()};
    for (Slot slot : {Slot::input, Slot::delayTime, Slot::feedback}) {
        generators.push_back(flangerWith(slot, gone));
        generators.push_back(flangerWith(slot, shortSource));
        generators.push_back(flangerWith(slot, nan));
    }
    const auto segments = GeneratorHarness::variedSegments();
    // Active until the end of the test, but destroyed before the objects declared above it, so
    // their release is not counted.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
    // Runs the same segments again on flangers whose lines and phases are already in use, to cover
    // more than the first pull.
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test

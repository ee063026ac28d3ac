/*
 * Checks a two-channel chorus by comparing its output with signals worked out from the settings,
 * or with a second chorus set up another way. A ramp input at mix 1 turns the output into a direct
 * reading of the delay; noise serves where mixes, block splits or parameter sources are compared
 * sample for sample. Each render uses a harness and a chorus of its own, because the delay line
 * and the LFO phases carry over from block to block and paired renders need the same start. Blocks
 * are 512 samples at 48000 Hz, so 0.001 s is 48 samples.
 */
#include "BrellinSynth/Generators/Modulation/Chorus.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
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

// Takes the whole parameter set, for tests that need mul, add or a generator in some setting. The
// overload below fills it from a Sweep and leaves mul and add at their defaults.
std::shared_ptr<Chorus::Audio> chorus(const Chorus::Parameters& parameters) {
    return std::make_shared<Chorus::Audio>(parameters);
}

/// A chorus on `input` with the sweep's constants.
std::shared_ptr<Chorus::Audio> chorus(const ValidGeneratorInput& input, const Sweep& s, double mix) {
    return chorus({.input = input,
                   .delayTime = s.delayTime,
                   .depth = s.depth,
                   .rate = s.rate,
                   .mix = mix,
                   .sampleRate = sampleRate,
                   .maxDelayTime = s.maxDelayTime});
}

FUZZMOOR_CONFORMANCE_ROW(ChorusAudio) {
    ConformanceRow row;
    row.name = "Chorus.Audio";
    // Each call builds a new source and a new chorus, so no line contents or LFO phase pass from
    // one instance to the next.
    row.make = [](GeneratorHarness&) {
        return chorus({.input = TestSource::sine({.frequency = 441.0}),
                       .delayTime = 0.002,
                       .depth = 0.5,
                       .rate = 3.0,
                       .mix = 0.5,
                       .sampleRate = sampleRate,
                       .maxDelayTime = 0.01});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

// ---- Read position -------------------------------------------------------------

// On a ramp x[n] = n at mix 1, each channel is n - d: the read position
// itself, sample by sample, against the sweep worked out from the settings.
TEST(ChorusTest, TapsReadAtTheSweptDelay) {
    struct Case {
        const char* name;
        Sweep sweep;
        double shortest;  // over both taps, once the line has filled
        double longest;
        // Four blocks are 2048 samples, which leaves over three sweeps at 100 Hz (480 samples
        // each) once a 480-sample line has filled. The 10 Hz case needs 4801 samples to fill and
        // 4800 for one sweep, hence its 20 blocks, or 10240 samples.
        int blocks = 4;
    };
    // With D = 0.001 x 48000 = 48, the sweep spans D (1 - depth) to D (1 + depth) and is then held
    // between 1 sample and the longest delay. A delay time of 0.004 s at depth 1 would reach 2 x
    // 192 = 384, but stops at the 240 samples of 0.005 s. The 1-sample minimum wins even when the
    // longest delay is 0.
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
        {"rate 0 holds both taps at the centre", {0.001, 1.0, 0.0, 0.01}, 48.0, 48.0},
        {"a negative rate runs the LFOs backwards", {0.001, 0.5, -100.0, 0.01}, 24.0, 72.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        const Channels out = render(h, chorus(rampSource(), c.sweep, 1.0), c.blocks);
        ASSERT_EQ(out.size(), 2u);
        // Before this sample a tap can still reach behind the first input, where the line holds
        // zeros and the output is not n - d. For 0.01 s it is 480 + 1 = 481.
        const std::int64_t filled = static_cast<std::int64_t>(std::ceil(c.sweep.maxDelayTime * sampleRate)) + 1;
        double shortest = inf;
        double longest = -inf;
        for (int k = 0; k < 2; ++k) {
            for (std::int64_t n = filled; n < static_cast<std::int64_t>(out[k].size()); ++n) {
                // The subtraction recovers d for fractional delays too, since interpolating along
                // a straight line gives the value on that line.
                const double d = static_cast<double>(n) - out[k][static_cast<std::size_t>(n)];
                ASSERT_NEAR(d, chorusDelay(c.sweep, k, n), 1e-7) << "tap " << k << ", sample " << n;
                shortest = std::min(shortest, d);
                longest = std::max(longest, d);
            }
        }
        // These limits come from the table, so they do not depend on chorusDelay being right. At
        // 100 Hz a quarter cycle is 120 whole samples, which puts the peaks of the sweep on
        // samples that are actually read.
        EXPECT_NEAR(shortest, c.shortest, 1e-7);
        EXPECT_NEAR(longest, c.longest, 1e-7);
    }
}

TEST(ChorusTest, LfoPhasesAdvanceBeforeUseAndStartHalfACycleApart) {
    // A quarter cycle per sample: sample n uses phase (n + 1) / 4 on the first
    // LFO, so the sweep starts at its top, and half a cycle on at the second.
    GeneratorHarness h;
    const Channels out = render(h, chorus(rampSource(), Sweep{0.001, 0.5, sampleRate / 4.0, 0.01}, 1.0), 2);
    // D = 48 and depth 0.5 give 48 x 1.5 = 72 at the top, 48 at the crossings and 24 at the
    // bottom. The second row is the first moved by two samples, half of the four-sample cycle.
    const double first[4] = {72.0, 48.0, 24.0, 48.0};
    const double second[4] = {24.0, 48.0, 72.0, 48.0};
    // Sample 481 is the first one past the fill. Going on beyond sample 512 also shows that the
    // phase carries over the block edge.
    for (std::int64_t n = 481; n < 1024; ++n) {
        const std::size_t i = static_cast<std::size_t>(n);
        ASSERT_NEAR(static_cast<double>(n) - out[0][i], first[n % 4], 1e-9) << "sample " << n;
        ASSERT_NEAR(static_cast<double>(n) - out[1][i], second[n % 4], 1e-9) << "sample " << n;
    }
}

TEST(ChorusTest, RingHoldsThePowerOfTwoAboveTheLongestDelayPlusTwo) {
    struct Case {
        double maxDelayTime;
        double sampleRate;
        double m;
        std::int64_t slots;
    };
    // The delay in samples is rounded up to m, and the ring is the smallest power of two not below
    // m + 2. So 6 + 2 = 8 fits 8 slots while 7 + 2 = 9 takes 16, and 0.0001 x 44100 = 4.41 becomes
    // 5 and takes 8. Negative zero counts as zero, not as a negative delay.
    for (const Case c : {Case{0.1, 48000.0, 4800.0, 8192}, Case{0.0, 48000.0, 0.0, 2}, Case{-0.0, 48000.0, 0.0, 2},
                         Case{0.75, 8.0, 6.0, 8}, Case{0.875, 8.0, 7.0, 16}, Case{1.75, 8.0, 14.0, 16},
                         Case{1.875, 8.0, 15.0, 32}, Case{0.1, 44100.0, 4410.0, 8192},
                         Case{0.01, 48000.0, 480.0, 512}, Case{0.0001, 44100.0, 5.0, 8}}) {
        SCOPED_TRACE(testing::Message() << c.maxDelayTime << " s at " << c.sampleRate << " Hz");
        // Nothing is pulled: both sizes are known once the chorus is built, so the other settings
        // can stay 0.
        auto g = chorus({.input = 0.0, .delayTime = 0.0, .depth = 0.0, .rate = 0.0, .mix = 0.0,
                         .sampleRate = c.sampleRate, .maxDelayTime = c.maxDelayTime});
        EXPECT_EQ(g->maxDelaySamples(), c.m);
        EXPECT_EQ(g->ringLength(), c.slots);
    }
}

TEST(ChorusDeathTest, ALongestDelayThatIsNoNumberOfSamplesStopsTheProgram) {
    struct Case {
        double maxDelayTime;
        double sampleRate;
        const char* message;
    };
    // A delay of -1e-9 s is -0.000048 samples, which rounds up to negative zero, so its sign has
    // to be seen before rounding. 1e300 s is finite and still refused. With a NaN rate the delay
    // in samples is NaN as well, yet the message must name the sample rate.
    for (const Case c : {Case{-0.001, 48000.0, "longest delay"}, Case{-1e-9, 48000.0, "longest delay"},
                         Case{nan, 48000.0, "longest delay"}, Case{inf, 48000.0, "longest delay"},
                         Case{-inf, 48000.0, "longest delay"}, Case{1e300, 48000.0, "longest delay"},
                         Case{0.1, nan, "sample rate"}, Case{0.0, inf, "sample rate"}, Case{0.1, 0.0, "sample rate"},
                         Case{0.1, -48000.0, "sample rate"}}) {
        SCOPED_TRACE(testing::Message() << c.maxDelayTime << " s at " << c.sampleRate << " Hz");
        // The statement runs in a child process that has to die, and the text is matched against
        // what it wrote to stderr. A stop for some other reason therefore fails the case.
        EXPECT_DEATH(chorus({.input = 0.0, .delayTime = 0.0, .depth = 0.0, .rate = 0.0, .mix = 0.0,
                             .sampleRate = c.sampleRate, .maxDelayTime = c.maxDelayTime}),
                     std::string("Chorus: the ") + c.message);
    }
}

// ---- Mix and channels ------------------------------------------------------------

TEST(ChorusTest, MixBlendsTheUndelayedInputWithEachTapAndIsClamped) {
    const Sweep sweep{0.002, 0.7, 2.5, 0.01};
    GeneratorHarness wetHarness;
    // At mix 1 the dry share is multiplied by 0, so this render is the bare taps. The cases below
    // repeat the sweep on a new chorus each, which makes their taps the same numbers.
    const Channels taps = render(wetHarness, chorus(noiseSource(), sweep, 1.0), 3);
    struct Case {
        double mix;
        double used;
    };
    // NaN counts as fully wet, while minus infinity is clamped to 0 like other values below the
    // range.
    for (const Case c : {Case{0.0, 0.0}, Case{0.25, 0.25}, Case{1.0, 1.0}, Case{-1.0, 0.0}, Case{2.0, 1.0},
                         Case{nan, 1.0}, Case{-inf, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix);
        GeneratorHarness h;
        const Channels out = render(h, chorus(noiseSource(), sweep, c.mix), 3);
        for (int k = 0; k < 2; ++k)
            for (std::size_t n = 0; n < out[k].size(); ++n) {
                const double x = noise(static_cast<std::int64_t>(n));
                // Equality is exact, so the expected value has to round as the chorus does. Mix
                // 0.25, for example, gives 0.75 of the input plus 0.25 of the tap.
                ASSERT_EQ(out[k][n], x * (1.0 - c.used) + taps[k][n] * c.used) << "channel " << k << ", sample " << n;
                if (c.used == 0.0) {
                    ASSERT_EQ(out[k][n], x) << "mix 0 gives the input itself";
                }
            }
    }
    // Wet only is the taps themselves: they differ from the input and between
    // the channels.
    EXPECT_NE(taps[0], taps[1]);
    EXPECT_NE(taps[0][1000], noise(1000));
}

TEST(ChorusTest, AFreshChorusGivesTheDryShareUntilItsLineHasFilled) {
    // Both taps sit at D = 96 samples (depth 0); the first 96 outputs read
    // only the zeroed line.
    GeneratorHarness h;
    const Channels out = render(h, chorus(noiseSource(), Sweep{0.002, 0.0, 1.0, 0.01}, 0.3), 1);
    for (int k = 0; k < 2; ++k) {
        // The taps contribute 0.3 x 0 here, which leaves the dry share, 1 - 0.3 = 0.7 of the
        // input.
        for (std::size_t n = 0; n < 96; ++n) ASSERT_EQ(out[k][n], noise(static_cast<std::int64_t>(n)) * 0.7) << n;
        EXPECT_NE(out[k][96], noise(96) * 0.7) << "the first input arrives at the tap";
    }
}

TEST(ChorusTest, DepthZeroGivesTwoIdenticalChannels) {
    // Depth scales the LFO, so at 0 the half-cycle gap between the phases has no effect and both
    // taps stay at 0.0025 x 48000 = 120 samples. A depth of -3 is clamped to 0 and must do the
    // same.
    for (const double depth : {0.0, -3.0}) {
        SCOPED_TRACE(depth);
        GeneratorHarness h;
        const Channels out = render(h, chorus(noiseSource(), Sweep{0.0025, depth, 0.8, 0.1}, 0.5), 3);
        EXPECT_EQ(out[0], out[1]);
    }
    // The same set-up at depth 0.3 must separate the channels. Without this check, a chorus that
    // copied one channel to the other would pass.
    GeneratorHarness h;
    const Channels swept = render(h, chorus(noiseSource(), Sweep{0.0025, 0.3, 0.8, 0.1}, 0.5), 3);
    EXPECT_NE(swept[0], swept[1]);
}

TEST(ChorusTest, LeftAndRightSelectTheChannelsOfOneShareOfWork) {
    GeneratorHarness h;
    auto g = chorus(noiseSource(), Sweep{0.002, 0.5, 3.0, 0.01}, 0.5);
    EXPECT_EQ(g->outputChannelCount(), 2);
    auto left = g->left();
    auto right = g->right();
    for (int block = 0; block < 2; ++block) {
        // The three pulls below fall in one segment and have to share one computation. If a
        // selector made the chorus run again, the line and phases would move on and its samples
        // would differ from those in both. The second round repeats this with state left over from
        // the first.
        h.beginSegment({.length = 512});
        const auto both = h.pullAgain(g);
        ASSERT_EQ(both.channelCount(), 2);
        EXPECT_EQ(h.pullAgain(left).channel(0), both.channel(0));
        EXPECT_EQ(h.pullAgain(right).channel(0), both.channel(1));
        EXPECT_NE(both.channel(0), both.channel(1));
    }
}

TEST(ChorusTest, MulAndAddApplyToBothChannelsLast) {
    const Sweep sweep{0.002, 0.5, 3.0, 0.01};
    GeneratorHarness h1, h2;
    const Channels plain = render(h1, chorus(noiseSource(), sweep, 0.4), 2);
    const Channels scaled = render(h2,
                                   chorus({.input = noiseSource(),
                                           .delayTime = sweep.delayTime,
                                           .depth = sweep.depth,
                                           .rate = sweep.rate,
                                           .mix = 0.4,
                                           .sampleRate = sampleRate,
                                           .maxDelayTime = sweep.maxDelayTime,
                                           .mul = 2.0,
                                           .add = 0.5}),
                                   2);
    // The 0.5 arrives undoubled, which fixes the order: multiply first, then add. The comparison
    // allows a few units in the last place.
    for (int k = 0; k < 2; ++k)
        for (std::size_t n = 0; n < plain[k].size(); ++n) ASSERT_DOUBLE_EQ(scaled[k][n], plain[k][n] * 2.0 + 0.5);
}

// ---- Inputs --------------------------------------------------------------------

/// Every parameter a generator of its own, sample by sample.
std::shared_ptr<Chorus::Audio> modulatedChorus() {
    // The delay time stays within 0.002 to 0.004 s, or 96 to 192 samples, so even a full sweep to
    // 2 x 192 = 384 fits the 480-sample line. Depth climbs past 1 at about sample 1408, so a
    // four-block render also runs into its clamp.
    return chorus({.input = noiseSource(),
                   .delayTime = runningSource([](std::int64_t n) { return 0.003 + 0.001 * std::sin(n * 0.001); }),
                   .depth = runningSource([](std::int64_t n) { return 0.5 + 0.6 * std::sin(n * 0.0007); }),
                   .rate = runningSource([](std::int64_t n) { return 2.0 + std::sin(n * 0.0003); }),
                   .mix = runningSource([](std::int64_t n) { return 0.5 + 0.4 * noise(n + 99); }),
                   .sampleRate = sampleRate,
                   .maxDelayTime = 0.01,
                   .mul = runningSource([](std::int64_t n) { return 1.0 + 0.1 * noise(n + 7); }),
                   .add = 0.25});
}

TEST(ChorusTest, SplitBlocksGiveBitIdenticalOutput) {
    GeneratorHarness h1, h2;
    const Channels whole = render(h1, modulatedChorus(), 4);
    // The blocks are cut up, but the line, the phases and the parameter reads must go on across
    // each cut as if it were not there. The vectors are compared exactly, so a phase recomputed
    // with different rounding would fail.
    const Channels split = render(h2, modulatedChorus(), 4, {1, 300});
    EXPECT_EQ(whole, split);
}

// A parameter generator is read sample by sample: a delay time that steps
// from 0 to 2 ms mid-block moves the taps at that very sample.
TEST(ChorusTest, GeneratorParametersActAtTheirOwnSample) {
    GeneratorHarness h;
    auto step = runningSource([](std::int64_t n) { return n < 700 ? 0.0 : 0.002; });
    const Channels out = render(
        h, chorus({.input = rampSource(), .delayTime = step, .depth = 0.0, .rate = 1.0, .mix = 1.0,
                   .sampleRate = sampleRate, .maxDelayTime = 0.01}),
        2);
    for (int k = 0; k < 2; ++k) {
        // Sample 699 still has delay time 0, raised to the 1-sample minimum, hence 698. Sample 700
        // has 0.002 x 48000 = 96 and reads 604. Both lie inside the second block, so a setting
        // read once per block would miss the step.
        EXPECT_EQ(out[k][699], 698.0);
        EXPECT_NEAR(out[k][700], 700.0 - 96.0, 1e-9);
    }
}

// Constant settings run a loop of their own: it must give the samples the
// same settings give as generators.
TEST(ChorusTest, HeldAndPulledSettingsGiveTheSameSamples) {
    // The sweeps drive both loops into their limits: 0 goes to the 1-sample minimum, NaN to the
    // longest delay, and 0.02 s asks for 960 samples where 480 are allowed, with depth 3 and a
    // backward LFO on top.
    for (const Sweep& s : {Sweep{0.002, 0.7, 2.5, 0.01}, Sweep{0.0, 0.3, 1.0, 0.01}, Sweep{nan, 0.3, 1.0, 0.01},
                           Sweep{0.02, 3.0, -5.0, 0.01}}) {
        SCOPED_TRACE(s.delayTime);
        for (const double mix : {0.35, nan}) {
            GeneratorHarness h1, h2;
            const Channels held = render(h1, chorus(noiseSource(), s, mix), 3);
            const Channels pulled = render(h2,
                                           chorus({.input = noiseSource(),
                                                   .delayTime = TestSource::constant(s.delayTime),
                                                   .depth = TestSource::constant(s.depth),
                                                   .rate = TestSource::constant(s.rate),
                                                   .mix = TestSource::constant(mix),
                                                   .sampleRate = sampleRate,
                                                   .maxDelayTime = s.maxDelayTime}),
                                           3);
            // NaN is unequal to itself, so this also fails if a NaN setting reaches the output of
            // both renders.
            EXPECT_EQ(held, pulled);
        }
    }
}

/// Which of the chorus's inputs a case replaces.
enum class Slot { input, delayTime, depth, rate, mix };

// Builds a chorus with one setting replaced and the rest fixed. The fixed sweep is 96 samples plus
// or minus 0.6 x 96, or 38.4 to 153.6, and at 150 Hz it takes 320 samples, so each 512-sample
// block holds more than a full cycle.
std::shared_ptr<Chorus::Audio> chorusWith(Slot slot, const ValidGeneratorInput& replacement) {
    Chorus::Parameters p{.input = noiseSource(),
                         .delayTime = 0.002,
                         .depth = 0.6,
                         .rate = 150.0,
                         .mix = 0.5,
                         .sampleRate = sampleRate,
                         .maxDelayTime = 0.01};
    // A new Slot needs a case here; without one its replacement would be dropped and both sides of
    // a comparison would be the same chorus.
    switch (slot) {
        case Slot::input: p.input = replacement; break;
        case Slot::delayTime: p.delayTime = replacement; break;
        case Slot::depth: p.depth = replacement; break;
        case Slot::rate: p.rate = replacement; break;
        case Slot::mix: p.mix = replacement; break;
    }
    return chorus(p);
}

// A pull that falls short reads 0 past its end, one without a channel reads 0
// throughout, and an input that is no generator (a closure here) is read once
// per compute and held: each against an input that gives those values itself.
TEST(ChorusTest, ShortChannelLessAndHeldInputsReadAsZerosOrHeldValues) {
    struct Case {
        Slot slot;
        double value;
    };
    for (const Case c : {Case{Slot::input, 0.7}, Case{Slot::delayTime, 0.001}, Case{Slot::depth, 0.9},
                         Case{Slot::rate, 90.0}, Case{Slot::mix, 0.8}}) {
        SCOPED_TRACE(static_cast<int>(c.slot));
        const double v = c.value;
        // The factor stays between 0.5 and 1.5, so the signal keeps clear of 0 and a zero read
        // past the end cannot be mistaken for it.
        const auto wave = [v](std::int64_t i) { return v * (1.0 + 0.5 * std::sin(0.05 * static_cast<double>(i))); };
        const auto compare = [&](const ValidGeneratorInput& given, const ValidGeneratorInput& expected) {
            GeneratorHarness h1, h2;
            const Channels a = render(h1, chorusWith(c.slot, given), 3);
            const Channels b = render(h2, chorusWith(c.slot, expected), 3);
            EXPECT_EQ(a, b);
        };

        auto shortPull = std::make_shared<TestSource>(1, [wave](int, std::int64_t i) { return wave(i); });
        // The source stops after 100 samples of a pull, while the one it is compared with delivers
        // full blocks with zeros written out from index 100 on.
        shortPull->returnsAtMost = 100;
        compare(shortPull, std::make_shared<TestSource>(1, [wave](int, std::int64_t i) { return i < 100 ? wave(i) : 0.0; }));

        // The source would give v if it had a channel, so a held or leftover v would show up
        // against the constant 0.
        auto noChannel = TestSource::constant(v);
        noChannel->returns = TestSource::Returns::noChannel;
        compare(noChannel, 0.0);

        // The closure varies with its index, so reading it per sample would differ from the
        // constant. The held value is wave(0) = v (1 + 0.5 sin 0) = v, and it has to be the same
        // in each of the three blocks.
        compare(Closure{[wave](const SynthGraph&, std::int64_t i) { return wave(i); }}, wave(0));
    }
}

TEST(ChorusTest, AnInputWithoutAChannelIsSilence) {
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    GeneratorHarness h;
    const Channels out = render(h, chorus(gone, Sweep{0.002, 0.5, 3.0, 0.01}, 0.5), 2);
    // The dry share and the line are both zero, and the comparison is exact over 2 x 512 samples,
    // so no residue from the interpolation is tolerated.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(out[k], std::vector<double>(1024, 0.0));
}

TEST(ChorusTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto shortSource = TestSource::constant(0.002);
    shortSource->returnsAtMost = 7;
    // Building generators and growing this list allocate, so both are finished before the guard
    // starts. The output values are not looked at, which is why NaN is acceptable even as the
    // audio input.
    std::vector<std::shared_ptr<Generator>> generators{modulatedChorus()};
    for (Slot slot : {Slot::input, Slot::delayTime, Slot::mix}) {
        generators.push_back(chorusWith(slot, gone));
        generators.push_back(chorusWith(slot, shortSource));
        generators.push_back(chorusWith(slot, nan));
    }
    // Both selectors lead to the same chorus, which adds the shared path to the list.
    auto shared = chorusWith(Slot::depth, noiseSource());
    generators.push_back(shared->left());
    generators.push_back(shared->right());
    const auto segments = GeneratorHarness::variedSegments();
    // The guard covers the rest of the scope. Declared last, it is destroyed first, so freeing the
    // generators and segments falls outside it.
    AllocationGuard guard;
    h.pullRoots(generators, segments);
    // The second run meets generators that already hold state, so an allocation that comes only
    // after the first run is caught too.
    h.pullRoots(generators, segments);
}

}  // namespace
}  // namespace fuzzmoor::test

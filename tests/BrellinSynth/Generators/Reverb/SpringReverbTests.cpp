#include "BrellinSynth/Generators/Reverb/SpringReverb.h"

#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Lengths = std::array<int, SpringReverb::allpassCount>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double lnThousandth = -6.907755278982137;

/// White noise in -1...1 from a hash of the index, the same in every run.
double noise(std::int64_t i) { return hashNoise(i); }

/// A source that runs on from compute to compute: sample n of the run is noise(n).
std::shared_ptr<TestSource> noiseSource() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return noise(i); });
    source->running = true;
    return source;
}

/// One block of noise, then silence: what the tank leaves after it is all
/// loop.
std::shared_ptr<TestSource> burstSource() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 512 ? noise(i) : 0.0; });
    source->running = true;
    return source;
}

/// The controls most tests run with: a long decay, some dispersion and
/// damping, wet only, the amplifiers' 5 ms pre-delay at 48 kHz.
SpringReverb::Parameters springAt48k(ValidGeneratorInput input) {
    return SpringReverb::Parameters{.input = std::move(input),
                                    .decay = 2.0,
                                    .tension = 0.5,
                                    .damping = 0.3,
                                    .mix = 1.0,
                                    .preDelay = 0.005,
                                    .sampleRate = 48000.0,
                                    .stereo = false};
}

std::shared_ptr<SpringReverb::Audio> spring(const SpringReverb::Parameters& parameters) {
    return std::make_shared<SpringReverb::Audio>(parameters);
}

/// `blocks` blocks of 512, each pulled in the segments `cuts` make, every
/// channel joined end to end.
Channels render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks,
                std::initializer_list<int> cuts = {}) {
    return renderBlocks(h, g, blocks, cuts);
}

/// Where the first non-zero sample is; -1 when there is none.
int firstNonZero(const std::vector<double>& samples) {
    for (std::size_t n = 0; n < samples.size(); ++n)
        if (samples[n] != 0.0) return static_cast<int>(n);
    return -1;
}

FUZZMOOR_CONFORMANCE_ROW(SpringReverbAudio) {
    ConformanceRow row;
    row.name = "SpringReverb.Audio";
    row.make = [](GeneratorHarness&) {
        SpringReverb::Parameters p = springAt48k(TestSource::sine({.frequency = 441.0}));
        p.mix = 0.5;
        return spring(p);
    };
    row.rateClass = RateClass::audio;
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(SpringReverbAudioStereo) {
    ConformanceRow row;
    row.name = "SpringReverb.Audio (stereo)";
    row.make = [](GeneratorHarness&) {
        SpringReverb::Parameters p = springAt48k(TestSource::sine({.frequency = 441.0}));
        p.mix = 0.5;
        p.stereo = true;
        return spring(p);
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

// ---- Lengths -------------------------------------------------------------------

TEST(SpringReverbTest, LengthsFollowTheConstructionRateRoundingHalfUpWithOneAsTheSmallestSize) {
    struct Case {
        double sampleRate;
        Lengths left;
        int loop;
        int preDelaySize;  // for 0.005 s
    };
    const Lengths ones = {1, 1, 1, 1, 1, 1, 1, 1};
    for (const Case c : {
             Case{48000.0, {40, 45, 51, 58, 64, 73, 79, 86}, 2400, 241},
             Case{44100.0, {37, 41, 47, 53, 59, 67, 73, 79}, 2205, 222},
             Case{96000.0, {81, 89, 102, 115, 128, 146, 159, 172}, 4800, 481},
             // Exact halves everywhere: 18.5, 20.5, ..., 1102.5 all round up.
             Case{22050.0, {19, 21, 24, 27, 30, 34, 37, 40}, 1103, 111},
             // Lengths that round to 1 stay 1, those that round to 0 become 1.
             Case{1000.0, {1, 1, 1, 1, 1, 2, 2, 2}, 50, 6},
             Case{30.0, ones, 2, 1},
             Case{20.0, ones, 1, 1},
             Case{0.0, ones, 1, 1},
             Case{-48000.0, ones, 1, 1},
         }) {
        for (const bool stereo : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, stereo " << stereo);
            SpringReverb::Parameters p = springAt48k(0.0);
            p.sampleRate = c.sampleRate;
            p.stereo = stereo;
            auto s = spring(p);
            EXPECT_EQ(s->outputChannelCount(), stereo ? 2 : 1);
            EXPECT_EQ(s->leftAllpassLengths(), c.left);
            // The right side's rings are made in mono mode too.
            Lengths right = c.left;
            for (int& length : right) length += 7;
            EXPECT_EQ(s->rightAllpassLengths(), right);
            EXPECT_EQ(s->loopSize(), c.loop);
            EXPECT_EQ(s->preDelaySize(), c.preDelaySize);
            EXPECT_EQ(s->totalLoopSamples(), c.loop + std::accumulate(c.left.begin(), c.left.end(), 0));
        }
    }
    // The pre-delay alone: P + 1 slots, and none below 1.
    for (const auto& [preDelay, size] : std::initializer_list<std::pair<double, int>>{
             {0.0, 1}, {-0.01, 1}, {0.5 / 48000.0, 2}, {0.49 / 48000.0, 1}, {0.1, 4801}}) {
        SpringReverb::Parameters p = springAt48k(0.0);
        p.preDelay = preDelay;
        EXPECT_EQ(spring(p)->preDelaySize(), size) << "pre-delay " << preDelay;
    }
}

// ---- An impulse through the tank -------------------------------------------------

TEST(SpringReverbTest, AnImpulseComesOutAfterThePreDelayAndTheLoopAndTheAllpassesOnlyAtTensionZero) {
    struct Case {
        double sampleRate;     // construction
        double engineRate;     // the harness's: never used for a length
        double preDelay;
        double tension;
        int firstWet;
    };
    for (const Case c : {
             // 240 of pre-delay, 2399 of loop; the allpasses' 496 only at tension 0.
             Case{48000.0, 48000.0, 0.005, 0.5, 2639},
             Case{48000.0, 48000.0, 0.005, 0.0, 3135},
             Case{48000.0, 48000.0, 0.0, 0.5, 2399},
             Case{48000.0, 48000.0, -0.01, 0.5, 2399},
             Case{48000.0, 96000.0, 0.005, 0.5, 2639},
             // Built for 44.1 kHz: 221 + 2204, and 456 more at tension 0.
             Case{44100.0, 48000.0, 0.005, 0.5, 2425},
             Case{44100.0, 48000.0, 0.005, 0.0, 2881},
             Case{96000.0, 48000.0, 0.005, 0.5, 5279},
             // 5 + 49, and 11 of one- and two-slot allpasses.
             Case{1000.0, 48000.0, 0.005, 0.5, 54},
             Case{1000.0, 48000.0, 0.005, 0.0, 65},
             // One-slot rings: no pre-delay, no loop delay, eight one-sample stages.
             Case{20.0, 48000.0, 0.005, 0.5, 0},
             Case{20.0, 48000.0, 0.005, 0.0, 8},
         }) {
        SCOPED_TRACE(testing::Message() << "built for " << c.sampleRate << " Hz on " << c.engineRate
                                        << " Hz, pre-delay " << c.preDelay << ", tension " << c.tension);
        for (const bool stereo : {false, true}) {
            GeneratorHarness h({.sampleRate = c.engineRate});
            SpringReverb::Parameters p = springAt48k(TestSource::impulse());
            p.sampleRate = c.sampleRate;
            p.preDelay = c.preDelay;
            p.tension = c.tension;
            p.stereo = stereo;
            const Channels out = render(h, spring(p), 12);
            EXPECT_EQ(firstNonZero(out[0]), c.firstWet) << "stereo " << stereo;
            // Each allpass passes -c times its input at once; at tension 0 the
            // impulse leaves the stages whole.
            const double coefficient = 0.9 * c.tension;
            const double expected = c.tension > 0.0 ? std::pow(coefficient, 8) : 1.0;
            EXPECT_NEAR(out[0][static_cast<std::size_t>(c.firstWet)], expected, 1e-15);
        }
    }
}

// With tension 0 the allpasses are plain delays and, with damping 0, the
// low-pass passes what it gets: an impulse goes round the 2896-sample loop
// whole, scaled by exactly the loop gain on each pass. So the loop gain, the
// allpass and the damping coefficients can be read off the output.
struct LoopPasses {
    double first;   // at 3135
    double second;  // one loop later
    double third;   // two loops later
    double afterSecond;  // the sample after the second
};

LoopPasses loopPasses(ValidGeneratorInput decay, ValidGeneratorInput damping) {
    GeneratorHarness h;
    SpringReverb::Parameters p = springAt48k(TestSource::impulse());
    p.decay = std::move(decay);
    p.tension = 0.0;
    p.damping = std::move(damping);
    const std::vector<double> out = render(h, spring(p), 20)[0];
    return LoopPasses{out[3135], out[3135 + 2896], out[3135 + 2 * 2896], out[3135 + 2896 + 1]};
}

TEST(SpringReverbTest, DecayTimeSetsTheLoopGainFromAMillisecondUpToAtMostPoint999) {
    const auto gainFor = [](double seconds) { return std::exp(lnThousandth * 2896.0 / (seconds * 48000.0)); };
    struct Case {
        double decay;
        double loopGain;
    };
    for (const Case c : {Case{2.0, gainFor(2.0)}, Case{0.5, gainFor(0.5)}, Case{1e6, 0.999}, Case{inf, 0.999}}) {
        SCOPED_TRACE(testing::Message() << "decay " << c.decay);
        const LoopPasses passes = loopPasses(c.decay, 0.0);
        EXPECT_EQ(passes.first, 1.0);
        EXPECT_EQ(passes.second, c.loopGain);
        // The tail still falls at the longest decay.
        EXPECT_EQ(passes.third, c.loopGain * c.loopGain);
        EXPECT_LT(passes.third, passes.second);
        EXPECT_EQ(passes.afterSecond, 0.0);
    }

    // Below a millisecond, and NaN, the decay is a millisecond: the gain is
    // so small that the second pass is flushed away, and a whole noisy render
    // is the millisecond's to the bit.
    const auto renderWithDecay = [](double decay) {
        GeneratorHarness h;
        SpringReverb::Parameters p = springAt48k(burstSource());
        p.decay = decay;
        p.stereo = true;
        return render(h, spring(p), 14);
    };
    const Channels shortest = renderWithDecay(0.001);
    for (const double decay : {0.0, -3.0, 0.0005, nan, -inf}) {
        SCOPED_TRACE(testing::Message() << "decay " << decay);
        EXPECT_EQ(loopPasses(decay, 0.0).second, 0.0);
        EXPECT_EQ(renderWithDecay(decay), shortest);
    }
    EXPECT_NE(renderWithDecay(0.01), shortest);

    // So an impulse makes one pass and no more: what comes out is the
    // 48 kHz allpass chain's answer to it alone, down to the exact zeros
    // after its ringing, with nothing fed back into the loop delay.
    const double c = 0.45;
    std::vector<double> chainAlone(30 * 512, 0.0);
    {
        std::vector<std::vector<double>> rings;
        for (const int length : {40, 45, 51, 58, 64, 73, 79, 86}) rings.emplace_back(length, 0.0);
        std::vector<std::size_t> positions(8, 0);
        for (std::size_t n = 2639; n < chainAlone.size(); ++n) {
            double s = n == 2639 ? 1.0 : 0.0;
            for (std::size_t k = 0; k < 8; ++k) {
                double& b = rings[k][positions[k]];
                const double y = b - c * s;
                b = std::fabs(s + c * y) < 1e-30 ? 0.0 : s + c * y;
                positions[k] = (positions[k] + 1) % rings[k].size();
                s = y;
            }
            chainAlone[n] = s;
        }
    }
    for (const double decay : {0.0, nan}) {
        SCOPED_TRACE(testing::Message() << "decay " << decay);
        GeneratorHarness h;
        SpringReverb::Parameters p = springAt48k(TestSource::impulse());
        p.decay = decay;
        EXPECT_EQ(render(h, spring(p), 30)[0], chainAlone);
    }
}

TEST(SpringReverbTest, DampingLowPassesTheLoopWithCoefficientUpToPoint95) {
    const double g = std::exp(lnThousandth * 2896.0 / (2.0 * 48000.0));
    struct Case {
        double damping;
        double coefficient;
    };
    for (const Case c : {Case{0.0, 0.0}, Case{0.5, 0.475}, Case{0.99, 0.9405}, Case{1.0, 0.95}, Case{7.0, 0.95},
                         Case{-1.0, 0.0}, Case{nan, 0.95}, Case{inf, 0.95}, Case{-inf, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "damping " << c.damping);
        const LoopPasses passes = loopPasses(2.0, c.damping);
        // The wet output is taken before the low-pass: the first pass is whole.
        EXPECT_EQ(passes.first, 1.0);
        EXPECT_NEAR(passes.second, g * (1.0 - c.coefficient), 1e-15);
        EXPECT_NEAR(passes.afterSecond, g * (1.0 - c.coefficient) * c.coefficient, 1e-15);
    }
}

TEST(SpringReverbTest, TensionSetsTheAllpassCoefficientUpToPoint9AndZeroMakesPureDelays) {
    struct Case {
        double tension;
        double coefficient;
    };
    for (const Case c : {Case{0.0, 0.0}, Case{0.5, 0.45}, Case{0.999, 0.8991}, Case{1.0, 0.9}, Case{4.0, 0.9},
                         Case{-0.5, 0.0}, Case{nan, 0.9}, Case{inf, 0.9}, Case{-inf, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "tension " << c.tension);
        GeneratorHarness h;
        SpringReverb::Parameters p = springAt48k(TestSource::impulse());
        p.tension = c.tension;
        p.damping = 0.0;
        const std::vector<double> out = render(h, spring(p), 12)[0];
        if (c.coefficient == 0.0) {
            // Pure delays: the impulse, whole, once, and nothing else until
            // it has been round the loop.
            for (int n = 0; n < 3135 + 2896; ++n) ASSERT_EQ(out[n], n == 3135 ? 1.0 : 0.0) << "sample " << n;
        } else {
            EXPECT_EQ(firstNonZero(out), 2639);
            EXPECT_NEAR(out[2639], std::pow(c.coefficient, 8), 1e-15);
            // The first stage's ring gives back 1 - c^2 forty samples on,
            // which the other seven pass at once as (-c)^7.
            EXPECT_NEAR(out[2679], (1.0 - c.coefficient * c.coefficient) * -std::pow(c.coefficient, 7), 1e-15);
        }
    }
}

// ---- Mix ---------------------------------------------------------------------------

TEST(SpringReverbTest, MixIsClampedAndBlendsTheWetChainWithTheUndelayedInput) {
    const auto renderWithMix = [](ValidGeneratorInput mix, bool stereo) {
        GeneratorHarness h;
        SpringReverb::Parameters p = springAt48k(noiseSource());
        p.mix = std::move(mix);
        p.stereo = stereo;
        return render(h, spring(p), 10);
    };
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(testing::Message() << "stereo " << stereo);
        const Channels wetOnly = renderWithMix(1.0, stereo);
        // Mix 1 is the reverberated signal alone: nothing before the first
        // wet sample, however loud the input.
        for (const auto& side : wetOnly) EXPECT_EQ(firstNonZero(side), 2639);

        struct Case {
            double mix;
            double wet;
        };
        for (const Case c : {Case{0.0, 0.0}, Case{0.25, 0.25}, Case{1.0, 1.0}, Case{-0.5, 0.0}, Case{2.0, 1.0},
                             Case{nan, 1.0}, Case{-inf, 0.0}, Case{inf, 1.0}}) {
            SCOPED_TRACE(testing::Message() << "mix " << c.mix);
            const Channels out = renderWithMix(c.mix, stereo);
            ASSERT_EQ(out.size(), stereo ? 2u : 1u);
            for (std::size_t side = 0; side < out.size(); ++side)
                for (std::size_t n = 0; n < out[side].size(); ++n) {
                    const double x = noise(static_cast<std::int64_t>(n));
                    // Mix 0 is the input itself, bit for bit and undelayed.
                    if (c.wet == 0.0) {
                        ASSERT_EQ(out[side][n], x) << side << ", " << n;
                    }
                    ASSERT_EQ(out[side][n], wetOnly[side][n] * c.wet + x * (1.0 - c.wet)) << side << ", " << n;
                }
        }
    }
}

TEST(SpringReverbTest, MulAndAddApplyToEverySideLast) {
    GeneratorHarness h1, h2;
    SpringReverb::Parameters p = springAt48k(noiseSource());
    p.mix = 0.4;
    p.stereo = true;
    const Channels plain = render(h1, spring(p), 8);
    p.input = noiseSource();
    p.mul = 2.0;
    p.add = 0.5;
    const Channels scaled = render(h2, spring(p), 8);
    for (int c = 0; c < 2; ++c)
        for (std::size_t n = 0; n < plain[c].size(); ++n)
            ASSERT_DOUBLE_EQ(scaled[c][n], plain[c][n] * 2.0 + 0.5) << c << ", " << n;
}

// ---- Stereo ----------------------------------------------------------------------

TEST(SpringReverbTest, StereoLeftIsTheMonoSpringAndRightDiffersOnlyByLongerAllpasses) {
    // Controls that move: a generator for each, read at the block's first sample.
    const auto controls = [](SpringReverb::Parameters& p) {
        p.decay = TestSource::line({0.4}, 0.01);
        p.tension = TestSource::sine({.frequency = 3.0, .amplitude = 0.5, .phase = 1.0});
        p.damping = TestSource::line({0.6}, -0.001);
        p.mix = 0.7;
    };
    GeneratorHarness h;
    SpringReverb::Parameters monoParameters = springAt48k(noiseSource());
    controls(monoParameters);
    SpringReverb::Parameters stereoParameters = springAt48k(noiseSource());
    controls(stereoParameters);
    stereoParameters.stereo = true;
    auto mono = spring(monoParameters);
    auto stereo = spring(stereoParameters);
    auto left = stereo->left();
    auto right = stereo->right();
    bool sidesDiffer = false;
    for (int block = 0; block < 16; ++block) {
        h.beginSegment({.length = 512});
        const auto both = h.pullAgain(stereo);
        ASSERT_EQ(both.channelCount(), 2);
        EXPECT_EQ(h.pullAgain(mono).channel(0), both.channel(0)) << "block " << block;
        // The selectors read the same per-segment result.
        EXPECT_EQ(h.pullAgain(left).channel(0), both.channel(0));
        EXPECT_EQ(h.pullAgain(right).channel(0), both.channel(1));
        sidesDiffer = sidesDiffer || both.channel(0) != both.channel(1);
    }
    EXPECT_TRUE(sidesDiffer);

    // At tension 0 the right side's impulse is 8 x 7 samples later; it goes
    // round with the left side's loop gain, its loop 56 samples longer.
    GeneratorHarness h2;
    SpringReverb::Parameters p = springAt48k(TestSource::impulse());
    p.tension = 0.0;
    p.damping = 0.0;
    p.stereo = true;
    const Channels out = render(h2, spring(p), 20);
    const double g = std::exp(lnThousandth * 2896.0 / (2.0 * 48000.0));
    for (int n = 0; n < 3191 + 2952 + 1; ++n) {
        const double expectedLeft = n == 3135 ? 1.0 : (n == 3135 + 2896 ? g : 0.0);
        const double expectedRight = n == 3191 ? 1.0 : (n == 3191 + 2952 ? g : 0.0);
        ASSERT_EQ(out[0][n], expectedLeft) << "sample " << n;
        ASSERT_EQ(out[1][n], expectedRight) << "sample " << n;
    }
}

// ---- Blocks, inputs and silence ---------------------------------------------------

TEST(SpringReverbTest, SplitBlocksGiveBitIdenticalOutput) {
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(testing::Message() << "stereo " << stereo);
        const auto run = [&](std::initializer_list<int> cuts) {
            GeneratorHarness h;
            SpringReverb::Parameters p = springAt48k(noiseSource());
            p.mix = 0.6;
            p.stereo = stereo;
            p.mul = 0.5;
            p.add = 0.1;
            return render(h, spring(p), 8, cuts);
        };
        EXPECT_EQ(run({}), run({1, 300}));
    }
}

TEST(SpringReverbTest, SilenceGivesExactZerosAndATailFallsToExactZeros) {
    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(testing::Message() << "stereo " << stereo);
        GeneratorHarness h;
        SpringReverb::Parameters p = springAt48k(TestSource::constant(0.0));
        p.stereo = stereo;
        for (const auto& side : render(h, spring(p), 10)) EXPECT_EQ(firstNonZero(side), -1);

        // A burst, then a short decay: the stored states fall below 1e-30 and
        // are stored as 0, so the output ends in exact zeros, not in
        // ever-smaller numbers.
        p.input = burstSource();
        p.decay = 0.05;
        p.damping = 0.5;
        const Channels tail = render(h, spring(p), 200);
        for (const auto& side : tail) {
            std::vector<double> lastSecond(side.end() - 48000, side.end());
            EXPECT_EQ(firstNonZero(lastSecond), -1);
            EXPECT_NE(firstNonZero(std::vector<double>(side.begin() + 2639, side.end())), -1);
        }
    }
}

TEST(SpringReverbTest, MissingInputSamplesReadAsSilenceAndAHeldInputServesTheBlock) {
    const auto signal = [](int, std::int64_t i) { return noise(i); };
    const auto renderFrom = [](ValidGeneratorInput input) {
        GeneratorHarness h;
        SpringReverb::Parameters p = springAt48k(std::move(input));
        p.mix = 0.5;
        p.stereo = true;
        return render(h, spring(p), 8);
    };
    // A short pull reads zeros past its end.
    auto shortSource = std::make_shared<TestSource>(1, signal);
    shortSource->returnsAtMost = 100;
    auto zeroPast = std::make_shared<TestSource>(1, [signal](int c, std::int64_t i) { return i < 100 ? signal(c, i) : 0.0; });
    EXPECT_EQ(renderFrom(shortSource), renderFrom(zeroPast));

    // An input without a channel is silence, for as long as it lasts: a
    // block without one is a block of zeros to the tank, whose tail goes on.
    const auto gapInBlock3 = [](bool noChannel) {
        auto source = std::make_shared<TestSource>(1, [noChannel](int, std::int64_t i) {
            return !noChannel && i >= 3 * 512 && i < 4 * 512 ? 0.0 : noise(i);
        });
        source->running = true;
        GeneratorHarness h;
        SpringReverb::Parameters p = springAt48k(source);
        p.mix = 0.5;
        p.stereo = true;
        auto s = spring(p);
        Channels out(2);
        for (int block = 0; block < 10; ++block) {
            source->returns = noChannel && block == 3 ? TestSource::Returns::noChannel : TestSource::Returns::wholeBuffer;
            const auto pulled = h.pull(s, GeneratorHarness::Segment{.length = 512});
            for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), pulled.channel(c).begin(), pulled.channel(c).end());
        }
        return out;
    };
    const Channels withGap = gapInBlock3(true);
    EXPECT_EQ(withGap, gapInBlock3(false));
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    for (const auto& side : renderFrom(gone)) EXPECT_EQ(firstNonZero(side), -1);

    // A closure is read once per block, at index 0, and held: a block of
    // 0.25s through the tank.
    const Channels held = renderFrom(Closure{[](const SynthGraph&, std::int64_t i) { return 0.25 + static_cast<double>(i); }});
    const Channels constant = renderFrom(0.25);
    EXPECT_EQ(held, constant);
    EXPECT_EQ(held[0][0], 0.125);
}

TEST(SpringReverbTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto shortSource = TestSource::constant(0.5);
    shortSource->returnsAtMost = 7;
    std::vector<std::shared_ptr<Generator>> generators;
    for (const ValidGeneratorInput& in : {ValidGeneratorInput(noiseSource()), ValidGeneratorInput(gone),
                                          ValidGeneratorInput(shortSource), ValidGeneratorInput(0.5)}) {
        for (const bool stereo : {false, true}) {
            SpringReverb::Parameters p = springAt48k(in);
            p.stereo = stereo;
            generators.push_back(spring(p));
            p.decay = noiseSource();
            p.tension = TestSource::line({0.2}, 0.001);
            p.mix = noiseSource();
            p.sampleRate = 1000.0;
            p.mul = 0.5;
            generators.push_back(spring(p));
        }
    }
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
    h.pullRoots(generators, segments);
}

TEST(SpringReverbDeathTest, ANonFiniteSampleRateOrPreDelayStopsTheProgram) {
    for (const double bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        SpringReverb::Parameters p = springAt48k(0.0);
        p.sampleRate = bad;
        EXPECT_DEATH(spring(p), "sample rate must be finite");
        p = springAt48k(0.0);
        p.preDelay = bad;
        EXPECT_DEATH(spring(p), "pre-delay must be finite");
    }
}

// ---- On the engine -----------------------------------------------------------------

/// A stereo spring on the input bus, onto buses 0 and 1, its controls live.
class SpringSynth final : public SynthesizerBase {
public:
    UIParam decay{this, "decay", 1.5};
    UIParam tension{this, "tension", 0.6};
    UIParam damping{this, "damping", 0.3};
    UIParam mix{this, "mix", 0.5};

    void build() override {
        auto s = spring(SpringReverb::Parameters{.input = input(ValidBus(std::int64_t{2})),
                                                 .decay = decay.node(),
                                                 .tension = tension.node(),
                                                 .damping = damping.node(),
                                                 .mix = mix.node(),
                                                 .preDelay = 0.005,
                                                 .sampleRate = 48000.0,
                                                 .stereo = true});
        output(ValidBus(std::int64_t{0}), s->left());
        output(ValidBus(std::int64_t{1}), s->right());
    }
};

TEST(SpringReverbEngineTest, AStereoSpringWithMovingControlsRendersOnTheSteppingDriverWithoutAllocating) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto synth = std::make_shared<SpringSynth>();
    engine.add(synth);
    rig.driver->step(1);
    std::vector<float> pluck(512);
    double peakLeft = 0.0;
    double peakRight = 0.0;
    bool sidesDiffer = false;
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        for (int b = 0; b < 1000; ++b) {
            // A pluck every 100 blocks; the controls move between blocks.
            for (int i = 0; i < 512; ++i)
                pluck[static_cast<std::size_t>(i)] =
                    b % 100 == 0 ? static_cast<float>(0.5 * noise(i) * std::exp(-i / 100.0)) : 0.0f;
            synth->decay.set(0.2 + (b % 7) * 0.5);
            synth->tension.set((b % 11) / 10.0);
            synth->damping.set((b % 5) / 4.0);
            synth->mix.set((b % 3) / 2.0);
            rig.driver->step(1, {pluck});
            const std::vector<float> l = rig.bus(0);
            const std::vector<float> r = rig.bus(1);
            for (int i = 0; i < 512; ++i) {
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "block " << b;
                peakLeft = std::max(peakLeft, static_cast<double>(std::fabs(l[i])));
                peakRight = std::max(peakRight, static_cast<double>(std::fabs(r[i])));
                sidesDiffer = sidesDiffer || l[i] != r[i];
            }
        }
    }
    rig.driver->setGuardRenderThread(false);
    EXPECT_GT(peakLeft, 0.01);
    EXPECT_GT(peakRight, 0.01);
    EXPECT_TRUE(sidesDiffer);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test

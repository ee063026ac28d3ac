/*
 * Checks a saturating stage that oversamples its input by 2 or 4, shapes it as tanh(x * drive +
 * bias) - tanh(bias), decimates it and passes it through a one-pole high-pass. Tests build stages
 * with stage(), pull blocks of 512 through a harness and compare the samples with closed forms,
 * with a second stage, or with a per-sample reference class. Where the shaped level matters,
 * beforeCoupling() undoes the high-pass first. A stage carries resampler and high-pass state from
 * one pull to the next, so the order and number of pulls are part of what each test states.
 */
#include "BrellinSynth/Generators/Filters/TriodeStage.h"

#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Generators/Math/InlineTanh.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(TriodeStage) {
    ConformanceRow row;
    row.name = "TriodeStage";
    // Builds a new stage with its own sine on each call, so no filter state passes from one caller
    // to another.
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TriodeStage>(TriodeStage::Parameters{
            .input = TestSource::sine({.frequency = 441.0, .amplitude = 0.5}), .drive = 3.0, .bias = 0.2, .oversample = 4});
    };
    row.rateClass = RateClass::audio;
    return row;
}

// The three inputs take plain numbers as well as generators, which lets the tests mix constants,
// test sources and control sources through this one helper.
std::shared_ptr<TriodeStage> stage(ValidGeneratorInput input, ValidGeneratorInput drive, ValidGeneratorInput bias,
                                   int oversample) {
    return std::make_shared<TriodeStage>(TriodeStage::Parameters{
        .input = std::move(input), .drive = std::move(drive), .bias = std::move(bias), .oversample = oversample});
}

/// `blocks` whole blocks of 512, one after the other.
std::vector<double> pullBlocks(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks = 1) {
    std::vector<double> out;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<double> block = h.pull(g, GeneratorHarness::Segment{.length = 512}).channel(0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// The factor by which the high-pass output shrinks per sample on a constant input: about 0.9954 at
// 48000 Hz, nearer 1 at higher rates. Tests compare it with couplingPole() by EXPECT_EQ, so even a
// regrouping that is equal on paper may fail in the last bit.
double expectedPole(double sampleRate) {
    return std::exp(-2.0 * std::numbers::pi * 35.18169266243239 / sampleRate);
}

/// Undoes the coupling high-pass: the shaped and decimated signal it was fed.
std::vector<double> beforeCoupling(const std::vector<double>& out, double pole) {
    std::vector<double> y(out.size());
    double previousY = 0.0;
    double previousOut = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The high-pass is out[i] = pole * out[i-1] + y[i] - y[i-1], solved here for y[i]. With a
        // pole of 0.9, a step of 1, 1 leaves it as 1, 0.9 and comes back as 1, then 1 + 0.9 - 0.9
        // = 1. Both memories start at zero, so `out` must begin with the stage's very first
        // sample. Rounding errors add up along the way, hence the tolerances in the callers.
        y[i] = previousY + out[i] - pole * previousOut;
        previousY = y[i];
        previousOut = out[i];
    }
    return y;
}

/// The round trip's lag in sample indices (see HalfBandResamplers.h).
double indexLag(int oversample) { return oversample == 2 ? 10.5 : 15.75; }

// The shaper gives tanh(bias) - tanh(bias) for a zero input, which cancels to exactly 0 whatever
// the drive, so no tolerance is needed. The second block shows that the first left nothing behind
// in the state.
TEST(TriodeStageTest, SilenceGivesExactZerosForAnyDriveAndBias) {
    GeneratorHarness h;
    for (const int oversample : {2, 4}) {
        for (const double drive : {0.0, 1.0, 40.0, 1e4, -3.0}) {
            for (const double bias : {0.0, 0.2, -0.7, 2.5}) {
                SCOPED_TRACE(testing::Message() << oversample << "x, drive " << drive << ", bias " << bias);
                const std::vector<double> out = pullBlocks(h, stage(TestSource::constant(0.0), drive, bias, oversample), 2);
                for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0) << "sample " << i;
            }
        }
    }
}

TEST(TriodeStageTest, ConstantInputDecaysWithTheCouplingHighPass) {
    for (const int oversample : {2, 4}) {
        for (const double sampleRate : {44100.0, 48000.0, 96000.0}) {
            SCOPED_TRACE(testing::Message() << oversample << "x at " << sampleRate << " Hz");
            GeneratorHarness h({.sampleRate = sampleRate});
            auto triode = stage(0.3, 2.0, 0.2, oversample);
            // The length has to cover the slowest decay. From about 0.467 down to 1e-30 takes some
            // 29,700 samples at 96000 Hz, and 100 blocks give 51,200, so the final block lies well
            // past the cut to zero.
            const std::vector<double> out = pullBlocks(h, triode, 100);
            const double pole = expectedPole(sampleRate);
            EXPECT_EQ(triode->couplingPole(), pole);

            // The curve's level at 0.3: what the high-pass starts from once the
            // resamplers have filled.
            const double shaped = std::tanh(0.3 * 2.0 + 0.2) - std::tanh(0.2);
            EXPECT_NEAR(beforeCoupling(out, pole)[100], shaped, 1e-13);
            // From then on only the pole acts: each sample is the last one times it.
            for (int i = 64; i < 512; ++i) ASSERT_NEAR(out[i], pole * out[i - 1], 1e-15 * out[i - 1]) << i;
            // Nothing stays: the last block is silent.
            for (std::size_t i = out.size() - 512; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0) << i;
            // The coupling output is zeroed at the sample it falls below
            // 1e-30, not at the block's end: no sample on the way down is tiny.
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(out[i] == 0.0 || std::fabs(out[i]) >= 1e-30) << "sample " << i << ": " << out[i];
        }
    }
}

TEST(TriodeStageTest, SampleRateChangeRecomputesThePole) {
    GeneratorHarness h;
    auto triode = stage(0.3, 2.0, 0.2, 2);
    pullBlocks(h, triode);
    EXPECT_EQ(triode->couplingPole(), expectedPole(48000.0));

    // The change comes between two pulls of the same stage, so the second block begins with filled
    // resamplers and a decaying high-pass. That is why the ratio check below can start at sample
    // 1: refilling resamplers would break the plain decay.
    h.engine().setSampleRate(96000.0);
    const std::vector<double> out = pullBlocks(h, triode);
    EXPECT_EQ(triode->couplingPole(), expectedPole(96000.0));
    for (int i = 1; i < 512; ++i) ASSERT_NEAR(out[i], expectedPole(96000.0) * out[i - 1], 1e-15 * out[i - 1]) << i;
}

TEST(TriodeStageTest, LargeDriveClipsAsymmetricallyAroundTheBias) {
    // A 200 Hz sine driven hard is a square wave between 1 - tanh(bias) and
    // -1 - tanh(bias) before the high-pass: a positive bias swings further
    // negative, a negative one further positive.
    constexpr double w = 2.0 * std::numbers::pi * 200.0 / 48000.0;
    for (const int oversample : {2, 4}) {
        for (const double bias : {0.5, -0.3}) {
            SCOPED_TRACE(testing::Message() << oversample << "x, bias " << bias);
            GeneratorHarness h;
            auto in = TestSource::sine({.frequency = 200.0, .amplitude = 0.5});
            const std::vector<double> y =
                beforeCoupling(pullBlocks(h, stage(in, 1000.0, bias, oversample), 2), expectedPole(48000.0));
            int tops = 0;
            int bottoms = 0;
            // The first 64 samples are left out while the resamplers fill. For a bias of 0.5,
            // tanh(bias) is about 0.462, so the plateaus sit near 0.538 and -1.462.
            for (std::size_t i = 64; i < y.size(); ++i) {
                // Mid-plateau: every tap of the round trip sees a clipped sample.
                const double phase = std::sin(w * (static_cast<double>(i) - indexLag(oversample)));
                // The sine is evaluated at the lagged index to line up with the output. One period
                // is 240 samples, and it stays above 0.9 for about 34 of them, far enough from the
                // crossings for the filters to see a flat level.
                if (phase > 0.9) {
                    ASSERT_NEAR(y[i], 1.0 - std::tanh(bias), 1e-9) << i;
                    ++tops;
                } else if (phase < -0.9) {
                    ASSERT_NEAR(y[i], -1.0 - std::tanh(bias), 1e-9) << i;
                    ++bottoms;
                }
            }
            // Guards against an empty check: if the phase tests selected no samples, the
            // assertions in the loop would pass without having run.
            EXPECT_GT(tops, 50);
            EXPECT_GT(bottoms, 50);
        }
    }
}

TEST(TriodeStageTest, GeneratorDriveAndBiasActWithTheirLastSampleOnly) {
    // Every sample but the last would shape very differently.
    auto lastOnly = [](double last, double elsewhere) {
        // Index 511 must be the last sample of every block, so this relies on blocks of 512 and on
        // a source whose index starts again with each pull.
        return std::make_shared<TestSource>(1, [=](int, std::int64_t i) { return i == 511 ? last : elsewhere + 0.01 * i; });
    };
    for (const int oversample : {2, 4}) {
        SCOPED_TRACE(testing::Message() << oversample << "x");
        GeneratorHarness h;
        auto in = TestSource::sine({.frequency = 300.0, .amplitude = 0.8});
        auto byConstants = stage(in, 5.0, 0.3, oversample);
        auto byGenerators = stage(in, lastOnly(5.0, 0.001), lastOnly(0.3, -1.0), oversample);
        // A control source ramping over the block ends there too.
        auto byControls = stage(in, std::make_shared<TestBlockRateControl>(TestBlockRateControl::Ramp{.target = 5.0, .from = 50.0}),
                                std::make_shared<TestBlockRateControl>(TestBlockRateControl::Ramp{.target = 0.3, .from = -2.0}),
                                oversample);
        for (int block = 0; block < 3; ++block) {
            // The three stages share one input, so the segment is opened once per block and each
            // stage is pulled inside it. The outputs must then match exactly, and over three
            // blocks the carried state must match as well.
            h.beginSegment({.length = 512});
            const std::vector<double> expected = h.pullAgain(byConstants).channel(0);
            EXPECT_EQ(h.pullAgain(byGenerators).channel(0), expected) << "block " << block;
            EXPECT_EQ(h.pullAgain(byControls).channel(0), expected) << "block " << block;
        }
    }
}

TEST(TriodeStageTest, SplitBlocksGiveTheSameSamples) {
    for (const int oversample : {2, 4}) {
        SCOPED_TRACE(testing::Message() << oversample << "x");
        GeneratorHarness h;
        auto whole = stage(TestSource::sine({.frequency = 441.0, .amplitude = 0.7}), 8.0, 0.2, oversample);
        // An equal but separate sine, because the two stages are pulled in turn and not within one
        // segment. Drive and bias are constants on purpose: a generator there acts with its last
        // sample, so cutting the block could rightly change the result.
        auto split = stage(TestSource::sine({.frequency = 441.0, .amplitude = 0.7}), 8.0, 0.2, oversample);
        for (int block = 0; block < 3; ++block) {
            const std::vector<double> expected = pullBlocks(h, whole);
            std::vector<double> pieces;
            for (const auto& p : h.pull(split, GeneratorHarness::splitBlock(512, {1, 300})))
                pieces.insert(pieces.end(), p.channel(0).begin(), p.channel(0).end());
            ASSERT_EQ(pieces, expected) << "block " << block;
        }
    }
}

/// The stage's arithmetic one sample at a time: the resamplers' own
/// per-sample calls, inlineTanh and the coupling high-pass.
class PerSampleTriode {
public:
    // The resting level comes from inlineTanh, not std::tanh, since the results are compared bit
    // for bit and the two functions may differ in the last place.
    PerSampleTriode(int oversample, double drive, double bias, double pole)
        : _oversample(oversample), _drive(drive), _bias(bias), _rest(inlineTanh(bias)), _pole(pole) {}

    // Call it once per input sample, in order: the resamplers and the two high-pass memories
    // advance with each call. One input becomes two or four shaped values, which go to the
    // downsampler in the order the upsampler gave them.
    double run(double x) {
        const auto shape = [this](double s) { return inlineTanh(s * _drive + _bias) - _rest; };
        double y;
        if (_oversample == 4) {
            const auto [a0, a1, b0, b1] = _up4.process(x);
            y = _down4.process(shape(a0), shape(a1), shape(b0), shape(b1));
        } else {
            const auto [u0, u1] = _up2.process(x);
            y = _down2.process(shape(u0), shape(u1));
        }
        // The difference is taken before the decayed term is added. Regrouping the sum would round
        // differently and break the bit comparison.
        double coupled = _pole * _y1 + (y - _x1);
        // The zero is also stored as the previous output, so a decay ends here instead of creeping
        // on through ever smaller values. It turns a negative zero into a positive one too, which
        // matters when bits are compared.
        if (std::fabs(coupled) < 1e-30) coupled = 0.0;
        _x1 = y;
        _y1 = coupled;
        return coupled;
    }

private:
    int _oversample;
    double _drive, _bias, _rest, _pole;
    // Both pairs exist, but a given instance only ever runs the pair that fits its factor.
    HalfbandUpsampler2x _up2;
    HalfbandDownsampler2x _down2;
    HalfbandUpsampler4x _up4;
    HalfbandDownsampler4x _down4;
    double _x1 = 0.0, _y1 = 0.0;
};

TEST(TriodeStageTest, GivesThePerSampleArithmeticBitForBit) {
    // The stage shapes many samples at once, in whatever vector width this
    // processor offers; none of that may change a bit. Loud noise reaches the
    // curve's cap and its bends; uneven pieces leave odd tails.
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> noise(4 * 512);
    // About one sample in eight is scaled up to as much as 40 in size. The language leaves open
    // which of the two random calls runs first, so the noise may vary between compilers. Stage and
    // reference read the same vector, so the comparison holds either way.
    for (double& s : noise) s = unit(random) * (random() % 8 == 0 ? 40.0 : 1.0);
    const auto source = [&noise] {
        auto s = std::make_shared<TestSource>(1, [&noise](int, std::int64_t i) {
            return noise[static_cast<std::size_t>(i) % noise.size()];
        });
        // Lets the source's index run on across pulls, in step with `at` below. The vector holds
        // exactly the four blocks pulled, so no sample is used twice.
        s->running = true;
        return s;
    };
    const struct {
        int oversample;
        double drive;
        double bias;
    } cases[] = {{2, 1.5, -0.1}, {4, 6.0, 0.2}, {2, 30.0, 0.45}, {4, 0.7, -0.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oversample << "x, drive " << c.drive << ", bias " << c.bias);
        GeneratorHarness h;
        auto triode = stage(source(), c.drive, c.bias, c.oversample);
        PerSampleTriode reference(c.oversample, c.drive, c.bias, expectedPole(48000.0));
        std::size_t at = 0;
        for (int block = 0; block < 4; ++block) {
            for (const auto& piece : h.pull(triode, GeneratorHarness::splitBlock(512, {1, 70, 301}))) {
                for (const double got : piece.channel(0)) {
                    const double expected = reference.run(noise[at % noise.size()]);
                    // Comparing bits is stricter than ==, which would accept 0.0 for -0.0.
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
                        << "sample " << at << ": " << got << " vs " << expected;
                    ++at;
                }
            }
        }
    }
}

TEST(TriodeStageTest, MissingInputSamplesReadAsSilence) {
    auto signal = [](int, std::int64_t i) { return std::sin(0.05 * static_cast<double>(i)); };
    for (const int oversample : {2, 4}) {
        SCOPED_TRACE(testing::Message() << oversample << "x");
        GeneratorHarness h;
        // Short pulls: the samples past the end are zeros.
        auto shortIn = std::make_shared<TestSource>(1, signal);
        shortIn->returnsAtMost = 100;
        auto zeroPast = std::make_shared<TestSource>(1, [signal](int c, std::int64_t i) { return i < 100 ? signal(c, i) : 0.0; });
        auto fromShort = stage(shortIn, 4.0, 0.2, oversample);
        auto fromZeros = stage(zeroPast, 4.0, 0.2, oversample);
        // The second block matters as well: it matches only if the missing samples of the first
        // went through the resamplers and the high-pass as real zeros.
        EXPECT_EQ(pullBlocks(h, fromShort, 2), pullBlocks(h, fromZeros, 2));

        // A block without a channel is silent and leaves the state as it was.
        auto gappy = std::make_shared<TestSource>(1, signal);
        auto steady = std::make_shared<TestSource>(1, signal);
        auto withGap = stage(gappy, 4.0, 0.2, oversample);
        auto withoutGap = stage(steady, 4.0, 0.2, oversample);
        EXPECT_EQ(pullBlocks(h, withGap), pullBlocks(h, withoutGap));
        gappy->returns = TestSource::Returns::noChannel;
        const std::vector<double> gap = pullBlocks(h, withGap);
        for (std::size_t i = 0; i < gap.size(); ++i) ASSERT_EQ(gap[i], 0.0) << i;
        gappy->returns = TestSource::Returns::wholeBuffer;
        // The third pull of one stage is set against the second of the other. They agree only if
        // the block without a channel moved neither the resamplers nor the high-pass, unlike a
        // short block, which runs on with zeros.
        EXPECT_EQ(pullBlocks(h, withGap), pullBlocks(h, withoutGap));
    }
}

TEST(TriodeStageTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto tone = TestSource::sine({.frequency = 441.0, .amplitude = 0.9});
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto half = TestSource::constant(0.5);
    half->returnsAtMost = 7;
    // A moving drive, so that the pulls take the path for a generator input and not only the one
    // for a constant.
    auto drive = TestSource::line({2.0}, 0.01);
    std::vector<std::shared_ptr<Generator>> generators;
    for (const int oversample : {2, 4})
        for (const ValidGeneratorInput& in : {ValidGeneratorInput(tone), ValidGeneratorInput(gone), ValidGeneratorInput(half)})
            generators.push_back(stage(in, drive, 0.2, oversample));

    // Segments, sources and stages are all built before the guard, as their own allocations are
    // not what is being tested.
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
}

TEST(TriodeStageDeathTest, OversamplingOtherThanTwoOrFourStopsTheProgram) {
    for (const int oversample : {1, 3, 8, 0, -2}) {
        SCOPED_TRACE(oversample);
        // The constructor itself has to stop the program, as nothing is pulled. The parentheses
        // around the parameters keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_DEATH(TriodeStage(TriodeStage::Parameters{.input = 0.0, .drive = 1.0, .bias = 0.0, .oversample = oversample}),
                     "oversampling factor must be 2 or 4");
    }
}

}  // namespace
}  // namespace fuzzmoor::test

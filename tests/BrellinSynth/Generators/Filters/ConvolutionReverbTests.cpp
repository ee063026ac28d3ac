/*
 * Checks a convolution reverb that cuts its impulse response into FFT partitions, so that the wet
 * signal comes out one partition late and is blended with the undelayed input. The signal tests
 * build a generator with `reverb`, pull it through a harness with `render`, and compare the joined
 * samples with values worked out here. Because `noise` is a pure function of the index, the
 * expected output at sample n can be computed without recording the input. A reverb carries its
 * input history from pull to pull, so each independent run needs a fresh generator and a harness
 * that starts at sample 0. The remaining tests cover allocation during pulls, construction errors,
 * and the thread on which the FFT plans are released.
 */
#include "BrellinSynth/Generators/Filters/ConvolutionReverb.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/RealFft.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Channels = std::vector<std::vector<double>>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/// White noise in -1...1 from a hash of the index: float-exact samples, the
/// same in every run.
double noise(std::int64_t i) {
    // Unsigned arithmetic wraps, so the hash is well defined for any index, and a negative one
    // converts modulo 2^32. The mixing steps spread neighbouring indices apart.
    std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u + 0x9e3779b9u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // The shift keeps 24 bits, 0 to 16777215. Divided by 2^23 and lowered by 1 they give -1 up to
    // just below 1 in steps of 2^-23, which a float holds without rounding. Tests that compare the
    // dry signal with exact equality depend on this.
    return static_cast<double>(h >> 8) / 8388608.0 - 1.0;
}

/// A source that runs on from compute to compute: sample n of the run is noise(n).
std::shared_ptr<TestSource> noiseSource() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return noise(i); });
    // Without this the source would begin again at index 0 in every block, and expectations
    // written as noise(n) would fail from sample 512 on.
    source->running = true;
    return source;
}

/// `channels` channels of `frames` frames; channel c, frame f holds value(c, f).
template <class F>
std::shared_ptr<BrellinBuffer> impulseResponse(std::int64_t frames, int channels, F value) {
    auto ir = std::make_shared<BrellinBuffer>(frames, channels);
    for (int c = 0; c < channels; ++c)
        for (std::int64_t f = 0; f < frames; ++f) ir->setValue(value(c, f), f, c);
    return ir;
}

std::shared_ptr<BrellinBuffer> unitImpulse() {
    return impulseResponse(1, 1, [](int, std::int64_t) { return 1.0; });
}

std::shared_ptr<ConvolutionReverb::Audio> reverb(ConvolutionReverb::Parameters parameters) {
    return std::make_shared<ConvolutionReverb::Audio>(parameters);
}

/// `blocks` blocks of 512, each pulled in the segments `cuts` make, every
/// channel joined end to end.
Channels render(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int blocks,
                std::initializer_list<int> cuts = {}) {
    Channels out;
    for (int b = 0; b < blocks; ++b) {
        for (const auto& pulled : h.pull(g, GeneratorHarness::splitBlock(512, cuts))) {
            // The channel count is known only once a segment has been pulled. Resizing keeps what
            // is already joined, and as long as the count stays the same from pull to pull, index
            // n means the same moment in every channel. Two blocks give 1024 samples per channel.
            out.resize(static_cast<std::size_t>(pulled.channelCount()));
            for (int c = 0; c < pulled.channelCount(); ++c) {
                const auto& samples = pulled.channel(c);
                out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), samples.begin(),
                                                        samples.end());
            }
        }
    }
    return out;
}

// The three-frame response is shorter than its partition of 4, so this row covers a single, partly
// filled partition.
FUZZMOOR_CONFORMANCE_ROW(ConvolutionReverbAudioMono) {
    ConformanceRow row;
    row.name = "ConvolutionReverb.Audio (mono response)";
    row.make = [](GeneratorHarness&) {
        return reverb({.in = TestSource::sine({.frequency = 441.0}),
                       .ir = impulseResponse(3, 1, [](int, std::int64_t f) { return 1.0 / (1.0 + f); }),
                       .partitionSize = 4,
                       .mix = 0.5});
    };
    row.rateClass = RateClass::audio;
    return row;
}
// With 70 frames and a partition of 64 the response needs two partitions, the second holding only
// 6 frames. The row must declare two output channels because the response has two.
FUZZMOOR_CONFORMANCE_ROW(ConvolutionReverbAudioStereo) {
    ConformanceRow row;
    row.name = "ConvolutionReverb.Audio (stereo response)";
    row.make = [](GeneratorHarness&) {
        return reverb({.in = TestSource::sine({.frequency = 441.0}),
                       .ir = impulseResponse(70, 2, [](int c, std::int64_t f) { return (c + 1.0) / (1.0 + f); }),
                       .partitionSize = 64,
                       .mix = 0.5});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    return row;
}

// ---- Convolution -----------------------------------------------------------

TEST(ConvolutionReverbTest, UnitImpulseDelaysTheInputByExactlyOnePartition) {
    for (const int b : {4, 64, 256}) {
        SCOPED_TRACE(testing::Message() << "B = " << b);
        GeneratorHarness h;
        auto r = reverb({.in = noiseSource(), .ir = unitImpulse(), .partitionSize = b, .mix = 1.0});
        const std::vector<double> out = render(h, r, 2)[0];
        // Nothing has been convolved yet during the first partition, so these zeros are exact. The
        // later samples have been through the transform and back and can only be compared within a
        // tolerance.
        for (int n = 0; n < b; ++n) ASSERT_EQ(out[n], 0.0) << "sample " << n;
        for (int n = b; n < 1024; ++n) ASSERT_NEAR(out[n], noise(n - b), 1e-6) << "sample " << n;
    }
}

TEST(ConvolutionReverbTest, RandomResponseMatchesDirectConvolutionDelayedByOnePartition) {
    for (const int b : {4, 64, 256, 1024}) {
        SCOPED_TRACE(testing::Message() << "B = " << b);
        // Three and a half partitions and a frame: the last one is zero-padded.
        const std::int64_t frames = 3 * b + b / 2 + 1;
        auto ir = impulseResponse(frames, 1, [](int, std::int64_t f) { return noise(1000003 + f); });
        GeneratorHarness h;
        auto r = reverb({.in = noiseSource(), .ir = ir, .partitionSize = b, .mix = 1.0});
        // Enough whole blocks to cover the delay, the full length of the response and two more
        // partitions. For B = 1024 the response has 3585 frames, so 6657 / 512 + 1 gives 14
        // blocks, or 7168 samples. For B = 4 one block is enough.
        const int blocks = static_cast<int>((b + frames + 2 * b) / 512 + 1);
        const std::vector<double> out = render(h, r, blocks)[0];

        // The reference is the plain convolution sum. The bound k <= n leaves out input from
        // before the run started, which counts as silence.
        std::vector<double> direct(out.size(), 0.0);
        for (std::size_t n = 0; n < out.size(); ++n)
            for (std::int64_t k = 0; k < frames && k <= static_cast<std::int64_t>(n); ++k)
                direct[n] += (*ir)(k, 0) * noise(static_cast<std::int64_t>(n) - k);
        double peak = 0.0;
        for (const double v : direct) peak = std::max(peak, std::fabs(v));
        double worst = 0.0;
        for (std::size_t n = 0; n < out.size(); ++n) {
            // The reference has no delay, so it is read B samples back: with B = 64, out[100] is
            // compared with direct[36].
            const double expected = n < static_cast<std::size_t>(b) ? 0.0 : direct[n - static_cast<std::size_t>(b)];
            worst = std::max(worst, std::fabs(out[n] - expected));
        }
        // Rounding error in the transforms grows with the size of the signal, so the limit is
        // relative to the largest reference sample and not a fixed number.
        EXPECT_LT(worst, 1e-5 * peak);
    }
}

TEST(ConvolutionReverbTest, TwoChannelResponseGivesTwoOutputsAndRightReadsTheSecond) {
    // Channel 0 passes the input; channel 1 halves it three frames later.
    auto ir = impulseResponse(4, 2, [](int c, std::int64_t f) { return c == 0 ? (f == 0 ? 1.0 : 0.0) : (f == 3 ? 0.5 : 0.0); });
    GeneratorHarness h;
    auto r = reverb({.in = noiseSource(), .ir = ir, .partitionSize = 4, .mix = 1.0});
    EXPECT_EQ(r->outputChannelCount(), 2);
    auto left = r->left();
    auto right = r->right();
    for (int block = 0; block < 2; ++block) {
        // One segment is opened and then pulled three times, so the reverb and both channel
        // selections answer for the same 512 samples. Opening a segment for each pull would move
        // time on between them and the equality checks would compare different blocks.
        h.beginSegment({.length = 512});
        const auto both = h.pullAgain(r);
        ASSERT_EQ(both.channelCount(), 2);
        EXPECT_EQ(h.pullAgain(left).channel(0), both.channel(0));
        EXPECT_EQ(h.pullAgain(right).channel(0), both.channel(1));
        for (int i = 0; i < 512; ++i) {
            const std::int64_t n = block * 512 + i;
            ASSERT_NEAR(both.channel(0)[i], n >= 4 ? noise(n - 4) : 0.0, 1e-6) << "sample " << n;
            // The second channel is late by the partition of 4 plus the 3 frames at which its
            // response is non-zero. Its first sound is therefore sample 7, which holds half of
            // noise(0).
            ASSERT_NEAR(both.channel(1)[i], n >= 7 ? 0.5 * noise(n - 7) : 0.0, 1e-6) << "sample " << n;
        }
    }
}

TEST(ConvolutionReverbTest, SplitBlocksGiveBitIdenticalOutput) {
    struct Case {
        int partitionSize;
        int channels;
    };
    // The 300-frame response takes 5 partitions of 64, 2 of 256 and 1 of 1024. With B = 1024 a
    // partition spans two blocks, so the four blocks rendered are needed to reach any wet output
    // at all.
    for (const Case c : {Case{64, 2}, Case{256, 1}, Case{1024, 1}}) {
        SCOPED_TRACE(testing::Message() << "B = " << c.partitionSize);
        auto ir = impulseResponse(300, c.channels, [](int ch, std::int64_t f) { return noise(77 * ch + f) / (1.0 + f); });
        // Each run gets its own harness, source and reverb, so both start with empty history and
        // only the cuts differ.
        auto run = [&](std::initializer_list<int> cuts) {
            GeneratorHarness h;
            auto r = reverb({.in = noiseSource(), .ir = ir, .partitionSize = c.partitionSize, .mix = 0.7, .mul = 0.5, .add = 0.1});
            return render(h, r, 4, cuts);
        };
        // The cuts do not line up with partition boundaries, so a partition is filled and emptied
        // over several pulls. Equality is exact: when a partition is transformed must depend on
        // the samples counted, not on where a pull ends.
        EXPECT_EQ(run({}), run({1, 300}));
    }
}

// ---- Mix and input -----------------------------------------------------------

TEST(ConvolutionReverbTest, MixIsClampedAndBlendsTheWetOutputWithTheUndelayedInput) {
    auto ir = impulseResponse(100, 1, [](int, std::int64_t f) { return noise(5000 + f) * 0.3; });
    // The fully wet render serves as the reference for every mix below, so the blend is tested
    // apart from the accuracy of the convolution.
    auto wetOnly = [&] {
        GeneratorHarness h;
        return render(h, reverb({.in = noiseSource(), .ir = ir, .partitionSize = 64, .mix = 1.0}), 2)[0];
    }();

    struct Case {
        double mix;
        float wet;
    };
    // Values outside 0 to 1 are held at the nearer end, infinities included. NaN is neither above
    // nor below a limit and has to come out as fully wet.
    for (const Case c : {Case{0.0, 0.0f}, Case{1.0, 1.0f}, Case{0.25, 0.25f}, Case{-0.5, 0.0f}, Case{2.0, 1.0f},
                         Case{nan, 1.0f}, Case{-inf, 0.0f}, Case{inf, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "mix " << c.mix);
        GeneratorHarness h;
        const std::vector<double> out =
            render(h, reverb({.in = noiseSource(), .ir = ir, .partitionSize = 64, .mix = c.mix}), 2)[0];
        const double dry = 1.0f - c.wet;
        for (int n = 0; n < 1024; ++n) {
            // The check is for exact equality, so the precision of each step matters: the wet
            // sample is multiplied by its share in float, and the dry share is a float difference
            // widened to double before it scales the input. Doing the wet product in double could
            // change the last bits.
            const double expected = static_cast<double>(static_cast<float>(wetOnly[n]) * c.wet) + dry * noise(n);
            ASSERT_EQ(out[n], expected) << "sample " << n;
        }
        // Mix 0 is the input itself, undelayed.
        if (c.wet == 0.0f) {
            for (int n = 0; n < 1024; ++n) ASSERT_EQ(out[n], noise(n)) << "sample " << n;
        }
    }
}

TEST(ConvolutionReverbTest, FirstPartitionAfterConstructionCarriesOnlyTheDryShare) {
    GeneratorHarness h;
    auto r = reverb({.in = noiseSource(), .ir = unitImpulse(), .partitionSize = 256, .mix = 0.5});
    const std::vector<double> out = render(h, r, 1)[0];
    // The missing wet half is not made up for by more input: with mix 0.5 the first 256 samples
    // are exactly half of the noise.
    for (int n = 0; n < 256; ++n) ASSERT_EQ(out[n], 0.5 * noise(n)) << "sample " << n;
    for (int n = 256; n < 512; ++n) ASSERT_NEAR(out[n], 0.5 * noise(n) + 0.5 * noise(n - 256), 1e-6) << "sample " << n;
}

TEST(ConvolutionReverbTest, MulAndAddApplyToEveryChannelLast) {
    auto ir = impulseResponse(10, 2, [](int c, std::int64_t f) { return (c + 1.0) * noise(f); });
    GeneratorHarness h1, h2;
    const Channels plain = render(h1, reverb({.in = noiseSource(), .ir = ir, .partitionSize = 8, .mix = 0.25}), 2);
    const Channels scaled =
        render(h2, reverb({.in = noiseSource(), .ir = ir, .partitionSize = 8, .mix = 0.25, .mul = 2.0, .add = 0.5}), 2);
    // The factor and the offset act on the finished blend. Applied to the input instead, the
    // offset would also be convolved with the response and the two channels would be raised by
    // different amounts.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1024; ++n) ASSERT_DOUBLE_EQ(scaled[c][n], plain[c][n] * 2.0 + 0.5) << c << ", " << n;
}

TEST(ConvolutionReverbTest, NonGeneratorInputAndMixAreReadOncePerBlock) {
    // A closure is read once, at index 0, and held; a generator mix gives its
    // first sample: 0 here, so the second block (with wet output pending) is
    // still the input alone.
    GeneratorHarness h;
    // The closure would rise by 1 per sample if it were read at each index, so a constant 0.25
    // shows that one reading served the whole block.
    auto input = ValidGeneratorInput(Closure{[](const SynthGraph&, std::int64_t i) { return 0.25 + static_cast<double>(i); }});
    auto mix = TestSource::line({0.0}, 0.01);
    const std::vector<double> out =
        render(h, reverb({.in = input, .ir = unitImpulse(), .partitionSize = 4, .mix = mix}), 2)[0];
    for (int n = 0; n < 1024; ++n) ASSERT_EQ(out[n], 0.25) << "sample " << n;

    // The held value feeds the convolution too.
    GeneratorHarness h2;
    const std::vector<double> wet =
        render(h2, reverb({.in = input, .ir = unitImpulse(), .partitionSize = 4, .mix = 1.0}), 2)[0];
    // The comparison starts at 4 because the first partition has no wet output, and here the mix
    // leaves no dry share to fill it.
    for (int n = 4; n < 1024; ++n) ASSERT_NEAR(wet[n], 0.25, 1e-7) << "sample " << n;
}

TEST(ConvolutionReverbTest, ShortInputReadsZerosPastItsEndAndNoChannelIsSilence) {
    // The short source computes 512 samples but hands back 100; the reference
    // holds zeros after them itself.
    auto shortSource = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return noise(i); });
    shortSource->returnsAtMost = 100;
    auto reference = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i < 100 ? noise(i) : 0.0; });
    // Forty frames fit into one partition of 64, which keeps the end of the tail easy to work out
    // for the two spot checks below.
    auto ir = impulseResponse(40, 1, [](int, std::int64_t f) { return noise(f + 9); });
    GeneratorHarness h1, h2;
    const std::vector<double> a = render(h1, reverb({.in = shortSource, .ir = ir, .partitionSize = 64, .mix = 0.5}), 3)[0];
    const std::vector<double> b = render(h2, reverb({.in = reference, .ir = ir, .partitionSize = 64, .mix = 0.5}), 3)[0];
    EXPECT_EQ(a, b);
    // The input is already zero at 130, so only the wet share can sound. It looks 64 samples back
    // and sums input samples 27 to 66, which lie inside the 100 returned.
    EXPECT_NE(a[130], 0.0);  // the wet tail of the samples held
    // The last wet sample of the first block is at 99 + 39 + 64 = 202, from the last input sample,
    // the last response frame and the delay.
    EXPECT_EQ(a[300], 0.0);  // past the tail: nothing but the zeros read

    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    GeneratorHarness h3;
    const std::vector<double> silent = render(h3, reverb({.in = gone, .ir = ir, .partitionSize = 64, .mix = 0.5}), 3)[0];
    EXPECT_EQ(silent, std::vector<double>(1536, 0.0));
}

TEST(ConvolutionReverbTest, PullsAllocateNothing) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto shortSource = TestSource::constant(0.5);
    shortSource->returnsAtMost = 7;
    auto stereo = impulseResponse(700, 2, [](int c, std::int64_t f) { return noise(c * 1000 + f); });
    std::vector<std::shared_ptr<Generator>> generators;
    // Four kinds of input, three partition sizes and two configurations give 24 generators: a
    // running source, one without a channel, one that returns too few samples and a plain number,
    // each with a constant mix and with a generator mix.
    for (const ValidGeneratorInput& in :
         {ValidGeneratorInput(noiseSource()), ValidGeneratorInput(gone), ValidGeneratorInput(shortSource),
          ValidGeneratorInput(0.5)}) {
        for (const int b : {4, 64, 256}) {
            generators.push_back(reverb({.in = in, .ir = stereo, .partitionSize = b, .mix = 0.5}));
            generators.push_back(reverb({.in = in, .ir = unitImpulse(), .partitionSize = b, .mix = noiseSource(), .mul = 0.5}));
        }
    }
    // The segments and the generators have to exist before the guard starts, because building them
    // allocates. Only the pulls belong under it.
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
    h.pullRoots(generators, segments);
}

// ---- Construction --------------------------------------------------------------

TEST(ConvolutionReverbTest, FailedTransformSetupThrowsATypedErrorNamingTheSize) {
    struct Case {
        int partitionSize;
        const char* text;
    };
    // A constructor that throws must not leave a plan behind. The count is taken before the
    // failures start and compared after the last one.
    const std::int64_t plansBefore = platform::RealFft::livePlanCount();
    platform::RealFft::PlanningFailureForTesting failing;
    for (const Case c : {Case{4, "ConvolutionReverb: failed to create FFT setup for fftSize 8"},
                         Case{256, "ConvolutionReverb: failed to create FFT setup for fftSize 512"},
                         Case{8192, "ConvolutionReverb: failed to create FFT setup for fftSize 16384"}}) {
        try {
            // The transform is twice the partition long, so B = 256 must report 512 both in the
            // message and through fftSize().
            reverb({.in = 0.0, .ir = unitImpulse(), .partitionSize = c.partitionSize, .mix = 1.0});
            ADD_FAILURE() << "no error for B = " << c.partitionSize;
        } catch (const ConvolutionReverb::Error& e) {
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(e.kind(), ConvolutionReverb::Error::Kind::fftSetupFailed);
            EXPECT_EQ(e.fftSize(), 2 * c.partitionSize);
        }
    }
    EXPECT_EQ(platform::RealFft::livePlanCount(), plansBefore);
}

TEST(ConvolutionReverbDeathTest, BrokenConstructionArgumentsStopTheProgram) {
    // Valid sizes are powers of two from 4 to 8192. The list holds the neighbours 2 and 16384, two
    // sizes that are not powers of two, zero and a negative number.
    for (const int b : {2, 3, 100, 16384, 0, -4}) {
        SCOPED_TRACE(b);
        EXPECT_DEATH(reverb({.in = 0.0, .ir = unitImpulse(), .partitionSize = b, .mix = 1.0}), "partition size");
    }
    EXPECT_DEATH(reverb({.in = 0.0, .ir = nullptr, .partitionSize = 64, .mix = 1.0}), "no impulse response");
    auto invalid = unitImpulse();
    invalid->invalidate();
    EXPECT_DEATH(reverb({.in = 0.0, .ir = invalid, .partitionSize = 64, .mix = 1.0}), "invalid");
    // 16384 partitions of 4 frames pass; one frame more is one partition too many.
    auto longest = std::make_shared<BrellinBuffer>(16384 * 4, 1);
    // This positive case shows that the limit itself is accepted, so the failure below comes from
    // the single extra frame: 65537 frames at 4 per partition round up to 16385.
    EXPECT_EQ(reverb({.in = 0.0, .ir = longest, .partitionSize = 4, .mix = 1.0})->partitionCount(), 16384);
    auto tooLong = std::make_shared<BrellinBuffer>(16384 * 4 + 1, 1);
    EXPECT_DEATH(reverb({.in = 0.0, .ir = tooLong, .partitionSize = 4, .mix = 1.0}), "16384 partitions");
}

// ---- Release -----------------------------------------------------------------

/// A synthesizer whose graph is a stereo convolution of a tone onto buses 5 and 6.
class ReverbSynth final : public SynthesizerBase, public DestructorProbe {
public:
    ReverbSynth(std::shared_ptr<BrellinBuffer> ir, std::shared_ptr<DeathRecord> deaths)
        : DestructorProbe(std::move(deaths), 1), _ir(std::move(ir)) {}

    void build() override {
        // The local pointer ends with this function. The two outputs must keep the shared reverb
        // alive from then on, together with its plans.
        auto r = reverb({.in = TestSource::sine({.frequency = 441.0}), .ir = _ir, .partitionSize = 64, .mix = 1.0});
        output(ValidBus(std::int64_t{5}), r->left());
        output(ValidBus(std::int64_t{6}), r->right());
    }

private:
    std::shared_ptr<BrellinBuffer> _ir;
};

TEST(ConvolutionReverbReleaseTest, RemovalReleasesTheGeneratorAndItsPlansOnTheFreeWorker) {
    using platform::RealFft;
    auto deaths = std::make_shared<DeathRecord>();
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    const std::int64_t plansBefore = RealFft::livePlanCount();
    auto synth = std::make_shared<ReverbSynth>(
        impulseResponse(100, 2, [](int c, std::int64_t f) { return (c + 1.0) / (1.0 + f); }), deaths);
    engine.add(synth);
    // Adding the synthesizer has already built its graph when this runs, so the two plans of the
    // one reverb are counted before any rendering.
    EXPECT_EQ(RealFft::livePlanCount(), plansBefore + 2);
    rig.driver->step(2);
    // With a partition of 64 the wet signal has long started by sample 300. Mix is 1, so a
    // non-zero sample must come from the convolution.
    EXPECT_NE(rig.bus(5)[300], 0.0f);
    EXPECT_NE(rig.bus(6)[300], 0.0f);

    engine.remove(synth);
    // Dropping the test's own pointer leaves the engine as the holder. Otherwise the synthesizer
    // would outlive the drain and no death would be recorded.
    synth.reset();
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;
        rig.driver->step(2);
    }
    rig.driver->setGuardRenderThread(false);
    // Rendering after the removal must not destroy anything: the synthesizer and both plans still
    // exist and wait for the release queues to be drained.
    EXPECT_EQ(deaths->count(), 0u);
    EXPECT_EQ(RealFft::livePlanCount(), plansBefore + 2);

    std::int64_t beforeDrain = 0;
    std::int64_t afterDrain = 0;
    // Both counts are taken inside one job on the free worker, directly around the drain. That
    // ties the drop from two plans to none to this call and this thread, and rules out an earlier
    // release.
    engine.freeWorker().sync([&] {
        beforeDrain = RealFft::livePlanCount();
        engine.drainReleaseQueues();
        afterDrain = RealFft::livePlanCount();
    });
    EXPECT_EQ(beforeDrain, plansBefore + 2);
    EXPECT_EQ(afterDrain, plansBefore);
    expectDeathsOffTheRenderThread(*deaths, rig.driver->renderThreadId(), 1);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test

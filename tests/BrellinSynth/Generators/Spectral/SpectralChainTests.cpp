// The spectral chain on the generator harness: when its hops fire, the layout
// and scale of its analysis, its output channels with and without a fan-out,
// side chains pulled once, source mode, the synthesis window's scale, and the
// errors a build meets.
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/RealFft.h"
#include "tests/BrellinSynth/Generators/Spectral/SpectralTestKit.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

FUZZMOOR_CONFORMANCE_ROW(SpectralChainIdentity) {
    ConformanceRow row;
    row.name = "SpectralChain (2048/512, identity)";
    row.make = [](GeneratorHarness&) { return identityChain(runningNoise(), 2048, 512); };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SpectralChainAnalysisOnly) {
    ConformanceRow row;
    row.name = "SpectralChain (4096/1024, analysis only)";
    row.make = [](GeneratorHarness&) {
        // The mul of 3 must have no effect: an analysis-only chain puts out zeros and does not
        // apply its mul.
        return std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = runningNoise(), .fftSize = 4096, .hopSize = 1024, .analyzeOnly = true, .mul = 3.0});
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SpectralChainDual) {
    ConformanceRow row;
    row.name = "SpectralChain (dual stage)";
    row.make = [](GeneratorHarness&) {
        auto noise = runningNoise();
        // The side chain needs the same FFT size and hop as the chain that reads it, and a hop no
        // shorter than the engine's block. Both share one noise source, so their frames cover the
        // same samples.
        auto side = std::make_shared<SpectralChain::Audio>(
            SpectralChain::Parameters{.input = noise, .fftSize = 1024, .hopSize = 512, .analyzeOnly = true});
        return std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = noise,
            .fftSize = 1024,
            .hopSize = 512,
            .stages = {SpectralStage::dual(std::make_shared<SideChainProbe>(), side)}});
    };
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SpectralChainFanOut) {
    ConformanceRow row;
    row.name = "SpectralChain (fan-out 2)";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = runningNoise(), .fftSize = 256, .hopSize = 64, .fanOut = std::make_shared<SilencingFanOut>(2, 1)});
    };
    // The channel count comes from the fan-out's destinations and not from the input, so it has to
    // match the 2 given above.
    row.outputChannels = 2;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SpectralChainSource) {
    ConformanceRow row;
    row.name = "SpectralChain (source mode)";
    row.make = [](GeneratorHarness&) {
        // In this mode the chain has no input of its own and takes the frames that the source
        // writes. Size and hop are stated both for the source and for the chain, and they must
        // agree.
        return std::make_shared<SpectralChain::Audio>(SpectralChain::SourceParameters{
            .source = std::make_shared<CopyingSpectralSource>(runningNoise(), 1024, 512), .fftSize = 1024, .hopSize = 512});
    };
    return row;
}

/// Channel 0 of `blocks` whole blocks of `chain`.
std::vector<double> render(GeneratorHarness& h, const std::shared_ptr<SpectralChain::Audio>& chain, int blocks,
                           std::initializer_list<int> cuts = {}) {
    return renderBlocks(h, chain, blocks, cuts)[0];
}

TEST(SpectralChainTest, BothHopsFireEveryHopSamplesFirstAtSampleHopMinusOne) {
    GeneratorHarness h;
    auto counter = std::make_shared<CountingProcessor>();
    auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = TestSource::impulse(), .fftSize = 64, .hopSize = 16, .stages = {SpectralStage::mono(counter)}});
    std::vector<double> out;
    // Pulling one sample at a time pins the hop to an exact sample: the count goes from 0 to 1
    // after sample 15, from 1 to 2 after sample 31.
    for (int n = 0; n < 200; ++n) {
        // A block of 0 samples between every two changes nothing.
        (void)h.pull(chain, GeneratorHarness::Segment{.length = 0});
        out.push_back(h.pull(chain, GeneratorHarness::Segment{.length = 1}).channel(0)[0]);
        EXPECT_EQ(counter->frames, (n + 1) / 16) << "after sample " << n;
    }
    // The impulse at sample 0 comes out exactly one FFT size later, and alone.
    EXPECT_EQ(firstNonZeroAt(out), 64);
    EXPECT_NEAR(out[64], 1.0, 1e-6);
    for (std::size_t n = 65; n < out.size(); ++n) ASSERT_NEAR(out[n], 0.0, 1e-6) << n;
}

TEST(SpectralChainTest, AnAnalysisFrameIsTwiceTheDftOfTheWindowedLastSamples) {
    for (const int n : {8, 16}) {
        SCOPED_TRACE(n);
        GeneratorHarness h;
        const int hop = n / 4;
        // A sine plus a slope has no symmetry or period that fits the frame, so a reversed or
        // shifted window of samples would change the result.
        auto input = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return std::sin(0.7 * i) + 0.01 * i; });
        input->running = true;
        auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = input, .fftSize = n, .hopSize = hop, .analyzeOnly = true, .mul = 5.0});
        // Five hops: the frame analysed at the end of this pull.
        const int pulled = 5 * hop;
        const auto out = h.pull(chain, GeneratorHarness::Segment{.length = pulled});
        EXPECT_EQ(out.channel(0), std::vector<double>(pulled, 0.0)) << "analysis only: zeros, no mul";

        const std::vector<float> window = BrellinBuffer::sineWindow(n);
        std::vector<double> windowed(n);
        // The frame covers the last n samples pulled, the oldest first. For n = 8 the hop is 2 and
        // 10 samples are pulled, so it holds samples 2 to 9. The float cast repeats the precision
        // the chain works in.
        for (int m = 0; m < n; ++m) {
            const std::int64_t sample = pulled - n + m;
            windowed[m] = (sample < 0 ? 0.0 : float(input->at(0, sample))) * double(window[m]);
        }
        const SpectralBuffer& frame = *chain->spectralBuffer();
        for (int k = 0; k <= n / 2; ++k) {
            std::complex<double> sum;
            // A plain sum with a negative exponent, its phase counted from the frame's first
            // sample. It is slow but owes nothing to the transform under test.
            for (int m = 0; m < n; ++m) sum += windowed[m] * std::polar(1.0, -2.0 * std::numbers::pi * k * m / n);
            const std::complex<double> expected = 2.0 * sum;
            // For a real input these two bins have no imaginary part, and the buffer keeps them as
            // signed values apart from the magnitudes and phases.
            if (k == 0 || k == n / 2) {
                EXPECT_NEAR(k == 0 ? frame.dcValue() : frame.nyquistValue(), expected.real(), 1e-5) << "bin " << k;
                continue;
            }
            // Real and imaginary parts are compared and not the polar values, because a phase near
            // pi may flip its sign and that of a tiny bin is mostly rounding.
            const std::complex<double> got = std::polar(double(frame.magnitude(k)), double(frame.phase(k)));
            EXPECT_NEAR(got.real(), expected.real(), 1e-5) << "bin " << k;
            EXPECT_NEAR(got.imag(), expected.imag(), 1e-5) << "bin " << k;
        }
    }
}

TEST(SpectralChainTest, AFanOutGivesOneChannelPerDestinationFrame) {
    for (const int silenced : {0, 1}) {
        SCOPED_TRACE(silenced);
        GeneratorHarness h;
        auto fanned = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = runningNoise(), .fftSize = 256, .hopSize = 64, .fanOut = std::make_shared<SilencingFanOut>(2, silenced)});
        // The reference chain gets a harness of its own, so both chains start from sample 0. The
        // noise is built twice and has to repeat itself exactly for the comparison to hold.
        GeneratorHarness plain;
        auto identity = identityChain(runningNoise(), 256, 64);
        ASSERT_EQ(fanned->outputChannelCount(), 2);
        ASSERT_EQ(identity->outputChannelCount(), 1);
        const Channels out = renderBlocks(h, fanned, 4);
        const std::vector<double> reference = render(plain, identity, 4);
        EXPECT_EQ(out[silenced], std::vector<double>(reference.size(), 0.0));
        // The equality is exact: passing through the fan-out must not change the arithmetic of the
        // channel that is kept.
        EXPECT_EQ(out[1 - silenced], reference);
    }
}

TEST(SpectralChainTest, TwoDualStagesOnOneSideChainRunItOncePerSegment) {
    GeneratorHarness h;
    auto input = runningNoise();
    auto sideCounter = std::make_shared<CountingProcessor>();
    // Both stages below hold this one side chain. Its counter sits inside it, so a second run for
    // the second stage would show as twice the frames.
    auto side = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = input, .fftSize = 1024, .hopSize = 512, .stages = {SpectralStage::mono(sideCounter)}, .analyzeOnly = true});
    auto first = std::make_shared<SideChainProbe>();
    auto second = std::make_shared<SideChainProbe>();
    auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = input,
        .fftSize = 1024,
        .hopSize = 512,
        .stages = {SpectralStage::dual(first, side), SpectralStage::dual(second, side)}});
    int samples = 0;
    // The same length is pulled whole, cut at 100 and 300, and in varied segments. The number of
    // frames may depend only on the samples pulled, not on the cuts.
    for (const auto& segments : {GeneratorHarness::splitBlock(512), GeneratorHarness::splitBlock(512, {100, 300}),
                                 GeneratorHarness::splitBlock(512), GeneratorHarness::variedSegments()}) {
        for (const auto& pulled : h.pull(chain, segments)) samples += pulled.segment.length;
    }
    // Without enough samples, the comparisons below could all pass on next to nothing.
    ASSERT_GE(samples, 4 * 512);
    EXPECT_EQ(sideCounter->frames, samples / 512);
    EXPECT_EQ(first->frames, samples / 512);
    EXPECT_EQ(second->frames, samples / 512);
    // Each stage read the side chain's very frame.
    EXPECT_EQ(first->sideChainSeen, side->spectralBuffer().get());
    // The addresses are compared, so a copy with equal content would fail.
    EXPECT_EQ(second->sideChainSeen, side->spectralBuffer().get());
}

TEST(SpectralChainTest, SourceModeResynthesisesTheSourcesOwnFrameAfterTheStagesEditIt) {
    // Each chain runs on its own harness from the start, over noise that is the same in both.
    GeneratorHarness hIdentity, hSource;
    auto identity = identityChain(runningNoise(), 1024, 512);
    auto source = std::make_shared<CopyingSpectralSource>(runningNoise(), 1024, 512);
    auto halve = std::make_shared<HalvingProcessor>();
    auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::SourceParameters{
        .source = source, .fftSize = 1024, .hopSize = 512, .stages = {SpectralStage::mono(halve)}});
    EXPECT_TRUE(chain->hasSpectralSource());
    // The chain hands out the source's buffer itself, which is why the stages' edits show up in it
    // further down.
    EXPECT_EQ(chain->spectralBuffer(), source->spectralBuffer());

    const std::vector<double> reference = render(hIdentity, identity, 8);
    // The cuts at 100 and 300 are made on this side only, so the comparison also shows that
    // segment borders do not alter the output.
    const std::vector<double> out = render(hSource, chain, 8, {100, 300});
    ASSERT_EQ(out.size(), reference.size());
    double peak = 0.0;
    for (double v : reference) peak = std::max(peak, std::fabs(v));
    // A silent reference would match anything; this rules it out before the peak is used to scale
    // the tolerance.
    ASSERT_GT(peak, 0.1);
    // The way back to samples is linear, so halving each bin halves each output sample.
    for (std::size_t n = 0; n < out.size(); ++n) ASSERT_NEAR(out[n], 0.5 * reference[n], 1e-6 * peak) << n;
    // The stage halved the frame the source wrote, in place.
    const SpectralBuffer& analysed = *source->analysis()->spectralBuffer();
    // The source works on a copy of its inner chain's frame, which still holds the values from
    // before the stage. Halving a float is exact, so equality can be asked for. The step of 37
    // picks 14 bins spread over the spectrum.
    for (int k = 1; k < 512; k += 37) EXPECT_EQ(source->spectralBuffer()->magnitude(k), 0.5f * analysed.magnitude(k));
}

TEST(SpectralChainTest, ASuppliedSynthesisWindowScalesByItsOwnSumOfSquaresOnly) {
    constexpr int n = 1024, hop = 64;
    const std::vector<float> sine = BrellinBuffer::sineWindow(n);
    const std::vector<float> hann = BrellinBuffer::hanningWindow(n);
    double product = 0.0, hannSquares = 0.0;
    for (int m = 0; m < n; ++m) {
        product += double(sine[m]) * hann[m];
        hannSquares += double(hann[m]) * hann[m];
    }
    // The overlap of the two windows, over the synthesis window's own energy.
    const double expected = product / hannSquares;

    GeneratorHarness h;
    auto input = TestSource::sine({.frequency = 441.0, .amplitude = 0.5});
    auto chain = std::make_shared<SpectralChain::Audio>(
        SpectralChain::Parameters{.input = input, .fftSize = n, .hopSize = hop, .synthesisWindow = hann});
    const std::vector<double> out = render(h, chain, 8);
    // The output lags by one FFT size, hence the - n. The check starts at 2 n, when the overlap
    // has long filled up. With a hop of 64, 16 frames add up in each sample, which keeps the gain
    // level within the tolerance.
    for (std::size_t i = 2 * n; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected * input->at(0, std::int64_t(i) - n), 1e-4) << i;
}

TEST(SpectralChainTest, ItsPullsAllocateNothing) {
    GeneratorHarness h;
    auto input = runningNoise();
    auto side = std::make_shared<SpectralChain::Audio>(
        SpectralChain::Parameters{.input = input, .fftSize = 2048, .hopSize = 512, .analyzeOnly = true});
    // The three roots cover an ordinary chain, one with a dual stage and a fan-out together, and
    // one in source mode, all on one input.
    const std::vector<std::shared_ptr<Generator>> roots = {
        identityChain(input, 2048, 512),
        std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = input, .fftSize = 2048, .hopSize = 512,
            .stages = {SpectralStage::dual(std::make_shared<SideChainProbe>(), side)},
            .fanOut = std::make_shared<SilencingFanOut>(2, 0)}),
        std::make_shared<SpectralChain::Audio>(SpectralChain::SourceParameters{
            .source = std::make_shared<CopyingSpectralSource>(input, 2048, 512), .fftSize = 2048, .hopSize = 512})};
    const auto segments = GeneratorHarness::variedSegments();
    // One round runs before the guard, so anything set up on a first pull is not counted.
    h.pullRoots(roots, segments);
    AllocationGuard guard;
    for (int round = 0; round < 8; ++round) h.pullRoots(roots, segments);
}

/// The synthesizer being built, as far as a chain sees it: nothing but the
/// block its build renders in.
struct BlockOnlyTarget final : GraphBuildTarget {
    // The test only builds chains and does not render them, so what they register can be dropped.
    void addOutputGenerator(std::shared_ptr<Generator>) override {}
    void autoFreeOnDone(std::shared_ptr<DoneActionWatchable>) override {}
};

TEST(SpectralChainTest, BuildsThatCannotRunThrowTheChainsError) {
    {
        // The failure lasts as long as this object, and the braces around it end it. It needs a
        // name: a temporary would be gone before the chain is built.
        const platform::RealFft::PlanningFailureForTesting failing;
        try {
            (void)identityChain(0.0, 2048, 512);
            FAIL() << "the chain was built";
        } catch (const SpectralChain::Error& e) {
            EXPECT_EQ(e.kind(), SpectralChain::Error::Kind::fftSetupFailed);
            EXPECT_STREQ(e.what(), "SpectralChain.Audio: failed to create FFT setup");
        }
    }
    // A side chain's frame, or a source's, would be overwritten within a
    // block: a hop shorter than the block the graph is built for is refused.
    const auto dualChain = [](int hop) {
        // The side chain follows the hop under test, so the two hops agree and only their length
        // against the block can be refused.
        auto side = std::make_shared<SpectralChain::Audio>(
            SpectralChain::Parameters{.input = 0.0, .fftSize = 1024, .hopSize = hop, .analyzeOnly = true});
        return std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = 0.0, .fftSize = 1024, .hopSize = hop,
            .stages = {SpectralStage::dual(std::make_shared<SideChainProbe>(), side)}});
    };
    const auto sourceChain = [](int hop) {
        return std::make_shared<SpectralChain::Audio>(SpectralChain::SourceParameters{
            .source = std::make_shared<CopyingSpectralSource>(0.0, 1024, hop), .fftSize = 1024, .hopSize = hop});
    };
    // No build scope is open yet, so the default block of 512 applies and a hop of 256 is too
    // short.
    EXPECT_THROW((void)dualChain(256), SpectralChain::Error);
    EXPECT_THROW((void)sourceChain(256), SpectralChain::Error);
    try {
        (void)dualChain(511);
    } catch (const SpectralChain::Error& e) {
        EXPECT_EQ(e.kind(), SpectralChain::Error::Kind::hopShorterThanBlock);
        EXPECT_STREQ(e.what(), "SpectralChain.Audio: the hop of 511 samples is shorter than the engine's block of 512");
    }
    // A chain without either takes any hop; an engine of smaller blocks takes
    // the shorter hop too.
    EXPECT_NO_THROW((void)identityChain(0.0, 1024, 1));
    BlockOnlyTarget target;
    // From here to the end of the test the graph is built for blocks of 128, through the lifetime
    // of this named object.
    const GraphBuildScope smallBlocks(target, 128);
    EXPECT_NO_THROW((void)dualChain(256));
    // A hop equal to the block is the shortest allowed: 128 passes and 64 throws.
    EXPECT_NO_THROW((void)sourceChain(128));
    EXPECT_THROW((void)sourceChain(64), SpectralChain::Error);
}

TEST(SpectralChainDeathTest, LimitsOutsideTheChainsMakeNoChain) {
    EXPECT_DEATH((void)identityChain(0.0, 1000, 250), "power of two of at least 4");
    // 2 is a power of two, so it is the lower limit that refuses it, whereas 1000 fails on its
    // form.
    EXPECT_DEATH((void)identityChain(0.0, 2, 1), "power of two of at least 4");
    EXPECT_DEATH((void)identityChain(0.0, 64, 0), "hop must be 1...N");
    // 0 and 65 are the nearest values outside 1...64; a hop as long as the frame itself is within
    // the limits.
    EXPECT_DEATH((void)identityChain(0.0, 64, 65), "hop must be 1...N");
    EXPECT_DEATH((void)std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
                     .input = 0.0, .fftSize = 64, .hopSize = 16, .analysisWindow = std::vector<float>(63, 1.0f)}),
                 "exactly N points");
    EXPECT_DEATH((void)std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
                     .input = 0.0,
                     .fftSize = 1024,
                     .hopSize = 512,
                     .stages = {SpectralStage::dual(std::make_shared<SideChainProbe>(), identityChain(0.0, 2048, 512))}}),
                 "side chain must have the chain's FFT size and hop");
    // The FFT sizes agree and only the hops differ, so a check of the size alone would let this
    // through.
    EXPECT_DEATH((void)std::make_shared<SpectralChain::Audio>(SpectralChain::SourceParameters{
                     .source = std::make_shared<CopyingSpectralSource>(0.0, 1024, 1024), .fftSize = 1024, .hopSize = 512}),
                 "the source must have the chain's hop and FFT size");
    // A fan-out with no destinations would leave the chain without an output channel.
    EXPECT_DEATH((void)std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
                     .input = 0.0, .fftSize = 64, .hopSize = 16, .fanOut = std::make_shared<SilencingFanOut>(0, 0)}),
                 "fan-out must make a channel");
}

}  // namespace
}  // namespace fuzzmoor::test

// UHJ stereo: a source encoded at the front and either side, the decoder's
// terms against a transformer of its own on the same signal, and what each
// leaves out.
#include "BrellinSynth/Generators/Filters/Hilbert.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoderUHJ.h"
#include "BrellinSynth/Generators/Spatial/AmbiEncoder1.h"
#include "BrellinSynth/Generators/Spatial/AmbiEncoderUHJ.h"
#include "tests/BrellinSynth/Generators/Spatial/SpatialRender.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Tests the stereo encoder by the level between its sides and the decoder by its equations. The
// encoder gets a B-format signal, either from AmbiEncoder1 or as scaled copies of one noise, and
// its two channels are measured or compared bit for bit. The decoder is set against a separate
// Hilbert transformer fed with the same noise, so each output must be a fixed mix of that
// transformer's two parts. Both generators carry filter state, so the tests allow for settling at
// the start and ringing at the end.
constexpr double halfPi = 1.5707963267948966;

/// Channel c holds `scale[c]` times one noise.
std::shared_ptr<TestSource> scaledNoise(std::vector<double> scale) {
    const int channels = static_cast<int>(scale.size());
    // The lambda keeps its own copy of the scales, as the source outlives this call. The noise
    // depends on the index alone, so the channels are exact multiples of one another.
    auto source = std::make_shared<TestSource>(channels, [scale](int c, std::int64_t i) { return scale[c] * hashNoise(i); });
    source->running = true;
    return source;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiEncoderUHJ) {
    ConformanceRow row;
    row.name = "AmbiEncoderUHJ";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmbiEncoderUHJ>(
            AmbiEncoderUHJ::Parameters{.input = scaledNoise({0.7, 0.5, -0.3, 0.2}), .mul = 0.5});
    };
    row.outputChannels = 2;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(AmbiDecoderUHJ) {
    ConformanceRow row;
    row.name = "AmbiDecoderUHJ";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<AmbiDecoderUHJ>(AmbiDecoderUHJ::Parameters{.input = scaledNoise({1.0, -0.4}), .add = 0.1});
    };
    row.outputChannels = 4;
    return row;
}

TEST(UhjTest, AnEncodedSourceLeansToItsSideAndSitsCentredAhead) {
    // Ahead, left and right differ only by how far the transformers' lead is
    // from a quarter cycle: 89.9 degrees at 100 Hz, but 86.4 at 1 kHz, which
    // leaves 0.32 dB between the sides there.
    struct Case {
        double frequency;
        double azimuth;
        double minDb, maxDb;  // left over right
    };
    // Positive azimuth is to the left here, so halfPi must make the left side at least 10 dB
    // louder. The bounds of 1e9 leave that end open but still fail an infinite ratio, which is
    // what a completely silent side would give.
    const Case cases[] = {{100.0, 0.0, -0.1, 0.1},     {1000.0, 0.0, 0.3, 0.34},      {1000.0, halfPi, 10.0, 1e9},
                          {1000.0, -halfPi, -1e9, -10.0}, {100.0, halfPi, 10.0, 1e9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz at azimuth " << c.azimuth);
        auto bformat = std::make_shared<AmbiEncoder1>(
            AmbiEncoder1::Parameters{.input = TestSource::sine({.frequency = c.frequency}), .azimuth = c.azimuth});
        GeneratorHarness h;
        // 20 blocks give 10240 samples. The window measured below, 1440 to 10080, holds 18 cycles
        // of 100 Hz or 180 of 1 kHz.
        const Channels out = guardedRender(h, std::make_shared<AmbiEncoderUHJ>(AmbiEncoderUHJ::Parameters{.input = bformat}), 20);
        // Whole cycles of both tones, once the transformers have settled.
        const double ratio = 20.0 * std::log10(rmsOf(out[0], 1440, 10080) / rmsOf(out[1], 1440, 10080));
        EXPECT_GE(ratio, c.minDb);
        EXPECT_LE(ratio, c.maxDb);
    }
}

TEST(UhjTest, TheDecoderCombinesTheTransformersAsItsEquationsSay) {
    // Left only, then left and right alike.
    struct Case {
        std::vector<double> scale;
        std::array<double, 3> inPhase, quadrature;  // W, X, Y from the real and imaginary parts
    };
    // The rows follow from the sum S and the difference D of left and right. W and X take S in
    // phase and D in quadrature; Y does the reverse. Left alone has S = D = 1 and shows the plain
    // coefficients; equal sides have S = 2 and D = 0, so W becomes 2 * 0.491 = 0.982 and its
    // quadrature term vanishes. Together the two rows settle the share of both inputs.
    const Case cases[] = {
        {{1.0, 0.0}, {0.491, 0.2095, 0.3815}, {0.082, -0.414, 0.1925}},
        {{1.0, 1.0}, {0.982, 0.419, 0.0}, {0.0, 0.0, 0.385}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "right " << c.scale[1]);
        auto decoder = std::make_shared<AmbiDecoderUHJ>(AmbiDecoderUHJ::Parameters{.input = scaledNoise(c.scale)});
        // Must produce the same noise as scaledNoise, sample for sample, or the two sides of the
        // comparison have nothing in common.
        auto reference = std::make_shared<Hilbert::Audio>(Hilbert::Parameters{.input = runningNoise()});
        // Two harnesses, so that decoder and reference both start at their first sample and stay
        // aligned.
        GeneratorHarness h, h2;
        const Channels out = guardedRender(h, decoder, 3);
        const Channels l = guardedRender(h2, reference, 3);
        for (int ch = 0; ch < 3; ++ch)
            for (std::size_t i = 0; i < out[ch].size(); ++i)
                ASSERT_NEAR(out[ch][i], c.inPhase[ch] * l[0][i] + c.quadrature[ch] * l[1][i], 1e-12)
                    << "channel " << ch << " sample " << i;
        EXPECT_EQ(out[3], std::vector<double>(out[3].size(), 0.0));
    }
}

TEST(UhjTest, TheEncoderLeavesZOut) {
    GeneratorHarness h, h2;
    const Channels withZ = guardedRender(
        h, std::make_shared<AmbiEncoderUHJ>(AmbiEncoderUHJ::Parameters{.input = scaledNoise({0.7, 0.5, -0.3, 0.9})}), 2);
    // The two inputs differ in the fourth channel alone, 0.9 against 0. Equal bytes therefore show
    // that Z has no part in the result, not merely a small one.
    const Channels withoutZ = guardedRender(
        h2, std::make_shared<AmbiEncoderUHJ>(AmbiEncoderUHJ::Parameters{.input = scaledNoise({0.7, 0.5, -0.3, 0.0})}), 2);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(std::memcmp(withZ[ch].data(), withoutZ[ch].data(), withZ[ch].size() * sizeof(double)), 0);
}

TEST(UhjTest, AnInputThatLosesItsChannelsFadesOutWithTheTransformersNeverRepeats) {
    auto input = scaledNoise({0.7, 0.5, -0.3, 0.0});
    auto encoder = std::make_shared<AmbiEncoderUHJ>(AmbiEncoderUHJ::Parameters{.input = input});
    GeneratorHarness h;
    const Channels before = guardedRender(h, encoder, 2);
    input->returns = TestSource::Returns::noChannel;
    // 60 blocks are 30720 samples, 0.64 s at 48 kHz, which gives the transformers' recursive state
    // time to die away.
    const Channels after = guardedRender(h, encoder, 60);
    // Sets the first block after the loss against the last one before it; a generator that handed
    // out its old buffer again would make them equal.
    EXPECT_NE(std::vector<double>(after[0].begin(), after[0].begin() + 512),
              std::vector<double>(before[0].begin() + 512, before[0].end()));
    // The last block must lie 120 dB below the earlier level. It is not compared with zero,
    // because a recursive filter decays gradually.
    EXPECT_LT(rmsOf(after[0], after[0].size() - 512), 1e-6 * rmsOf(before[0]));
}

}  // namespace
}  // namespace fuzzmoor::test

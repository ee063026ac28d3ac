// The six spectral feature controls: each formula on a five-bin frame, the
// ramp and mul/add, and the features of a sine, of white noise and of silence
// through an analysis chain.
#include "BrellinSynth/Generators/Spectral/SpectralCentroid.h"
#include "BrellinSynth/Generators/Spectral/SpectralEntropy.h"
#include "BrellinSynth/Generators/Spectral/SpectralFlatness.h"
#include "BrellinSynth/Generators/Spectral/SpectralFlux.h"
#include "BrellinSynth/Generators/Spectral/SpectralRolloff.h"
#include "BrellinSynth/Generators/Spectral/SpectralSpread.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using MakeFeature = std::function<std::shared_ptr<SpectralFeatureControlBase>(const SpectralFeatureControlBase::Parameters&)>;

// Erases the concrete control type, so one table can hold six different classes. T must be
// constructible from the base class's Parameters, which is why a single parameter struct serves
// each feature in these tests.
template <typename T>
MakeFeature maker() {
    return [](const SpectralFeatureControlBase::Parameters& p) { return std::make_shared<T>(p); };
}

struct Feature {
    std::string name;
    MakeFeature make;
};

// The order is part of the contract: featureRow(0) to featureRow(5) and the trace indices in the
// sine and noise tests address features by position, so entropy must stay at 3 and flatness at 4.
// The static table is built on the first call.
const std::vector<Feature>& features() {
    static const std::vector<Feature> all = {
        {"SpectralCentroid.Control", maker<SpectralCentroid::Control>()},
        {"SpectralSpread.Control", maker<SpectralSpread::Control>()},
        {"SpectralRolloff.Control", maker<SpectralRolloff::Control>()},
        {"SpectralEntropy.Control", maker<SpectralEntropy::Control>()},
        {"SpectralFlatness.Control", maker<SpectralFlatness::Control>()},
        {"SpectralFlux.Control", maker<SpectralFlux::Control>()},
    };
    return all;
}

// Builds a chain that only analyses. With no window passed, the chain keeps its own default; a
// given one is moved in, so it should have as many samples as the transform has points.
std::shared_ptr<SpectralChain::Audio> analysisOf(const ValidGeneratorInput& input, int n = 2048, int hop = 512,
                                                 std::optional<std::vector<float>> window = std::nullopt) {
    return std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = input, .fftSize = n, .hopSize = hop, .analysisWindow = std::move(window), .analyzeOnly = true});
}

ConformanceRow featureRow(int index) {
    ConformanceRow row;
    row.name = features()[std::size_t(index)].name;
    // Captures the index by value because the row keeps this function after featureRow has
    // returned. Each call makes a new noise chain and control, so runs share no ramp or analysis
    // state.
    row.make = [index](GeneratorHarness&) {
        return features()[std::size_t(index)].make({.analysis = analysisOf(runningNoise()), .mul = 2.0, .add = 0.5});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

FUZZMOOR_CONFORMANCE_ROW(SpectralCentroidControl) { return featureRow(0); }
FUZZMOOR_CONFORMANCE_ROW(SpectralSpreadControl) { return featureRow(1); }
FUZZMOOR_CONFORMANCE_ROW(SpectralRolloffControl) { return featureRow(2); }
FUZZMOOR_CONFORMANCE_ROW(SpectralEntropyControl) { return featureRow(3); }
FUZZMOOR_CONFORMANCE_ROW(SpectralFlatnessControl) { return featureRow(4); }
FUZZMOOR_CONFORMANCE_ROW(SpectralFluxControl) { return featureRow(5); }

/// N = 8: |X| = 1, 2, 0.5, 3, 0.5 over bins 0...4 (DC and Nyquist negative,
/// so their absolute values count), at 800 Hz: 100 Hz a bin.
std::shared_ptr<SpectralBuffer> fiveBins() {
    auto frame = std::make_shared<SpectralBuffer>(8);
    frame->setDcValue(-1.0f);
    frame->setNyquistValue(-0.5f);
    frame->magnitudes()[1] = 2.0f;
    frame->magnitudes()[2] = 0.5f;
    frame->magnitudes()[3] = 3.0f;
    return frame;
}

/// The value a feature reads at the end of one block of 64.
double measure(GeneratorHarness& h, const std::shared_ptr<SpectralFeatureControlBase>& g) {
    // The last sample is where the block's ramp arrives, so the result is the feature itself,
    // whatever value the ramp started from.
    return h.pull(g, GeneratorHarness::Segment{.length = 64}).channel(0).back();
}

// With magnitudes summing to 7, the centroid is (2 + 1 + 9 + 2) / 7 = 2 bins, or 200 Hz, and the
// spread is sqrt(11 / 7) bins. Rolloff works on squared magnitudes instead: they sum to 14.5, half
// is 7.25, and the running sum 1, 5, 5.25, 14.25 first reaches it at bin 3. Flatness is the
// geometric mean over the plain mean, 1.5^(1/5) / 1.4, and entropy is divided by log2(5) so that
// it tops out at 1.
TEST(SpectralFeatureControlTest, EachFormulaOnAFiveBinFrame) {
    struct Case {
        std::string what;
        MakeFeature make;
        ValidGeneratorInput rolloff;
        double expected;
    };
    // Worked by hand from the magnitudes above.
    const std::vector<Case> cases = {
        {"centroid", maker<SpectralCentroid::Control>(), 0.85, 200.0},
        {"spread", maker<SpectralSpread::Control>(), 0.85, 125.35663410560174},
        {"rolloff 0.5", maker<SpectralRolloff::Control>(), 0.5, 300.0},
        {"rolloff 0.25", maker<SpectralRolloff::Control>(), 0.25, 100.0},
        {"rolloff 0", maker<SpectralRolloff::Control>(), 0.0, 0.0},
        {"rolloff above 1 acts as 1", maker<SpectralRolloff::Control>(), 2.0, 400.0},
        {"rolloff from a generator", maker<SpectralRolloff::Control>(), TestSource::constant(0.5), 300.0},
        {"entropy", maker<SpectralEntropy::Control>(), 0.85, 0.8549912206176892},
        {"flatness", maker<SpectralFlatness::Control>(), 0.85, 0.7746226937126419},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new harness and control for each case, so no earlier ramp or frame can leak into the
        // next reading.
        GeneratorHarness h;
        auto g = c.make({.frame = fiveBins(), .sampleRate = 800.0, .rolloff = c.rolloff});
        EXPECT_NEAR(measure(h, g), c.expected, 1e-6);
    }
}

TEST(SpectralFeatureControlTest, FluxIsZeroFirstThenTheRmsChangeAndZeroForEqualFrames) {
    GeneratorHarness h;
    auto frame = fiveBins();
    auto flux = std::make_shared<SpectralFlux::Control>(SpectralFlux::Parameters{.frame = frame});
    // The first frame has no predecessor to differ from, so flux must read 0 here rather than the
    // distance from an empty spectrum.
    EXPECT_EQ(measure(h, flux), 0.0);
    EXPECT_EQ(measure(h, flux), 0.0) << "an equal frame";
    // 1, 1, 1.5, 3, 0.5: a fall and a rise.
    frame->magnitudes()[1] = 1.0f;
    frame->magnitudes()[2] = 1.5f;
    // Bin 1 falls by 1 and bin 2 rises by 1, and both count: sqrt((1 + 1) / 5) = 0.632. Counting
    // rises only would give sqrt(1 / 5) = 0.447. The mean runs over five bins, DC and Nyquist
    // included.
    EXPECT_NEAR(measure(h, flux), 0.6324555320336759, 1e-6);
}

TEST(SpectralFeatureControlTest, RampsFromTheLastValueThenMulAndAddAndKeepsItOverAnEmptyBlock) {
    GeneratorHarness h;
    auto frame = fiveBins();
    auto centroid = std::make_shared<SpectralCentroid::Control>(
        SpectralCentroid::Parameters{.frame = frame, .sampleRate = 800.0, .mul = 2.0, .add = 1.0});
    // Four samples split the way from 0 to 200 into steps of 50, and the ramp reaches its target
    // on the last sample, not one after it.
    const auto first = h.pull(centroid, GeneratorHarness::Segment{.length = 4}).channel(0);
    EXPECT_EQ(first, (std::vector<double>{101.0, 201.0, 301.0, 401.0})) << "from 0 to 200, then x2 + 1";
    // The value read between blocks is the last output after mul and add, 401, not the raw
    // centroid of 200.
    EXPECT_EQ(centroid->floatValue(h.graph()), 401.0);
    // An empty block writes nothing and moves neither the ramp nor the value.
    (void)h.pull(centroid, GeneratorHarness::Segment{.length = 0});
    EXPECT_EQ(centroid->floatValue(h.graph()), 401.0);
    // Only DC left: centroid 0, ramped down from 200.
    for (int k = 1; k < 4; ++k) frame->magnitudes()[k] = 0.0f;
    frame->setNyquistValue(0.0f);
    // Two samples take the raw ramp from 200 to 100 and then 0, which come out as 201 and 1. Had
    // the ramp restarted from the scaled output of 401, the first sample would be different.
    const auto second = h.pull(centroid, GeneratorHarness::Segment{.length = 2}).channel(0);
    EXPECT_EQ(second, (std::vector<double>{201.0, 1.0}));
}

/// The value each feature reaches after `blocks` blocks of `input` through a 2048/512 chain.
std::vector<std::vector<double>> featureTraces(const ValidGeneratorInput& input, int blocks,
                                               std::optional<std::vector<float>> window = std::nullopt) {
    GeneratorHarness h;
    // One chain feeds the six controls, so they measure the same frames. The block length used
    // below equals the hop of 512, which gives one new hop of input per block.
    auto chain = analysisOf(input, 2048, 512, std::move(window));
    std::vector<std::shared_ptr<Generator>> all;
    for (const Feature& f : features()) all.push_back(f.make({.analysis = chain, .rolloff = 0.9}));
    std::vector<std::vector<double>> traces(all.size());
    for (int b = 0; b < blocks; ++b) {
        // The controls are pulled together in one block. Reading floatValue afterwards gives the
        // end of each ramp, so traces[i][b] is feature i after block b.
        h.pullRoots(all, GeneratorHarness::Segment{.length = 512});
        for (std::size_t i = 0; i < all.size(); ++i) traces[i].push_back(all[i]->floatValue(h.graph()));
    }
    return traces;
}

// At 48 kHz a bin of a 2048-point transform is 23.4375 Hz wide, so bin 100 lies at 2343.75 Hz.
// Twenty hops are far more than the four that one window spans, so the last value comes from a
// window full of the tone.
TEST(SpectralFeatureControlTest, ASineAtBinOneHundredIsNarrowAndBright) {
    // Through the Hann window, which holds a tone on its bin to three bins.
    // Under the chain's default sine window the sidelobes fall only as 1/k^2,
    // and weighted by magnitude they carry a pure tone's spread to a few
    // hundred Hz and its centroid some Hz up.
    const auto t = featureTraces(TestSource::sine({.frequency = 2343.75, .amplitude = 0.5}), 20,
                                 BrellinBuffer::hanningWindow(2048));
    EXPECT_NEAR(t[0].back(), 2343.75, 1.0) << "centroid";
    EXPECT_LT(t[1].back(), 50.0) << "spread";
    EXPECT_LT(t[3].back(), 0.3) << "entropy";
    EXPECT_LT(t[4].back(), 0.01) << "flatness";
}

TEST(SpectralFeatureControlTest, WhiteNoiseIsFlatAndSilenceReadsZero) {
    const auto noise = featureTraces(runningNoise(), 188);  // 2 s
    // The first eight blocks are left out, because early windows can still hold the silence before
    // the input. The flatness bound is 0.8 and not near 1 because the magnitudes of white noise
    // scatter even when its spectrum is flat on average: their geometric mean is about 0.85 of
    // their mean.
    for (std::size_t b = 8; b < noise[3].size(); ++b) {
        ASSERT_GT(noise[3][b], 0.8) << "entropy, block " << b;
        ASSERT_LE(noise[3][b], 1.0) << "entropy, block " << b;
        ASSERT_GT(noise[4][b], 0.8) << "flatness, block " << b;
    }
    // Silence makes the sums that centroid, spread, entropy and flatness divide by zero. The exact
    // comparison demands 0 from the first block on, and a NaN would fail it.
    const auto silence = featureTraces(0.0, 8);
    for (const auto& trace : silence) EXPECT_EQ(trace, std::vector<double>(8, 0.0));
}

TEST(SpectralFeatureControlDeathTest, ExactlyOneSpectrumSource) {
    // The two ways to break the rule: no source at all, then an analysis chain and a fixed frame
    // together.
    EXPECT_DEATH((void)SpectralCentroid::Control({}), "exactly one");
    EXPECT_DEATH((void)SpectralCentroid::Control({.analysis = analysisOf(0.0), .frame = fiveBins()}), "exactly one");
}

}  // namespace
}  // namespace fuzzmoor::test

// Every listening generator on one analysis chain of the test signal, as a
// synthesizer would hold them: a thousand blocks in the harness's varied
// segments under the allocation guard while the control side retunes the
// detector between blocks, against a twin pulled in whole blocks, which must
// agree at every block end.
#include "BrellinSynth/Generators/Analysis/BeatTrack.h"
#include "BrellinSynth/Generators/Analysis/Loudness.h"
#include "BrellinSynth/Generators/Spectral/OnsetDetector.h"
#include "BrellinSynth/Generators/Spectral/SpectralCentroid.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectralEntropy.h"
#include "BrellinSynth/Generators/Spectral/SpectralFlatness.h"
#include "BrellinSynth/Generators/Spectral/SpectralFlux.h"
#include "BrellinSynth/Generators/Spectral/SpectralRolloff.h"
#include "BrellinSynth/Generators/Spectral/SpectralSpread.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

/// Noise bursts every 0.25 s over a quiet tone: onsets, a tempo and a spectrum that moves.
double listenedSample(std::int64_t i) {
    const double tone = 0.05 * std::sin(0.0575 * double(i));
    return tone + ((i % 12'000) < 480 ? 0.3 * hashNoise(i) : 0.0);
}

struct Listeners {
    Listeners() {
        auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return listenedSample(i); });
        source->running = true;
        detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{
            .fftSize = 1024, .hopSize = 512, .method = OnsetDetectionMethod::complexDomain, .minHopsBetweenOnsets = 2});
        chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
            .input = source, .fftSize = 1024, .hopSize = 512, .stages = {SpectralStage::mono(detector)},
            .analyzeOnly = true});
        const SpectralFeatureControlBase::Parameters p{.analysis = chain};
        roots = {std::make_shared<OnsetDetector::Control>(detector, chain),
                 std::make_shared<SpectralCentroid::Control>(p),
                 std::make_shared<SpectralSpread::Control>(p),
                 std::make_shared<SpectralRolloff::Control>(p),
                 std::make_shared<SpectralEntropy::Control>(p),
                 std::make_shared<SpectralFlatness::Control>(p),
                 std::make_shared<SpectralFlux::Control>(p)};
        for (const LoudnessModel& model : {LoudnessModel::iso532b(LoudnessField::free),
                                           LoudnessModel::iso532b(LoudnessField::diffuse),
                                           LoudnessModel::barkEstimate()})
            roots.push_back(std::make_shared<Loudness::Control>(Loudness::Parameters{.model = model, .analysis = chain}));
        exactCount = roots.size() - 1;
        realtime = std::make_shared<Loudness::Control>(
            Loudness::Parameters{.model = LoudnessModel::realtimeZwicker(0.25, 0.5), .analysis = chain});
        roots.push_back(realtime);
        beats = std::make_shared<BeatTrack::Control>(BeatTrack::Parameters{.source = chain});
        roots.push_back(beats);
    }

    /// What must agree at a block end: the detector's published values, each
    /// feature's value, the stationary loudnesses and the estimate, and the
    /// tracker's frame count. (The tracker's novelty is the largest detection
    /// value of the computes since its last frame, so where the computes fall
    /// moves a value from one frame to the next; the real-time loudness's hold
    /// last saw a frame at the end of the compute before the next one came,
    /// which the segments move too.)
    std::vector<double> state(const SynthGraph& graph) const {
        std::vector<double> s = {double(detector->onsetSerial()), detector->lastODF(), detector->lastMedian(),
                                 double(beats->core().featureCount)};
        for (std::size_t i = 1; i <= exactCount; ++i) s.push_back(roots[i]->floatValue(graph));
        return s;
    }

    std::shared_ptr<OnsetDetector> detector;
    std::shared_ptr<SpectralChain::Audio> chain;
    std::shared_ptr<BeatTrack::Control> beats;
    std::shared_ptr<Loudness::Control> realtime;
    std::vector<std::shared_ptr<Generator>> roots;
    std::size_t exactCount = 0;
};

TEST(ListeningRenderTest, AThousandBlocksAllocateNothingAndAgreeWithWholeBlocks) {
    GeneratorHarness varied, whole;
    Listeners a, b;
    // The varied segments cover 1025 samples: two blocks and one sample.
    const auto segments = GeneratorHarness::variedSegments();
    const std::vector<GeneratorHarness::Segment> plain = {{0, 512}, {0, 512}, {0, 1}};
    std::vector<double> stateA, stateB;
    stateA.reserve(64);
    int onsets = 0;
    for (int round = 0; round < 500; ++round) {
        {
            AllocationGuard guard;
            a.detector->setThreshold(1.5 + 0.5 * (round % 3));
            a.detector->setMinHopsBetweenOnsets(2 + round % 2);
            varied.pullRoots(a.roots, segments);
        }
        b.detector->setThreshold(1.5 + 0.5 * (round % 3));
        b.detector->setMinHopsBetweenOnsets(2 + round % 2);
        whole.pullRoots(b.roots, plain);
        ASSERT_EQ(a.state(varied.graph()), b.state(whole.graph())) << "round " << round;
        const double held = b.realtime->floatValue(whole.graph());
        ASSERT_NEAR(a.realtime->floatValue(varied.graph()), held, 0.03 * held) << "round " << round;
        onsets = int(a.detector->onsetSerial());
    }
    EXPECT_GE(onsets, 42) << "the detector heard the bursts, one every 12 000 samples";
    EXPECT_GT(a.beats->core().featureCount, 0);
    EXPECT_GT(a.realtime->floatValue(varied.graph()), 0.0) << "the loudness heard the signal";
}

}  // namespace
}  // namespace fuzzmoor::test

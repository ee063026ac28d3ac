// The onset detector on synthetic frames (its ODFs, median, warm-up and
// refractory count), on a click track through an analysis chain, and its
// control's one-sample triggers.
#include "BrellinSynth/Generators/Spectral/OnsetDetector.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "tests/BrellinSynth/Generators/Spectral/SpectralTestKit.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

/// 40 single-sample clicks of 0.5, every 0.25 s from sample 12 000, in silence.
inline constexpr std::int64_t clickSpacing = 12'000;
// The last click lands on sample 40 x 12 000 = 480 000. The tests that render the track run for
// clickCount + 2 spacings, 504 000 samples, so silence follows it and a late or doubled onset
// would still be caught.
inline constexpr int clickCount = 40;

// The value depends on the sample index alone, so every call gives the same track however it is
// cut into segments. Sample 0 is also a multiple of the spacing, so the lower bound is what keeps
// a click out of it; the quotient test ends the track after click 40.
inline std::shared_ptr<TestSource> clickTrack() {
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) {
        return i >= clickSpacing && i % clickSpacing == 0 && i / clickSpacing <= clickCount ? 0.5 : 0.0;
    });
    source->running = true;
    return source;
}

namespace {

// The caller keeps its own pointer to the stage it passes in: pulling the chain runs the detector,
// and the caller then reads the serial from that same object. The chain's audio is only zeros
// here, so nothing but the stage's state tells what happened.
std::shared_ptr<SpectralChain::Audio> analysisChain(const ValidGeneratorInput& input, int n, int hop,
                                                    const std::shared_ptr<SpectralProcessor>& stage) {
    return std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
        .input = input, .fftSize = n, .hopSize = hop, .stages = {SpectralStage::mono(stage)}, .analyzeOnly = true});
}

FUZZMOOR_CONFORMANCE_ROW(OnsetDetectorControl) {
    ConformanceRow row;
    row.name = "OnsetDetector.Control";
    row.make = [](GeneratorHarness&) {
        auto detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{.fftSize = 1024, .hopSize = 256});
        // The same detector goes to the control and into the chain as its mono stage. The
        // control's constructor stops the program when the chain it is given does not hold that
        // very detector.
        return std::make_shared<OnsetDetector::Control>(detector, analysisChain(clickTrack(), 1024, 256, detector));
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

/// Feeds frames to a detector by hand.
struct FrameFeed {
    // The frame takes its size from the detector's parameters, because a frame of another FFT size
    // is skipped by the detector.
    explicit FrameFeed(OnsetDetector::Parameters p) : detector(p), frame(p.fftSize) {}

    /// Every interior bin at `magnitude`, bin k at the phase `phaseStep` x k
    /// (wrapped), the same in every frame.
    void push(float magnitude, float phaseStep = 0.0f) {
        // Bins 1 to halfSize() - 1 are the interior ones, so N = 8 has three and N = 64 has 31; DC
        // and Nyquist are left as they were.
        for (int k = 1; k < frame.halfSize(); ++k) {
            frame.magnitudes()[k] = magnitude;
            // std::remainder rounds to the nearest multiple, which wraps the phase into -pi...pi.
            // With a step of 0.3, bin 11 comes to 3.3 - 6.283 = -2.983.
            frame.phases()[k] = std::remainder(phaseStep * float(k), spectralTwoPi);
        }
        // The detector is called directly, with no chain or hop clock between, so one push is one
        // frame of its history. Writing new magnitudes does not make an invalidated frame valid
        // again, which the test of skipped frames relies on.
        detector.process(frame, h.graph());
    }

    GeneratorHarness h;
    OnsetDetector detector;
    SpectralBuffer frame;
};

// The first frame has no predecessor to be compared with, so even the jump from nothing to
// magnitude 2 must read as 0 and not as a rise. The 30 frames run far past the window of 4, so the
// zeros are checked both during the warm-up and after it.
TEST(OnsetDetectorTest, AConstantSpectrumGivesNoOnsetAfterTheHistoryFills) {
    struct Case {
        OnsetDetectionMethod method;
        float phaseStep;
    };
    // The complex-domain case gets a different phase in each bin. Since the frames repeat, a phase
    // that failed to cancel against the earlier frames would show up as an ODF above 0.
    for (const Case c : {Case{OnsetDetectionMethod::spectralFlux, 0.0f}, Case{OnsetDetectionMethod::complexDomain, 0.3f}}) {
        SCOPED_TRACE(int(c.method));
        FrameFeed f({.fftSize = 64, .hopSize = 16, .method = c.method, .medianWindowFrames = 4, .threshold = 1.5});
        for (int i = 0; i < 30; ++i) {
            f.push(2.0f, c.phaseStep);
            EXPECT_EQ(f.detector.lastODF(), 0.0) << "frame " << i;
            EXPECT_EQ(f.detector.lastMedian(), 0.0) << "frame " << i;
        }
        EXPECT_EQ(f.detector.onsetSerial(), 0u);
    }
}

TEST(OnsetDetectorTest, AStepCountsOnceTheWindowIsFullAndTheRefractoryTimeHolds) {
    for (const auto method : {OnsetDetectionMethod::spectralFlux, OnsetDetectionMethod::complexDomain}) {
        SCOPED_TRACE(int(method));
        FrameFeed f({.fftSize = 64, .hopSize = 16, .method = method, .medianWindowFrames = 4,
                     .minHopsBetweenOnsets = 3, .threshold = 2.0});
        // A loud frame inside the warm-up counts nothing, and the median reads 0 there.
        f.push(0.0f);
        f.push(5.0f);
        EXPECT_EQ(f.detector.lastMedian(), 0.0);
        // Six silent frames outlast the window of 4, so the loud warm-up frame has left the median
        // before the step that should count.
        for (int i = 0; i < 6; ++i) f.push(0.0f);
        // The counts below are absolute, so the test stops here if the warm-up has already moved
        // the serial.
        ASSERT_EQ(f.detector.onsetSerial(), 0u);
        // Silence, then a loud frame: one onset.
        f.push(1.0f);
        EXPECT_EQ(f.detector.onsetSerial(), 1u);
        EXPECT_GT(f.detector.lastODF(), 0.0);
        // Louder still, at once and on the next frame: refused within 3 hops.
        f.push(4.0f);
        f.push(16.0f);
        // Flux grows with the step, and the steps so far are 1, 3 and 12. With the zeros before
        // them, the window's upper middle is 1 at the second and 3 at the third. Both steps stand
        // above twice that, so it is the refractory count and not the median that holds them back.
        EXPECT_EQ(f.detector.onsetSerial(), 1u);
        // A refractory time of 0 from the control side lets the next rise count.
        f.detector.setMinHopsBetweenOnsets(-5);
        // A negative count is clamped to 0 and not refused.
        EXPECT_EQ(f.detector.minHopsBetweenOnsets(), 0);
        // The window now holds the steps 1, 3, 12 and 184. Its upper middle is 12, and 184 is far
        // above twice that.
        f.push(200.0f);
        EXPECT_EQ(f.detector.onsetSerial(), 2u);
    }
}

TEST(OnsetDetectorTest, TheMedianOfTwoIsTheLargerAndTheWindowTakesTheUpperMiddle) {
    struct Case {
        int m;
        std::vector<float> magnitudes;  // cumulative, so each flux is the step
        double median;
    };
    // Interior bins of N = 8: 3; a step s gives flux s * sqrt(3).
    const double r3 = std::sqrt(3.0);
    // Each list has m + 1 frames, because the first gives no flux. For m = 4 the steps are 1, 2,
    // 3, 4 and the element at index 4 / 2 is 3. For m = 3 they are 5, 1, 2, sorted 1, 2, 5, with 2
    // in the middle. For m = 2 the larger of 1 and 3 wins. The newest flux is part of the window
    // in each case.
    for (const Case& c : {Case{2, {0, 1, 4}, 3 * r3}, Case{4, {0, 1, 3, 6, 10}, 3 * r3},
                          Case{3, {0, 5, 6, 8}, 2 * r3}}) {
        SCOPED_TRACE(c.m);
        FrameFeed f({.fftSize = 8, .hopSize = 2, .medianWindowFrames = c.m, .threshold = 100.0});
        for (const float m : c.magnitudes) f.push(m);
        EXPECT_NEAR(f.detector.lastMedian(), c.median, 1e-5);
    }
}

TEST(OnsetDetectorTest, FramesOfAnotherSizeOrInvalidatedAreSkipped) {
    FrameFeed f({.fftSize = 64, .hopSize = 16, .medianWindowFrames = 2, .threshold = 1.5});
    // This frame becomes the history that the two later ones would be measured against; its own
    // ODF is 0.
    f.push(1.0f);
    SpectralBuffer other(128);
    for (int k = 1; k < 64; ++k) other.magnitudes()[k] = 50.0f;
    f.detector.process(other, f.h.graph());
    f.frame.invalidate();
    f.push(50.0f);
    // Had either frame of 50 been compared with the first, the ODF would be 49 x sqrt(31), about
    // 273. A skipped frame leaves the last ODF as it stood.
    EXPECT_EQ(f.detector.lastODF(), 0.0);
    EXPECT_EQ(f.detector.onsetSerial(), 0u);
}

/// What one pull of a 256-sample segment at a time finds on the click track.
std::vector<std::int64_t> detectedClicks(OnsetDetectionMethod method, std::int64_t refractory) {
    GeneratorHarness h;
    auto detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{
        .fftSize = 1024, .hopSize = 256, .method = method, .medianWindowFrames = 8,
        .minHopsBetweenOnsets = refractory, .threshold = 1.5});
    auto chain = analysisChain(clickTrack(), 1024, 256, detector);
    std::vector<std::int64_t> detections;
    std::uint64_t seen = 0;
    // Two spacings past the last click's number leave 24 000 samples of silence after it.
    const std::int64_t end = clickSpacing * (clickCount + 2);
    for (std::int64_t start = 0; start < end; start += 256) {
        // A segment is as long as the hop, so each pull ends on the very sample where a frame is
        // analysed, and the detector runs once per pull.
        const SynthGraph& graph = h.beginSegment({.length = 256});
        (void)chain->calculatedSamples(graph, 256);
        const std::uint64_t serial = detector->onsetSerial();
        if (serial != seen) {
            // The hop fires on the segment's last sample, hence start + 255. One entry goes in for
            // each step of the serial, so a click counted twice would change the size of the
            // result.
            for (std::uint64_t k = seen; k < serial; ++k) detections.push_back(start + 255);
            seen = serial;
        }
    }
    return detections;
}

TEST(OnsetDetectorTest, EveryClickIsFoundOnceInTheFirstFrameThatHoldsIt) {
    struct Case {
        OnsetDetectionMethod method;
        std::int64_t refractory;
    };
    // A click stays inside 1024 / 256 = 4 successive frames, which the refractory count must
    // cover. Even 8 hops are only 2048 samples, well short of the 12 000 to the next click.
    for (const Case c : {Case{OnsetDetectionMethod::spectralFlux, 4}, Case{OnsetDetectionMethod::complexDomain, 8}}) {
        SCOPED_TRACE(int(c.method));
        const std::vector<std::int64_t> found = detectedClicks(c.method, c.refractory);
        // An assertion and not an expectation, because the loop below indexes one entry per click.
        ASSERT_EQ(found.size(), std::size_t(clickCount));
        for (int k = 0; k < clickCount; ++k) {
            // The first click, at 12 000, falls in the segment 11 776...12 031. It is found at 12
            // 031, 31 samples late; a whole hop or more would mean that the first frame holding it
            // was missed.
            const std::int64_t click = clickSpacing * (k + 1);
            EXPECT_GE(found[k] - click, 0) << "click " << k;
            EXPECT_LT(found[k] - click, 256) << "click " << k;
        }
    }
}

TEST(OnsetDetectorControlTest, TriggersOnSampleZeroOfTheBlocksWhoseSerialMoved) {
    GeneratorHarness h;
    auto detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{
        .fftSize = 1024, .hopSize = 256, .medianWindowFrames = 8, .minHopsBetweenOnsets = 4, .threshold = 1.5});
    auto chain = analysisChain(clickTrack(), 1024, 256, detector);
    auto control = std::make_shared<OnsetDetector::Control>(detector, chain);
    int triggers = 0;
    std::uint64_t seen = 0;
    // 504 000 / 512 is 984 whole blocks, or 503 808 samples, still well past the last click at 480
    // 000.
    const int blocks = int(clickSpacing * (clickCount + 2) / 512);
    for (int b = 0; b < blocks; ++b) {
        // Only the control is pulled. It has to run the chain first and read the serial after,
        // since the trigger is expected in the same block in which the serial moves.
        const auto pulled = h.pull(control, GeneratorHarness::Segment{.length = 512});
        const std::vector<double>& out = pulled.channel(0);
        const bool moved = detector->onsetSerial() != seen;
        seen = detector->onsetSerial();
        ASSERT_EQ(out[0], moved ? 1.0 : 0.0) << "block " << b;
        for (int i = 1; i < 512; ++i) ASSERT_EQ(out[i], 0.0);
        EXPECT_EQ(control->floatValue(h.graph()), 0.0);
        triggers += moved ? 1 : 0;
    }
    // A block holds two hops and the clicks lie more than 23 blocks apart, so no two onsets share
    // a block and the triggers match the clicks one to one.
    EXPECT_EQ(triggers, clickCount);
}

TEST(OnsetDetectorControlTest, TwoOnsetsInOneBlockGiveOneTriggerAndAnEmptyBlockKeepsIt) {
    GeneratorHarness h;
    // Fed by hand: no chain held.
    FrameFeed f({.fftSize = 64, .hopSize = 16, .medianWindowFrames = 4, .minHopsBetweenOnsets = 0, .threshold = 1.5});
    // The detector is a member of f, so this pointer gets a deleter that does nothing. Both it and
    // the control are declared after f and are therefore destroyed before it.
    auto detector = std::shared_ptr<OnsetDetector>(&f.detector, [](OnsetDetector*) {});
    auto control = std::make_shared<OnsetDetector::Control>(detector);
    // Five silent frames fill the window of 4, so the two rises that follow can count. With a
    // refractory count of 0 they may do so on successive frames.
    for (int i = 0; i < 5; ++i) f.push(0.0f);
    f.push(1.0f);
    f.push(10.0f);
    ASSERT_EQ(f.detector.onsetSerial(), 2u);
    // A block of 0 samples writes nothing and does not use up the trigger.
    EXPECT_EQ(h.pull(control, GeneratorHarness::Segment{.length = 0}).channel(0).size(), 0u);
    const auto block = h.pull(control, GeneratorHarness::Segment{.length = 64}).channel(0);
    EXPECT_EQ(block[0], 1.0);
    // The serial moved by two, yet only one sample is 1: the control reports that the serial has
    // changed, not by how much.
    EXPECT_EQ(std::count(block.begin(), block.end(), 1.0), 1);
    EXPECT_EQ(h.pull(control, GeneratorHarness::Segment{.length = 1}).channel(0)[0], 0.0);
}

TEST(OnsetDetectorControlDeathTest, AChainWithoutTheDetectorStopsTheProgram) {
    auto detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{.fftSize = 1024, .hopSize = 256});
    // It has the same parameters as the first detector, so only the object's identity can tell
    // them apart.
    auto other = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{.fftSize = 1024, .hopSize = 256});
    auto chain = analysisChain(clickTrack(), 1024, 256, other);
    EXPECT_DEATH((void)OnsetDetector::Control(detector, chain), "mono stage");
    EXPECT_DEATH((void)OnsetDetector(OnsetDetector::Parameters{.fftSize = 1024, .hopSize = 256, .medianWindowFrames = 1}),
                 "median window");
}

TEST(OnsetDetectorControlTest, RendersWithoutAllocatingWhileTheControlSideWrites) {
    GeneratorHarness h;
    auto detector = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{
        .fftSize = 1024, .hopSize = 256, .method = OnsetDetectionMethod::complexDomain, .minHopsBetweenOnsets = 4});
    auto chain = analysisChain(clickTrack(), 1024, 256, detector);
    auto control = std::make_shared<OnsetDetector::Control>(detector, chain);
    const auto segments = GeneratorHarness::variedSegments();
    const std::vector<std::shared_ptr<Generator>> roots = {control};
    // The guard starts after the graph, the segments and the root list are built, so it covers
    // just the setters and the pulls.
    AllocationGuard guard;
    for (int b = 0; b < 200; ++b) {
        // The threshold cycles through 1.5, 2.5 and 3.5 and the refractory count alternates
        // between 4 and 5, so nearly every round brings the detector new settings.
        detector->setThreshold(1.5 + (b % 3));
        detector->setMinHopsBetweenOnsets(4 + b % 2);
        h.pullRoots(roots, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test

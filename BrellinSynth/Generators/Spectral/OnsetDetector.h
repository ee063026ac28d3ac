#pragma once
// A chain stage that counts note attacks: each frame gives one onset
// detection value (ODF), which is compared with a multiple of the running
// median of the last m values; a value above it, once the refractory time has
// passed, counts one onset. The frame passes unchanged.
//
//   auto onsets = std::make_shared<OnsetDetector>(OnsetDetector::Parameters{
//       .fftSize = 1024, .hopSize = 256, .method = OnsetDetectionMethod::spectralFlux});
//   auto chain = std::make_shared<SpectralChain::Audio>(SpectralChain::Parameters{
//       .input = guitar, .fftSize = 1024, .hopSize = 256,
//       .stages = {SpectralStage::mono(onsets)}, .analyzeOnly = true});
//   auto trigger = std::make_shared<OnsetDetector::Control>(onsets, chain);   // 1.0 on an onset's block
//
// Spectral flux is the rise of the interior magnitudes from the last frame
// (their Euclidean norm); complex domain is the distance of each interior bin
// from where its magnitude and phase advance predicted it, so it sees changes
// that keep the level too. The first m frames fill the median window and
// never report an onset; a near-silent median sets the limit at threshold x 1e-6.
//
// Threshold, refractory time, the last ODF and median and the onset serial
// are atomics, read by views and written by the control side on any thread.
//
// Frames of another FFT size, and invalidated frames, are skipped: nothing is
// published and the history stays as it was.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace brellin {

namespace SpectralChain {
class Audio;
}

enum class OnsetDetectionMethod : std::uint8_t { spectralFlux, complexDomain };

class OnsetDetector final : public SpectralProcessor {
public:
    struct Parameters {
        /// N: a power of two of at least 4.
        int fftSize = 1024;
        /// 1...N - 1: checked, not kept (the chain hops).
        int hopSize = 256;
        OnsetDetectionMethod method = OnsetDetectionMethod::spectralFlux;
        /// m, the median window: 2...64 frames.
        int medianWindowFrames = 8;
        /// Frames an onset must wait after the last: 0 or more.
        std::int64_t minHopsBetweenOnsets = 4;
        /// The limit as a multiple of the median: above 0.
        double threshold = 1.5;
    };

    class Control;

    /// A value outside its limits stops the program.
    explicit OnsetDetector(const Parameters& parameters);

    /// Control side, any thread. A threshold write stores it as a float, not clamped.
    double threshold() const noexcept { return _threshold.load(std::memory_order_relaxed); }
    void setThreshold(double value) noexcept { _threshold.store(static_cast<float>(value), std::memory_order_relaxed); }
    /// A negative write stores 0.
    std::int64_t minHopsBetweenOnsets() const noexcept { return _minHopsBetweenOnsets.load(std::memory_order_relaxed); }
    void setMinHopsBetweenOnsets(std::int64_t hops) noexcept {
        _minHopsBetweenOnsets.store(hops < 0 ? 0 : hops, std::memory_order_relaxed);
    }

    /// Published by the render, read anywhere: the last frame's ODF and
    /// median (0 during the warm-up), and the onsets counted so far.
    double lastODF() const noexcept { return _lastODF.load(std::memory_order_relaxed); }
    double lastMedian() const noexcept { return _lastMedian.load(std::memory_order_relaxed); }
    std::uint64_t onsetSerial() const noexcept { return _onsetSerial.load(std::memory_order_relaxed); }

    int fftSize() const { return 2 * (_binCount + 1); }
    OnsetDetectionMethod method() const { return _method; }
    int medianWindowFrames() const { return _medianWindowFrames; }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

    /// What the refractory count starts at, so the first onset is never refused.
    static constexpr std::int64_t refractoryStart = (std::int64_t{1} << 62) - 1;
    /// A median at or below this counts as silence: the limit is threshold x it.
    static constexpr float silentMedian = 1e-6f;

private:
    float spectralFlux(const SpectralBuffer& frame);
    float complexDomain(const SpectralBuffer& frame);
    float median();

    int _binCount;
    OnsetDetectionMethod _method;
    int _medianWindowFrames;
    std::atomic<float> _threshold;
    std::atomic<std::int64_t> _minHopsBetweenOnsets;
    std::atomic<float> _lastODF{0.0f};
    std::atomic<float> _lastMedian{0.0f};
    std::atomic<std::uint64_t> _onsetSerial{0};
    RTScratchBuffer<float> _prevMag;
    RTScratchBuffer<float> _prevPhase;
    RTScratchBuffer<float> _prevPrevPhase;
    RTScratchBuffer<float> _curPhaseScratch;
    RTScratchBuffer<float> _predPhaseScratch;
    RTScratchBuffer<float> _curCosBuf;
    RTScratchBuffer<float> _curSinBuf;
    RTScratchBuffer<float> _predCosBuf;
    RTScratchBuffer<float> _predSinBuf;
    RTScratchBuffer<float> _odfRing;
    RTScratchBuffer<float> _medianScratch;
    int _odfRingIndex = 0;
    int _warmupRemaining;
    std::int64_t _hopsSinceLastOnset = refractoryStart;
    bool _havePrevMag = false;
    bool _havePrevPhase = false;
    bool _havePrevPrevPhase = false;
};

/// One-sample triggers from a detector: 1.0 on sample 0 of each block in
/// which the onset serial moved, zeros elsewhere, so several onsets in one
/// block give one trigger. Its scalar value (floatValue) is always 0: a
/// control-rate reader of the scalar never sees an onset, only the block does.
class OnsetDetector::Control final : public BlockRateControlGenerator {
public:
    /// With the chain that runs the detector, which it pulls each block; the
    /// chain must hold the detector as one of its `mono` stages (else the
    /// program stops). Without one, a chain pulled elsewhere must run first.
    explicit Control(std::shared_ptr<OnsetDetector> detector,
                     std::shared_ptr<SpectralChain::Audio> analysis = nullptr);

    const std::shared_ptr<OnsetDetector>& detector() const { return _detector; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<OnsetDetector> _detector;
    std::shared_ptr<SpectralChain::Audio> _analysis;
    std::uint64_t _lastSeenOnsetSerial;
};

}  // namespace brellin

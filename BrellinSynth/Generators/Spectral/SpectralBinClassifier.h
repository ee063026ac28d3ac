#pragma once
// What SpectralNoiseFilter and SpectralPartialFilter share: each sorts the
// interior bins of a stream of frames into steady partials and noise by how
// far each bin's latest per-hop phase advance (or the instantaneous
// frequency made of it) lies from its mean over the last n frames, the
// current one included, and silences one of the two kinds. The two differ
// only in which side of the threshold is silenced; a deviation exactly at
// the threshold passes both.
//
// The first n frames fill the history and pass unchanged. Phases, DC and
// Nyquist are never changed. Frames of another FFT size, and invalidated
// frames, pass untouched and leave the history as it was.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <cstdint>

namespace brellin {

enum class ClassifierMode : std::uint8_t {
    /// By the bin's instantaneous frequency, in Hz.
    frequency,
    /// By its wrapped per-hop phase advance, in radians.
    phase,
};

class SpectralBinClassifier : public SpectralProcessor {
public:
    struct Parameters {
        /// A power of two of at least 4.
        int fftSize = 0;
        /// n, the frames of history: at least 2.
        int numFrames = 8;
        ClassifierMode mode = ClassifierMode::frequency;
        /// 0 < hop < fftSize.
        int hopSize = 0;
        /// Above 0.
        double sampleRate = 0.0;
        /// Hz or radians, by the mode.
        double threshold = 0.0;
    };

    /// Any thread; stored as float.
    void setThreshold(double threshold) noexcept { _threshold.store(static_cast<float>(threshold), std::memory_order_relaxed); }
    double threshold() const noexcept { return _threshold.load(std::memory_order_relaxed); }

    void process(SpectralBuffer& frame, const SynthGraph& graph) final;

protected:
    enum class Silences : std::uint8_t {
        /// Bins whose deviation lies below the threshold: the steady ones.
        steady,
        /// Bins whose deviation lies above it: the wandering ones.
        wandering,
    };

    /// Values outside their limits stop the program with the messages given.
    SpectralBinClassifier(const Parameters& parameters, Silences silences, const char* sizeMessage, const char* limitsMessage);

private:
    int _halfSize;
    int _binCount;
    int _numFrames;
    ClassifierMode _mode;
    Silences _silences;
    float _expectedDeltaPerBin;
    float _hzPerRadianDelta;
    std::atomic<float> _threshold;
    RTScratchBuffer<float> _prevPhase;
    /// A ring of n frames' values: bin k of slot s at N/2 s + k.
    RTScratchBuffer<float> _history;
    /// This frame's value of each bin, and each bin's sum over the ring.
    RTScratchBuffer<float> _values;
    RTScratchBuffer<float> _sums;
    int _curFrame = 0;
    int _warmupRemaining;
};

}  // namespace brellin

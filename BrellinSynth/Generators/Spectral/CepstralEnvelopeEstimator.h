#pragma once
// The smooth envelope of one magnitude spectrum by cepstral liftering: the
// floored log magnitudes go back through an inverse real transform to the
// cepstrum, every quefrency from the cutoff up (and its mirror) is zeroed,
// and a forward transform and the exponential bring the rest back. The
// cepstral formant shifter owns one and calls it once per frame on the
// render thread.
//
//   CepstralEnvelopeEstimator estimator(2048, 40);     // graph-building thread
//   estimator.estimate(magnitudes, envelope);          // bins 0...N/2 each
//
// The transform is planned here, under the planner's lock, and the estimator
// must die off the render thread. estimate() allocates nothing, holds no lock
// and has no failure path: magnitudes below 1e-12 (and negative ones) are
// raised to it first. One caller at a time.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"

#include <memory>
#include <span>
#include <stdexcept>

namespace platform {
class RealFft;
}

namespace brellin {

class CepstralEnvelopeEstimator {
public:
    /// The transform could not be planned: a build fails, never the process.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// `fftSize` a power of two of at least 4 (else the program stops); the
    /// cutoff clamped to 1...N/2. Throws Error when the transform cannot be planned.
    CepstralEnvelopeEstimator(int fftSize, int cutoffQuefrency);
    ~CepstralEnvelopeEstimator();
    CepstralEnvelopeEstimator(const CepstralEnvelopeEstimator&) = delete;
    CepstralEnvelopeEstimator& operator=(const CepstralEnvelopeEstimator&) = delete;

    int fftSize() const { return _fftSize; }
    int halfSize() const { return _halfSize; }
    int cutoffQuefrency() const { return _cutoffQuefrency; }

    /// N/2 + 1 linear magnitudes of bins 0...N/2 in, as many envelope values
    /// out; arrays of at least that length (else the program stops), neither
    /// of them the estimator's own.
    void estimate(std::span<const float> magnitudes, std::span<float> envelope) noexcept;

private:
    int _fftSize;
    int _halfSize;
    int _cutoffQuefrency;
    std::unique_ptr<platform::RealFft> _fft;
    RTScratchBuffer<float> _logMag;
    RTScratchBuffer<float> _realp;
    RTScratchBuffer<float> _imagp;
    RTScratchBuffer<float> _cepstrum;
};

}  // namespace brellin

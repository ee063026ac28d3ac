#pragma once
// A chain stage that moves formants without moving the pitch: each frame's
// magnitudes are split into a smooth envelope (a box mean over neighbouring
// bins, or a cepstral envelope) and the fine structure left over, the
// envelope is stretched along frequency by the shift ratio, and the two are
// multiplied again. Phases stay; DC and Nyquist keep their signs. At ratio 1
// frames pass untouched, with no envelope work at all.
//
//   auto shift = std::make_shared<SpectralFormantShift>(SpectralFormantShift::Parameters{
//       .fftSize = 2048, .method = FormantShiftMethod::cepstral(), .cepstralCutoff = 40, .shiftRatio = 1.5});
//
// Frames of another FFT size, and invalidated frames, pass untouched.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>
#include <memory>

namespace brellin {

class CepstralEnvelopeEstimator;

/// How a SpectralFormantShift finds the envelope.
class FormantShiftMethod {
public:
    /// The mean over `radiusBins` bins either side (0: the magnitudes themselves).
    static FormantShiftMethod magnitudeSmoothing(int radiusBins) { return {false, radiusBins}; }
    /// A cepstral envelope, liftered at the stage's cutoff.
    static FormantShiftMethod cepstral() { return {true, 0}; }

    bool isCepstral() const { return _cepstral; }
    int radiusBins() const { return _radiusBins; }

private:
    FormantShiftMethod(bool cepstral, int radius) : _cepstral(cepstral), _radiusBins(radius) {}
    bool _cepstral;
    int _radiusBins;
};

class SpectralFormantShift final : public SpectralProcessor {
public:
    struct Parameters {
        /// A power of two of at least 4.
        int fftSize = 0;
        FormantShiftMethod method = FormantShiftMethod::magnitudeSmoothing(0);
        /// The cepstral method's lifter cutoff, above 0; not read otherwise.
        int cepstralCutoff = 0;
        /// Stored as setShiftRatio stores it.
        double shiftRatio = 1.0;
    };

    /// Values outside their limits stop the program (a smoothing radius
    /// above N/2 is taken as N/2). Throws CepstralEnvelopeEstimator::Error
    /// when the cepstral method's transform cannot be planned.
    explicit SpectralFormantShift(const Parameters& parameters);
    ~SpectralFormantShift() override;

    /// Any thread. Clamped to 0.25...4; NaN stores 1 (frames pass).
    void setShiftRatio(double ratio) noexcept;
    double shiftRatio() const noexcept { return _shiftRatio.load(std::memory_order_relaxed); }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _fftSize;
    int _halfSize;
    int _binCount;
    std::atomic<float> _shiftRatio{1.0f};
    std::unique_ptr<CepstralEnvelopeEstimator> _estimator;
    int _smoothingRadius;
    RTScratchBuffer<float> _magSource;
    RTScratchBuffer<float> _envelope;
    RTScratchBuffer<float> _residual;
    RTScratchBuffer<float> _newEnvelope;
};

}  // namespace brellin

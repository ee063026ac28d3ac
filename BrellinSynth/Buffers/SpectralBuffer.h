#pragma once
// One short-time Fourier frame in polar form: what a spectral chain analyses
// into, what its stages edit in place, hop by hop, and what it resynthesises
// from. Held by std::shared_ptr: the chain, its stages and a spectral source
// share one frame.
//
//   auto frame = std::make_shared<SpectralBuffer>(2048);
//   fft.forward(windowed, re, im);
//   frame->loadPacked(re, im);             // magnitudes and phases of bins 1...N/2 - 1
//   frame->magnitudes()[k] *= 0.5f;        // a stage at work
//   frame->storePacked(re, im);            // back to the transform's layout
//
// N is the FFT size, H = N/2. Of the H + 1 bins, DC (0) and Nyquist (H) are
// real and held as signed values; the interior bins 1...H - 1 are held as
// magnitude and phase in arrays indexed by bin, whose element 0 is never
// written and stays 0. The packed layout is the real transform's
// (platform::RealFft): DC in real[0], Nyquist in imag[0], bin k at index k.
//
// Everything is made and zeroed here; no operation after construction
// allocates, locks or throws, so every one of them runs on the render thread.
// Out-of-range bins, undersized arrays and negative or NaN magnitudes change
// nothing, and reads outside the range give 0.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"

#include <atomic>
#include <span>

namespace brellin {

/// π and 2π as the spectral code wraps phases with: one unit in the last
/// place below the nearest floats, so a wrapped phase never lands beyond ±π.
inline constexpr float spectralPi = 3.1415925f;
inline constexpr float spectralTwoPi = 6.283185f;

/// Steps each phase once toward -π...π: above spectralPi it loses
/// spectralTwoPi, below -spectralPi it gains it. One step, never a
/// remainder: differences of two wrapped phases come back in range.
void wrapPhasesOnce(float* phases, int count) noexcept;

class SpectralBuffer {
public:
    /// `fftSize` a power of two of at least 4 (else the program stops). All
    /// bins 0, valid.
    explicit SpectralBuffer(int fftSize);

    SpectralBuffer(const SpectralBuffer&) = delete;
    SpectralBuffer& operator=(const SpectralBuffer&) = delete;

    int fftSize() const { return _fftSize; }
    /// H + 1: every bin, DC and Nyquist included.
    int binCount() const { return _halfSize + 1; }
    /// H.
    int halfSize() const { return _halfSize; }
    /// H - 1: the bins held as magnitude and phase.
    int interiorBinCount() const { return _halfSize - 1; }

    /// The signed real values of bins 0 and H.
    float dcValue() const { return _dcValue; }
    void setDcValue(float value) { _dcValue = value; }
    float nyquistValue() const { return _nyquistValue; }
    void setNyquistValue(float value) { _nyquistValue = value; }

    /// Bin 0...H: |DC|, the interior magnitude, |Nyquist|; 0 outside.
    float magnitude(int bin) const;
    /// Bin 0...H: 0 for DC and Nyquist, the interior phase; 0 outside.
    float phase(int bin) const;
    /// Sets bin 0...H to `magnitude` (not negative, not NaN): an interior
    /// bin's magnitude, or DC's and Nyquist's value with the sign of the value
    /// it replaces (a negative one gives -magnitude, any other +magnitude).
    void setMagnitude(float magnitude, int bin);

    /// Interior bin 1...H - 1 only: reads 0 and writes nothing outside, and
    /// takes no negative or NaN magnitude.
    float interiorMagnitude(int bin) const;
    void setInteriorMagnitude(int bin, float magnitude);
    float interiorPhase(int bin) const;
    void setInteriorPhase(int bin, float phase);

    /// The arrays themselves, H elements each, bin k at element k (element 0
    /// unused): what stages run their passes over, from element 1 for
    /// interiorBinCount() elements.
    float* magnitudes() { return _magnitudes.data(); }
    const float* magnitudes() const { return _magnitudes.data(); }
    float* phases() { return _phases.data(); }
    const float* phases() const { return _phases.data(); }

    /// From the packed layout (at least H elements each; shorter arrays change
    /// nothing): real[0] becomes the DC value, imag[0] the Nyquist value, and
    /// each interior bin sqrt(re^2 + im^2) and atan2(im, re). Validity stays.
    void loadPacked(std::span<const float> real, std::span<const float> imag);
    /// Into the packed layout (at least H elements each; shorter arrays are
    /// left alone): DC, Nyquist, and mag cos(phase), mag sin(phase).
    void storePacked(std::span<float> real, std::span<float> imag) const;

    /// True from construction until invalidate(), and again after revalidate(); any thread.
    bool isValid() const { return _isValid.load(std::memory_order_acquire); }
    /// Marks the frame as holding no spectrum: stages leave it alone.
    void invalidate() { _isValid.store(false, std::memory_order_release); }
    /// For a source that resumes writing after it invalidated its frame (a
    /// player restarted after its end): stages act on the frame again.
    void revalidate() { _isValid.store(true, std::memory_order_release); }

private:
    bool isInterior(int bin) const { return bin >= 1 && bin < _halfSize; }

    int _fftSize;
    int _halfSize;
    float _dcValue = 0.0f;
    float _nyquistValue = 0.0f;
    RTScratchBuffer<float> _magnitudes;
    RTScratchBuffer<float> _phases;
    std::atomic<bool> _isValid{true};
};

}  // namespace brellin

#pragma once
// A chain stage that rotates every interior bin by one fixed angle. A
// half-turn given as deg180 also negates DC and Nyquist (a half-turn of a
// real bin); an angle given in radians leaves them, whatever its value.
// Magnitudes stay. Frames of another FFT size, and invalidated frames, pass
// untouched.
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

#include <atomic>

namespace brellin {

/// The angle of a SpectralPhaseShift.
class PhaseShiftAmount {
public:
    static PhaseShiftAmount radians(double angle) { return {static_cast<float>(angle), false}; }
    static PhaseShiftAmount deg90() { return {1.5707964f, false}; }
    static PhaseShiftAmount deg180() { return {3.1415925f, true}; }
    static PhaseShiftAmount deg270() { return {-1.5707964f, false}; }

    float angle() const { return _angle; }
    bool flipsRealPart() const { return _flipsRealPart; }

private:
    PhaseShiftAmount(float angle, bool flips) : _angle(angle), _flipsRealPart(flips) {}
    float _angle;
    bool _flipsRealPart;
};

class SpectralPhaseShift final : public SpectralProcessor {
public:
    /// `fftSize` a power of two of at least 4 (else the program stops).
    SpectralPhaseShift(int fftSize, PhaseShiftAmount amount);

    float radians() const noexcept { return _radians.load(std::memory_order_relaxed); }
    bool flipsRealPart() const noexcept { return _flipsRealPart; }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _fftSize;
    int _halfSize;
    int _binCount;
    std::atomic<float> _radians;
    bool _flipsRealPart;
};

}  // namespace brellin

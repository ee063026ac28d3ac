#pragma once
// A chain stage that tilts the spectrum by a fixed slope in decibels per
// octave around a pivot frequency, 6 dB standing for one doubling of
// amplitude: bin k is multiplied by (k w / pivot)^(slope / 6), w the bin
// spacing, DC by 1 and Nyquist by the gain of bin N/2. The gains are made
// once, here. Phases stay. Frames of another FFT size, and invalidated
// frames, pass untouched.
#include "BrellinSynth/Buffers/RTScratchBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralProcessor.h"

namespace brellin {

class SpectralTilt final : public SpectralProcessor {
public:
    struct Parameters {
        /// A power of two of at least 4.
        int fftSize = 0;
        /// Above 0.
        double sampleRate = 0.0;
        /// Decibels per octave.
        double slope = 0.0;
        /// Above 0 and below sampleRate / 2.
        double pivotHz = 1000.0;
    };

    /// Values outside their limits stop the program.
    explicit SpectralTilt(const Parameters& parameters);

    /// The gain of bin 0...N/2.
    float gain(int bin) const { return _gainTable[bin]; }

    void process(SpectralBuffer& frame, const SynthGraph& graph) override;

private:
    int _fftSize;
    int _halfSize;
    int _binCount;
    RTScratchBuffer<float> _gainTable;
};

}  // namespace brellin

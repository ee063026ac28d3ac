#pragma once
// A spectrum capture holding one published spectrum, for the views'
// benchmarks: a falling slope with one peak, fftSize 2048.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectrumCapture.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <memory>

namespace brellin::bench {

inline std::shared_ptr<SpectrumCapture> slopedSpectrum() {
    auto capture = std::make_shared<SpectrumCapture>(2048);
    SpectralBuffer frame(2048);
    frame.setDcValue(0.0f);
    frame.setNyquistValue(0.0f);
    for (int k = 1; k < frame.halfSize(); ++k)
        frame.setInteriorMagnitude(k, k == 43 ? 1.0f : static_cast<float>(0.05 / k));
    capture->process(frame, SynthGraph{});
    return capture;
}

}  // namespace brellin::bench

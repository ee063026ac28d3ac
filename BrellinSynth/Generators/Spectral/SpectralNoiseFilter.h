#pragma once
// A chain stage that keeps the noise: it silences the bins whose advance stays steady (partials) and passes those that wander, judged as SpectralBinClassifier describes.
//
//   auto stage = std::make_shared<SpectralNoiseFilter>(SpectralBinClassifier::Parameters{
//       .fftSize = 2048, .numFrames = 8, .mode = ClassifierMode::frequency,
//       .hopSize = 512, .sampleRate = 48000.0, .threshold = 5.0});
#include "BrellinSynth/Generators/Spectral/SpectralBinClassifier.h"

namespace brellin {

class SpectralNoiseFilter final : public SpectralBinClassifier {
public:
    /// Values outside their limits stop the program.
    explicit SpectralNoiseFilter(const Parameters& parameters);
};

}  // namespace brellin

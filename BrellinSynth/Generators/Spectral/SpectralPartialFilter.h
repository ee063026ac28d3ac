#pragma once
// A chain stage that keeps the partials: it silences the bins whose advance wanders (noise) and passes the steady ones, judged as SpectralBinClassifier describes.
//
//   auto stage = std::make_shared<SpectralPartialFilter>(SpectralBinClassifier::Parameters{
//       .fftSize = 2048, .numFrames = 8, .mode = ClassifierMode::frequency,
//       .hopSize = 512, .sampleRate = 48000.0, .threshold = 5.0});
#include "BrellinSynth/Generators/Spectral/SpectralBinClassifier.h"

namespace brellin {

class SpectralPartialFilter final : public SpectralBinClassifier {
public:
    /// Values outside their limits stop the program.
    explicit SpectralPartialFilter(const Parameters& parameters);
};

}  // namespace brellin

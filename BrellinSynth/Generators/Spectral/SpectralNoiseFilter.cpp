/*
 * Selects the steady bins as the ones to silence and supplies this stage's messages for the
 * parameter checks; the judging itself is inherited from SpectralBinClassifier.
 */
#include "BrellinSynth/Generators/Spectral/SpectralNoiseFilter.h"

namespace brellin {

SpectralNoiseFilter::SpectralNoiseFilter(const Parameters& parameters)
    : SpectralBinClassifier(parameters, Silences::steady,
                            "SpectralNoiseFilter: the FFT size must be a power of two of at least 4",
                            "SpectralNoiseFilter: the history needs 2 frames or more, a hop inside the frame and a rate above 0") {}

}  // namespace brellin

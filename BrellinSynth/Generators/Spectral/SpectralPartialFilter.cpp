/*
 * Selects the wandering bins as the ones to silence, the opposite choice to SpectralNoiseFilter;
 * the judging itself is inherited from SpectralBinClassifier.
 */
#include "BrellinSynth/Generators/Spectral/SpectralPartialFilter.h"

namespace brellin {

SpectralPartialFilter::SpectralPartialFilter(const Parameters& parameters)
    : SpectralBinClassifier(parameters, Silences::wandering,
                            "SpectralPartialFilter: the FFT size must be a power of two of at least 4",
                            "SpectralPartialFilter: the history needs 2 frames or more, a hop inside the frame and a rate above 0") {}

}  // namespace brellin

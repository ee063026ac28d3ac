#pragma once
// How far a spectrum spreads about its centroid, in Hz: the magnitude-weighted
// standard deviation of the bin frequencies. Silence reads 0.
#include "BrellinSynth/Generators/Spectral/SpectralFeatureControlBase.h"

namespace brellin::SpectralSpread {

using Parameters = SpectralFeatureControlBase::Parameters;

class Control final : public SpectralFeatureControlBase {
public:
    /// Exactly one of `.analysis` and `.frame` (else the program stops).
    explicit Control(const Parameters& parameters);

protected:
    double feature(const SynthGraph& graph) override;
};

}  // namespace brellin::SpectralSpread

#pragma once
// The centre of mass of a spectrum in Hz: sum k |X_k| over sum |X_k|, in bins,
// times the bin width. Silence reads 0.
#include "BrellinSynth/Generators/Spectral/SpectralFeatureControlBase.h"

namespace brellin::SpectralCentroid {

using Parameters = SpectralFeatureControlBase::Parameters;

class Control final : public SpectralFeatureControlBase {
public:
    /// Exactly one of `.analysis` and `.frame` (else the program stops).
    explicit Control(const Parameters& parameters);

protected:
    double feature(const SynthGraph& graph) override;
};

}  // namespace brellin::SpectralCentroid

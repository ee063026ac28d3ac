#pragma once
// How evenly a spectrum's magnitude spreads over its bins: the entropy of the
// magnitudes taken as a distribution, over log2 of the bin count, so 0 for a
// single bin and 1 for a flat spectrum (never above). Silence reads 0.
#include "BrellinSynth/Generators/Spectral/SpectralFeatureControlBase.h"

namespace brellin::SpectralEntropy {

using Parameters = SpectralFeatureControlBase::Parameters;

class Control final : public SpectralFeatureControlBase {
public:
    /// Exactly one of `.analysis` and `.frame` (else the program stops).
    explicit Control(const Parameters& parameters);

protected:
    double feature(const SynthGraph& graph) override;
};

}  // namespace brellin::SpectralEntropy

#pragma once
// How noise-like a spectrum is: the geometric mean of its magnitudes over
// their arithmetic mean, near 0 for a tone and near 1 for white noise. Any
// empty bin makes it 0; silence reads 0.
#include "BrellinSynth/Generators/Spectral/SpectralFeatureControlBase.h"

namespace brellin::SpectralFlatness {

using Parameters = SpectralFeatureControlBase::Parameters;

class Control final : public SpectralFeatureControlBase {
public:
    /// Exactly one of `.analysis` and `.frame` (else the program stops).
    explicit Control(const Parameters& parameters);

protected:
    double feature(const SynthGraph& graph) override;
};

}  // namespace brellin::SpectralFlatness

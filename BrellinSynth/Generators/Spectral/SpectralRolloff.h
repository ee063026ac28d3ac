#pragma once
// The frequency below which a fraction of a spectrum's energy lies, in Hz:
// the first bin whose running sum of squared magnitudes reaches the fraction
// (the rolloff input, read each block and clamped to 0...1) of the total. A
// fraction of 0 gives 0 Hz; silence reads 0.
#include "BrellinSynth/Generators/Spectral/SpectralFeatureControlBase.h"

namespace brellin::SpectralRolloff {

using Parameters = SpectralFeatureControlBase::Parameters;

class Control final : public SpectralFeatureControlBase {
public:
    /// Exactly one of `.analysis` and `.frame` (else the program stops).
    explicit Control(const Parameters& parameters);

protected:
    double feature(const SynthGraph& graph) override;

private:
    /// The fraction in force, resolved at construction.
    ValidGeneratorInput _rolloffInput;
};

}  // namespace brellin::SpectralRolloff

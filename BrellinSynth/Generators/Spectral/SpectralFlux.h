#pragma once
// How much a spectrum changed since the last block: the root mean square of
// the magnitude differences, bin by bin, rises and falls alike. The first
// block reads 0.
#include "BrellinSynth/Generators/Spectral/SpectralFeatureControlBase.h"
#include "BrellinSynth/Buffers/RTScratchBuffer.h"

namespace brellin::SpectralFlux {

using Parameters = SpectralFeatureControlBase::Parameters;

class Control final : public SpectralFeatureControlBase {
public:
    /// Exactly one of `.analysis` and `.frame` (else the program stops).
    explicit Control(const Parameters& parameters);

protected:
    double feature(const SynthGraph& graph) override;

private:
    RTScratchBuffer<float> _prevMag;
    bool _isFirstFrame = true;
};

}  // namespace brellin::SpectralFlux

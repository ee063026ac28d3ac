#pragma once
// A Schroeder all-pass on two rings, one of past inputs and one of past
// outputs: y[n] = -g x[n] + x[n - D] + g y[n - D], flat in level at every
// frequency, with g worked out as the comb's (CombFilter.h): a 60 dB decay
// time whose sign is the feedback's. With no feedback it is a plain delay of D
// samples. The rings are never read at distance 0, so the shortest delay is 1
// sample for every interpolation (see RingFilterSupport.h).
#include "BrellinSynth/Generators/Delays/DelayInterpolation.h"
#include "BrellinSynth/Generators/Delays/DelayRing.h"
#include "BrellinSynth/Generators/Delays/RingFilterSupport.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"

#include <cstdint>

namespace brellin::AllpassFilter {

/// input, maxDelay, delay, decayTime, sampleRate, interpolation, mul, add.
using Parameters = RingFilterParameters;

class Audio final : public AudioGenerator {
public:
    /// A maximum delay that is no number of samples stops the program.
    explicit Audio(const Parameters& parameters);

    std::int64_t maxDelaySamples() const { return _outputs.maxDelaySamples(); }
    std::int64_t ringLength() const { return _outputs.length(); }
    /// The gain cached for constant controls (0 before the first compute).
    double cachedGain() const { return _controls.cachedGain(); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    RingFilterInputs _controls;
    DelayInterpolation _interpolation;
    DelayRing _inputs;
    DelayRing _outputs;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::AllpassFilter

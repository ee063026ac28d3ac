#pragma once
// A feedback comb: y[n] = x[n] + g y[n - D]. An impulse comes back as a train
// of echoes D samples apart, each g times the one before, where g makes the
// train fall 60 dB in the decay time (a negative decay time alternates the
// echoes' signs). The delay and the decay time may each be a constant (the
// gain is then worked out only when one of them changes) or a signal (both
// per sample). The ring is never read at distance 0, so the shortest delay is
// 1 sample for every interpolation (see RingFilterSupport.h).
#include "BrellinSynth/Generators/Delays/DelayInterpolation.h"
#include "BrellinSynth/Generators/Delays/DelayRing.h"
#include "BrellinSynth/Generators/Delays/RingFilterSupport.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"

#include <cstdint>

namespace brellin::CombFilter {

/// input, maxDelay, delay, decayTime, sampleRate, interpolation, mul, add.
using Parameters = RingFilterParameters;

class Audio final : public AudioGenerator {
public:
    /// A maximum delay that is no number of samples stops the program.
    explicit Audio(const Parameters& parameters);

    std::int64_t maxDelaySamples() const { return _ring.maxDelaySamples(); }
    std::int64_t ringLength() const { return _ring.length(); }
    /// The gain cached for constant controls (0 before the first compute).
    double cachedGain() const { return _controls.cachedGain(); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    RingFilterInputs _controls;
    DelayInterpolation _interpolation;
    DelayRing _ring;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::CombFilter

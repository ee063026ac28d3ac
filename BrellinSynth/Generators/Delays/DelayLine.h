#pragma once
// A plain delay: the input delayed by a time in seconds that may change from
// sample to sample, read from a ring at a fractional position. Delays beyond
// the maximum read at the maximum; NaN and negative delays read at the
// shortest delay the interpolation allows (0 for none and linear, 1 sample for
// cubic and allpass).
#include "BrellinSynth/Generators/Delays/DelayInterpolation.h"
#include "BrellinSynth/Generators/Delays/DelayRing.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin {

class DelayLine final : public AudioGenerator {
public:
    struct Parameters {
        ValidGeneratorInput input;
        /// Seconds, converted at the engine's sample rate.
        ValidGeneratorInput delay;
        /// Seconds: the longest delay the ring holds.
        double maxDelay;
        /// Hz: sizes the ring, nothing else.
        double sampleRate;
        DelayInterpolation interpolation;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    /// A maximum delay that is no number of samples (NaN, infinite, beyond the
    /// 64-bit range) stops the program.
    explicit DelayLine(Parameters parameters);

    std::int64_t maxDelaySamples() const { return _ring.maxDelaySamples(); }
    std::int64_t ringLength() const { return _ring.length(); }
    DelayInterpolation interpolation() const { return _interpolation; }

    /// Pulls the input, then the delay; a pull of either that falls short
    /// reads 0 past its end (silence, and the shortest delay).
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _delay;
    DelayInterpolation _interpolation;
    bool _delayIsGenerator;
    DelayRing _ring;
    MulAddSpec _mulAdd;
    std::vector<double> _inputScratch;
    std::vector<double> _delayScratch;
};

}  // namespace brellin

#pragma once
// A delay whose output is fed back into its own ring, with the coefficient at
// which a recirculating signal falls to `targetAmp` in `decayTime` seconds:
// |targetAmp^(delay / decayTime)|, at most 0.9999. Every interpolation reads
// at least one sample back (the ring slot being written depends on the output
// being read). Ring values below 1e-30 in magnitude are stored as 0, so a
// decaying tail ends in exact silence; a NaN that reaches the ring stays there.
#include "BrellinSynth/Generators/Delays/DelayInterpolation.h"
#include "BrellinSynth/Generators/Delays/DelayRing.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin {

class DelayLineFeedback final : public AudioGenerator {
public:
    struct Parameters {
        ValidGeneratorInput input;
        /// Seconds, converted at the engine's sample rate.
        ValidGeneratorInput delay;
        /// Seconds for a recirculating signal to fall to targetAmp.
        ValidGeneratorInput decayTime;
        /// Linear amplitude.
        ValidGeneratorInput targetAmp;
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
    explicit DelayLineFeedback(Parameters parameters);

    /// |targetAmp^(delaySecs / decayTime)| capped at 0.9999 when all three are
    /// positive, else 0 (NaN included).
    static double feedbackCoefficient(double delaySecs, double decayTime, double targetAmp);

    std::int64_t maxDelaySamples() const { return _ring.maxDelaySamples(); }
    std::int64_t ringLength() const { return _ring.length(); }
    DelayInterpolation interpolation() const { return _interpolation; }
    /// The coefficient of the last compute (0 before the first).
    double feedback() const { return _cachedFeedback; }
    /// How many computes worked the coefficient out afresh: one whose delay's
    /// scalar, decay time and target all equal the previous compute's reuses it.
    std::uint64_t feedbackComputations() const { return _feedbackComputations; }

    /// Pulls the input, the delay (and reads the delay's scalar value, which
    /// the coefficient follows), the decay time and the target. A generator
    /// decay time or target counts with the last sample of its block.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _delay;
    ValidGeneratorInput _decayTime;
    ValidGeneratorInput _targetAmp;
    DelayInterpolation _interpolation;
    bool _delayIsGenerator;
    bool _decayTimeIsGenerator;
    bool _targetAmpIsGenerator;
    DelayRing _ring;
    // The coefficient and what it was worked out from; -1 makes the first
    // compute work it out.
    double _cachedFeedback = 0.0;
    double _prevDelaySecs = -1.0;
    double _prevDecayTime = -1.0;
    double _prevTargetAmp = -1.0;
    std::uint64_t _feedbackComputations = 0;
    MulAddSpec _mulAdd;
    std::vector<double> _inputScratch;
    std::vector<double> _delayScratch;
};

}  // namespace brellin

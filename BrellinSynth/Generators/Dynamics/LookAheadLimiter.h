#pragma once
// A brick-wall peak limiter: the signal is delayed by a fixed look-ahead and
// multiplied by a gain that falls at once to ceiling / peak as soon as a peak
// above the ceiling enters the window (L samples before it is heard), and
// recovers towards 1 with the release time. No output sample exceeds the
// ceiling (to an ulp or so of rounding in the gain).
//
//   auto safe = std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
//       .in = wet, .maxAmp = 0.98, .releaseTime = 0.05, .lookAhead = 0.005, .sampleRate = 48000.0});
//
// The look-ahead is fixed at construction; the ceiling and the release are
// read once per compute. A negative or NaN ceiling counts as 0: silence once a
// peak arrives.
#include "BrellinSynth/Generators/Dynamics/PeakWindow.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <limits>

namespace brellin {

class LookAheadLimiter final : public AudioGenerator {
public:
    struct Parameters {
        /// The signal; always pulled. A missing channel goes through as silence.
        ValidGeneratorInput in;
        /// The ceiling, a linear amplitude.
        ValidGeneratorInput maxAmp;
        /// Seconds for the gain to recover; 0 or below (or NaN) recovers at once.
        ValidGeneratorInput releaseTime;
        // Required: left out, they are NaN, which the construction refuses.
        /// Seconds of look-ahead: 0 or more (see dynamics::PeakWindow).
        double lookAhead = std::numeric_limits<double>::quiet_NaN();
        /// The rate the look-ahead is counted at, Hz.
        double sampleRate = std::numeric_limits<double>::quiet_NaN();
    };

    explicit LookAheadLimiter(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    std::int64_t lookAheadSamples() const { return _window.lookAheadSamples(); }
    std::int64_t ringSize() const { return _window.ringSize(); }
    std::int64_t dequeCapacity() const { return _window.dequeCapacity(); }
    /// The gain carried to the next compute.
    double gain() const { return _gain; }

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _maxAmpInput;
    ValidGeneratorInput _releaseTimeInput;
    dynamics::PeakWindow _window;
    double _gain = 1.0;
};

}  // namespace brellin

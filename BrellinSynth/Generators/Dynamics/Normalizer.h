#pragma once
// Steers a signal's peaks towards a level: the signal is delayed by a fixed
// look-ahead and multiplied by a gain that falls at once to level / peak when
// a louder peak enters the window, and otherwise moves towards level / peak
// with the look-ahead as its time constant, so quiet material is raised as
// well as loud material lowered. Silence holds the gain, and so does a peak
// too small for level / peak to be finite: the output stays finite.
//
//   auto even = std::make_shared<Normalizer>(Normalizer::Parameters{
//       .in = signal, .level = 0.5, .lookAhead = 0.01, .sampleRate = 48000.0});
#include "BrellinSynth/Generators/Dynamics/PeakWindow.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <limits>

namespace brellin {

class Normalizer final : public AudioGenerator {
public:
    struct Parameters {
        /// The signal; always pulled. A missing channel goes through as silence.
        ValidGeneratorInput in;
        /// The target peak level, read once per compute; negative or NaN counts as 0.
        ValidGeneratorInput level;
        // Required: left out, they are NaN, which the construction refuses.
        /// Seconds of look-ahead, 0 or more (see dynamics::PeakWindow); also
        /// the time constant of the gain.
        double lookAhead = std::numeric_limits<double>::quiet_NaN();
        /// The rate the look-ahead is counted at, Hz.
        double sampleRate = std::numeric_limits<double>::quiet_NaN();
    };

    explicit Normalizer(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    std::int64_t lookAheadSamples() const { return _window.lookAheadSamples(); }
    std::int64_t ringSize() const { return _window.ringSize(); }
    std::int64_t dequeCapacity() const { return _window.dequeCapacity(); }
    /// The gain carried to the next compute.
    double gain() const { return _gain; }

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _levelInput;
    dynamics::PeakWindow _window;
    double _gain = 1.0;
    double _releaseCoeff;
    double _attackComp;
};

}  // namespace brellin

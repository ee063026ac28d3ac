#pragma once
// What the timed pulse families (Trig, Trig1, TriggeredDelay) share: their
// parameters, the length of a pulse in samples, and the held pulse of Trig
// and Trig1.
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace brellin::triggers {

struct PulseParameters {
    /// Always pulled.
    ValidGeneratorInput trigger;
    /// The pulse's length or delay in seconds; NaN or 0 and below give one
    /// sample, anything beyond 2^62 samples gives 2^62.
    double dur = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The longest pulse: far beyond any render, and safe to count down and to
/// add a block's frames to.
inline constexpr double longestPulse = 0x1p62;

/// `seconds` at `sampleRate` as a whole number of samples, halves rounded
/// away from zero, at least 1. A NaN or a duration of 0 or below gives 1; a
/// product beyond 2^62 (an infinite duration among them) gives 2^62. No
/// double outside the 64-bit range is ever converted.
std::int64_t pulseLength(double sampleRate, double seconds);

/// The held pulse of Trig (`unitLevel` false) and Trig1 (true): at each
/// rising edge the level becomes the trigger's value there (or 1) and the
/// pulse restarts at its full length; each sample outputs the level while
/// the pulse runs, counted from the edge sample itself, then 0.
class HeldPulse {
public:
    using Parameters = PulseParameters;

    /// Output samples still due of the running pulse.
    std::int64_t remaining() const { return _remaining; }

protected:
    HeldPulse(const Parameters& parameters, bool unitLevel);

    /// The rule over one pull; returns the output at its last sample.
    double run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _input;
    MulAddSpec _mulAdd;
    double _dur;
    EdgeDetector _edges;
    std::int64_t _remaining = 0;
    double _level;

private:
    bool _unitLevel;
};

}  // namespace brellin::triggers

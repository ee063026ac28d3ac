#pragma once
// What the chorus and the flanger share: the ring their taps sweep over, the
// clamps and the interpolated read, and how a compute spells out each input
// over its samples. The two generators differ only in what they write into
// the ring and how many taps they read. The phaser reads its inputs the same
// way (checkedSampleRate, clampUpTo, Held, spelledOut) and has no ring.
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <vector>

namespace brellin::modulated_delay {

/// A delay line whose every index wraps with a mask. For delays up to
/// m = ceil(maxDelayTime x sampleRate) samples it holds the smallest power of
/// two of at least m + 2 slots: a tap m samples back, interpolated towards the
/// sample before it, never reaches the slot being written.
class Ring {
public:
    /// A product that is NaN, infinite or negative stops the program, as does
    /// a sample rate that is not a positive finite number, naming `owner`.
    Ring(double maxDelayTime, double sampleRate, const char* owner);

    std::int64_t length() const { return static_cast<std::int64_t>(_samples.size()); }
    /// m, the longest delay a tap reads, in samples.
    double maxDelaySamples() const { return _maxDelaySamples; }

    double* samples() { return _samples.data(); }
    std::int64_t mask() const { return _mask; }
    std::int64_t writePos = 0;

private:
    std::vector<double> _samples;
    std::int64_t _mask;
    double _maxDelaySamples;
};

/// `sampleRate` when it is a positive finite number; anything else stops the
/// program, naming `owner`.
double checkedSampleRate(double sampleRate, const char* owner);

/// v clamped to 0...upper; NaN gives `upper`. Written so that NaN fails the
/// first test and then passes max(v, 0) as 0 would not.
inline double clampUpTo(double v, double upper) { return v < upper ? (v > 0.0 ? v : 0.0) : upper; }

/// A delay in samples clamped to 1...maxDelay, in that order: NaN reads at the
/// longest delay, and anything under one sample (a delay time of 0 included)
/// reads exactly one sample back.
inline double clampDelay(double d, double maxDelay) {
    d = d < maxDelay ? d : maxDelay;
    return d > 1.0 ? d : 1.0;
}

/// The ring read `d` samples behind slot `w` (d clamped, so at least 1 and
/// never NaN), interpolated linearly towards the older neighbour.
inline double tap(const double* ring, std::int64_t mask, std::int64_t w, double d) {
    const std::int64_t n = static_cast<std::int64_t>(d);
    const double f = d - static_cast<double>(n);
    return (1.0 - f) * ring[(w - n) & mask] + f * ring[(w - n - 1) & mask];
}

/// A parameter read once for a whole compute, indexed like a spelled-out one,
/// so one loop serves both and the held form's clamps leave the loop.
struct Held {
    double value;
    double operator[](int) const { return value; }
};

/// One input over a compute's `count` samples: a generator's channel 0 as
/// pulled when the pull holds them all, else `scratch` holding the pull with
/// zeros past its end (all zeros when it has no channel); any other input's
/// scalar value, read once, across `scratch`.
const double* spelledOut(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count,
                         double* scratch);

}  // namespace brellin::modulated_delay

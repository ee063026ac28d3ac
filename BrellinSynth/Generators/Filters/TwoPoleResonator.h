#pragma once
// The gain-normalised two-pole section the resonators share,
// y = b0 x - na1 y1 - na2 y2, its two designs (by 60 dB decay time, by
// bandwidth) and the filter both single resonators are: coefficients cached
// while the frequency, the second parameter and the engine's rate stay
// constant, and moved linearly across the block, from the first sample's
// design to the last's, while either parameter is a generator (the cache
// then left as it was).
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cmath>
#include <cstdint>

namespace brellin {

struct TwoPoleCoefficients {
    double b0 = 0.0;
    double na1 = 0.0;
    double na2 = 0.0;
    friend bool operator==(const TwoPoleCoefficients&, const TwoPoleCoefficients&) = default;
};

inline constexpr double lnThousandth = -6.907755278982137;
inline constexpr double twoPiResonator = 6.283185307179586;

/// The pole radius that makes a ringing fall 60 dB in `decayTime` seconds
/// (1e-6 at least) at `rate` steps per second.
inline double decayRadius(double decayTime, double rate) {
    const double t = decayTime <= 1e-6 ? 1e-6 : decayTime;
    return std::exp(lnThousandth / (t * rate));
}

/// Rings at `freq` Hz (0.1 at least) for `decayTime` seconds: b0 = 1 - R.
inline TwoPoleCoefficients resonatorByDecay(double freq, double decayTime, double rate) {
    const double f = freq <= 0.1 ? 0.1 : freq;
    const double r = decayRadius(decayTime, rate);
    return {1.0 - r, -2.0 * r * std::cos(twoPiResonator * f / rate), r * r};
}

/// Rings at `freq` Hz (0.1 at least) with a -3 dB width of `bandwidth` Hz, the
/// radius held within -0.9999 ... 0.9999.
inline TwoPoleCoefficients resonatorByBandwidth(double freq, double bandwidth, double rate) {
    constexpr double pi = 3.141592653589793;
    const double f = freq > 0.1 ? freq : 0.1;
    const double term = bandwidth <= 0.001 ? 0.0031415926535897933 : pi * bandwidth;
    double r = 1.0 - term / rate;
    r = r < -0.9999 ? -0.9999 : (r > 0.9999 ? 0.9999 : r);
    const double w = twoPiResonator * f / rate;
    return {0.5 * (1.0 - r * r) * std::sin(w), -2.0 * r * std::cos(w), r * r};
}

/// Below this a stored resonator state is stored as 0.
inline double flushedState(double v) { return std::fabs(v) < 1e-30 ? 0.0 : v; }

/// Runs the section over `count` samples of `in` into `out` from the states
/// y1, y2 (updated, unflushed), the coefficients moving from `start` to `end`
/// by equal steps (accumulated), so sample 0 uses `start` and the last `end`.
void runTwoPoleSection(const double* in, double* out, int count, TwoPoleCoefficients start, TwoPoleCoefficients end,
                       double& y1, double& y2);
/// The same with fixed coefficients.
void runTwoPoleSection(const double* in, double* out, int count, TwoPoleCoefficients c, double& y1, double& y2);

/// A parameter's value at the block's first sample and at its last (sample
/// min(count - 1, length - 1)): a generator with samples gives those, anything
/// else its scalar twice.
struct BlockEnds {
    double start;
    double end;
};
BlockEnds blockEnds(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count);

/// One two-pole resonator with a design of its own.
class TwoPoleResonatorFilter : public AudioGenerator {
public:
    using Design = TwoPoleCoefficients (*)(double freq, double second, double rate);

    /// The coefficients cached for constant parameters (zeros before the first).
    TwoPoleCoefficients cachedCoefficients() const { return _cached; }
    /// How many times the cache was worked out.
    std::uint64_t designs() const { return _designs; }

    BlockResult computeSamples(const SynthGraph& graph, int count) final;

protected:
    TwoPoleResonatorFilter(const ValidGeneratorInput& input, const ValidGeneratorInput& freq,
                           const ValidGeneratorInput& second, const ValidGeneratorInput& mul,
                           const ValidGeneratorInput& add, Design design);

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _freq;
    ValidGeneratorInput _second;
    bool _freqIsGenerator;
    bool _secondIsGenerator;
    Design _design;
    double _y1 = 0.0;
    double _y2 = 0.0;
    // -1 makes the first compute with constant parameters design.
    double _prevFreq = -1.0;
    double _prevSecond = -1.0;
    double _prevSampleRate = -1.0;
    TwoPoleCoefficients _cached;
    std::uint64_t _designs = 0;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

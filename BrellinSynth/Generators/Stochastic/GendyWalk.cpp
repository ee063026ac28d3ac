/*
 * Turns raw block inputs into bounded values for the walks and sets up their starting state. The
 * duration walk draws its first points in the constructor; after that, `beginDurationBlock` reads
 * the inputs once per block, and `stepPoint` uses the result at each boundary. The amplitude and
 * duration barriers catch NaN explicitly, so one undefined step does not stay in the stored walk.
 */
#include "BrellinSynth/Generators/Stochastic/GendyWalk.h"

#include "BrellinSynth/Graph/ResolvedInputs.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "Platform/Precondition.h"

#include <cmath>

namespace brellin {

namespace gendy {

int pointCount(double knum, int initCPs) noexcept {
    const double rounded = std::round(knum);  // halves away from zero
    // 2^63 itself is outside the signed range; NaN fails both tests.
    if (!(rounded >= -0x1p63 && rounded < 0x1p63)) return initCPs;
    // Compared before the cast, because a value such as 5e9 passes the 64-bit test above but does
    // not fit an int.
    if (rounded >= static_cast<double>(initCPs)) return initCPs;
    return rounded < 2.0 ? 1 : static_cast<int>(rounded);
}

double flooredFrequency(double frequency) noexcept { return frequency >= lowestFrequency ? frequency : lowestFrequency; }

double steppedAmplitude(double amp, double scale, double step) noexcept {
    const double v = amp + scale * step;
    // Without this test, max(-1.0, NaN) would return -1 and throw the point to the bottom.
    if (std::isnan(v)) return amp;
    return std::min(1.0, std::max(-1.0, v));
}

DurationBand DurationBand::of(double sampleRate, double minfreq, double maxfreq) noexcept {
    const double fmin = flooredFrequency(minfreq);
    // At 44100 Hz, 440 and 660 Hz give a band of about 66.8 to 100.2 samples. Equal limits give a
    // span of 0, which pins stepped durations to one length.
    const double fmax = maxfreq <= fmin ? fmin : maxfreq;
    const double dmin = sampleRate / fmax;
    const double dmax = sampleRate / fmin;
    return DurationBand{dmin, dmax, dmax - dmin};
}

double DurationBand::stepped(double dur, double scale, double step) const noexcept {
    double v = dur + scale * step * dspan;
    if (std::isnan(v)) return dmax;
    if (v < dmin) v = dmin;
    if (v > dmax) v = dmax;
    // A NaN band (a NaN highest frequency) has no bounds to hold.
    return std::isnan(v) ? dmax : v;
}

std::uint64_t startingState(std::optional<std::uint64_t> seed, GendySeedConstants constants) noexcept {
    return noiseStartingState(seed.has_value() ? *seed : seedTicks(), NoiseSeedConstants{constants.c, constants.z});
}

// Called inside the initialiser of `_amps`, so a negative count stops before it is cast to a huge
// size and allocated.
int checkedPointCount(int initCPs) {
    platform::precondition(initCPs >= 2, "Dynamic stochastic oscillator: fewer than 2 control points");
    return initCPs;
}

}  // namespace gendy

GendyWalk::GendyWalk(GendySeedConstants constants, std::optional<std::uint64_t> seed, int initCPs,
                     const ValidGeneratorInput& mul, const ValidGeneratorInput& add)
    : _amps(static_cast<std::size_t>(gendy::checkedPointCount(initCPs)), 0.0),
      _random(gendy::startingState(seed, constants)),
      _mulAdd(mul, add) {}

GendyDurationWalk::GendyDurationWalk(GendySeedConstants constants, const GendyParameters& p)
    : GendyWalk(constants, p.seed, p.initCPs, p.mul, p.add),
      _durs(_amps.size(), 0.0),
      _inputs(resolvedInputs<7>({p.adparam, p.ddparam, p.minfreq, p.maxfreq, p.ampscale, p.durscale, p.knum})),
      _ampdist(p.ampdist),
      _durdist(p.durdist) {
    // Splitting this into two loops would give another walk for the same seed. The starting
    // durations ignore the frequency band; a point enters it at its first step.
    for (std::size_t i = 0; i < _amps.size(); ++i) {
        _amps[i] = 2.0 * _random.unit() - 1.0;
        _durs[i] = (2.0 * _random.unit() - 1.0) * 50.0 + 100.0;
    }
    _segLen = segmentLengthAt(0);
}

GendyDurationWalk::Block GendyDurationWalk::beginDurationBlock(const SynthGraph& graph) noexcept {
    double v[7];
    for (std::size_t k = 0; k < 7; ++k) v[k] = _inputs[k].floatValue(graph);
    // `beginBlock` may also move the point index back to 0, so it has to run before a boundary
    // uses the new count.
    return Block{GendyStep(_ampdist, v[0]), GendyStep(_durdist, v[1]), v[4], v[5],
                 gendy::DurationBand::of(graph.engine->sampleRate(), v[2], v[3]), beginBlock(v[6])};
}

}  // namespace brellin

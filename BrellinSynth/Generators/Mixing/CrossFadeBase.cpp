#include "BrellinSynth/Generators/Mixing/CrossFadeBase.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <utility>

namespace brellin {

namespace {

constexpr double halfPi = 1.5707963267948966;
constexpr double quarterPi = 0.7853981633974483;

// Channel 0 of a read spelled out over `count` samples: the pull itself when it
// holds them all (the usual case, no copy), else `scratch` filled with what
// the read gives (zeros past a short pull, the scalar across the block).
const double* samplesOf(const InputSamples& read, int count, double* scratch) {
    if (const double* pulled = read.pulledChannel(0); pulled != nullptr && read.pulled.length >= count) return pulled;
    read.copyChannel(0, scratch);
    return scratch;
}

// Every pedal runs two crossfades a side each block, so the mix and the scan
// below get a wider-vector version where the processor has one (no FMA: the
// products and the sum round as in the portable build).
__attribute__((target_clones("avx2", "default"))) void mixWithGains(CrossFadeGains g, const double* __restrict a, const double* __restrict b, double* __restrict out,
                  int count) {
    for (int i = 0; i < count; ++i) out[i] = g.b * b[i] + g.a * a[i];
}

// Where the run of samples with the very bits of pan[begin] ends, below
// `held`. The same bits are the same input, so one pair of gains serves the
// run, NaN included.
int runEnd(const double* pan, int begin, int held) { return platform::vec::endOfBitsRun(pan, begin + 1, held, pan[begin]); }

}  // namespace

template <CrossFadeLaw law>
CrossFadeGains CrossFadeBase<law>::gains(double pan) {
    if constexpr (law == CrossFadeLaw::equalPower) {
        // In this order, so that +1 (and NaN) give exactly pi/2 and the centre pi/4.
        const double angle = (clampedPan(pan) + 1.0) * 0.5 * halfPi;
        const platform::SineCosine sc = platform::sinCos(angle);
        return CrossFadeGains{sc.cosine, sc.sine};
    } else {
        const double q = clampedPan(pan);
        return CrossFadeGains{(1.0 - q) * 0.5, (q + 1.0) * 0.5};
    }
}

template <CrossFadeLaw law>
CrossFadeGains CrossFadeBase<law>::centreGains() {
    if constexpr (law == CrossFadeLaw::equalPower) {
        const platform::SineCosine sc = platform::sinCos(quarterPi);
        return CrossFadeGains{sc.cosine, sc.sine};
    } else {
        return CrossFadeGains{0.5, 0.5};
    }
}

template <CrossFadeLaw law>
CrossFadeBase<law>::CrossFadeBase(CrossFadeParameters inputs)
    : _inA(inputs.inA.resolved()),
      _inB(inputs.inB.resolved()),
      _pan(inputs.pan.resolved()),
      _inAIsGenerator(_inA.isGenerator()),
      _inBIsGenerator(_inB.isGenerator()),
      _panIsGenerator(_pan.isGenerator()),
      _mulAdd(std::move(inputs.mul), std::move(inputs.add)),
      _scratchA(makeSampleBuffer(buildingBlockSize())),
      _scratchB(makeSampleBuffer(buildingBlockSize())) {}

template <CrossFadeLaw law>
void CrossFadeBase<law>::mixBlock(const SynthGraph& graph, int count, double* out) {
    const double* a = samplesOf(_inA.readAllowingShortPull(graph, count, _inAIsGenerator), count, _scratchA.data());
    const double* b = samplesOf(_inB.readAllowingShortPull(graph, count, _inBIsGenerator), count, _scratchB.data());

    if (!_panIsGenerator) {
        // One pair of gains serves the whole compute.
        mixWithGains(gains(_pan.floatValue(graph)), a, b, out, count);
        return;
    }
    const InputSamples panRead = _pan.readAllowingShortPull(graph, count, true);
    const double* pan = panRead.pulledChannel(0);
    const int held = pan == nullptr ? 0 : std::min(count, panRead.pulled.length);
    // A pan that stays put (a smoothed control value, a parameter at rest)
    // repeats its sample: each run of one sample gets its gains once and is
    // mixed as a whole, which spares a sine and cosine per sample.
    for (int i = 0; i < held;) {
        const int end = runEnd(pan, i, held);
        mixWithGains(gains(pan[i]), a + i, b + i, out + i, end - i);
        i = end;
    }
    // Samples the pan does not reach sit at the centre.
    if (held < count) mixWithGains(centreGains(), a + held, b + held, out + held, count - held);
}

template <CrossFadeLaw law>
double CrossFadeBase<law>::mixScalars(const SynthGraph& graph) const {
    const double a = _inA.floatValue(graph);
    const double b = _inB.floatValue(graph);
    const double pan = _pan.floatValue(graph);
    return mix(a, b, pan);
}

template class CrossFadeBase<CrossFadeLaw::equalPower>;
template class CrossFadeBase<CrossFadeLaw::linear>;

}  // namespace brellin

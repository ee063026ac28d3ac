/*
 * Moves a ring of masses one step per block, then reads its displacement as a wavetable to make
 * the sound. computeSamples calls step first, so the whole block is scanned from one fixed shape,
 * and the scan position is carried to the next block. The ring size is a power of two, which lets
 * neighbour and table lookups wrap with a bit mask. step also guards the ring: values that grow
 * too large or turn NaN bring back the shape saved by the constructor.
 */
#include "BrellinSynth/Generators/PhysicalModels/ScannedSynthesizer.h"

#include "BrellinSynth/Generators/PhysicalModels/StringLoop.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace brellin::ScannedSynthesizer {

namespace {

// Returns the count so that it can run inside the constructor's initialiser list, before the
// vectors are sized from the same number.
int checkedMassCount(int m) {
    platform::precondition(m >= 4 && m <= largestMassCount && std::has_single_bit(static_cast<unsigned>(m)),
                           "Scanned synthesis: the mass count must be a power of two from 4 to 1024");
    return m;
}

// Lets a dying movement reach exactly 0 instead of lingering in ever smaller numbers. NaN fails
// the comparison and passes through, so step can still detect it.
double flushed(double x) noexcept { return std::fabs(x) < 1e-30 ? 0.0 : x; }

/// A scan position put back into 0 ... M when one step each way left it outside.
double wrappedIntoRing(double phase, double m) noexcept {
    double p = std::fmod(phase, m);
    // fmod keeps the sign of the phase, hence the added turn. For a tiny negative such as -1e-20
    // the sum rounds to m itself, which the next line turns into 0; NaN ends as 0 too.
    if (p < 0.0) p += m;
    return p < m ? p : 0.0;
}

}  // namespace

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _excitation(p.excitation.resolved()),
      _excitationIsGenerator(_excitation.isGenerator()),
      _freq(p.freq.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _stiffness(p.stiffness.resolved()),
      _stiffnessIsGenerator(_stiffness.isGenerator()),
      _damping(p.damping.resolved()),
      _dampingIsGenerator(_damping.isGenerator()),
      _centeringForce(p.centeringForce.resolved()),
      _centeringForceIsGenerator(_centeringForce.isGenerator()),
      _massCountFloat(checkedMassCount(p.massCount)),
      _excitationIndex(p.excitationIndex),
      _interpolation(p.interpolation),
      _dtPerBlock(p.blockSize / p.sampleRate),
      _positions(static_cast<std::size_t>(p.massCount), 0.0),
      _velocities(_positions.size(), 0.0),
      _accelerations(_positions.size(), 0.0),
      _mulAdd(p.mul, p.add) {
    platform::precondition(p.excitationIndex >= 0 && p.excitationIndex < p.massCount,
                           "Scanned synthesis: the excitation index lies outside the ring");
    // The impulse shape uses the excitation index, so that is checked first. The copy taken
    // afterwards is what step restores.
    applyShape(p.shape);
    _startingPositions = _positions;
}

void Audio::applyShape(ScannedSynthesizerShape shape) {
    const int m = massCount();
    for (int i = 0; i < m; ++i) {
        double& x = _positions[static_cast<std::size_t>(i)];
        switch (shape) {
            case ScannedSynthesizerShape::gaussian: {
                // Centred on mass M/2: with 64 masses, sigma is 9.6, mass 32 starts at 1 and mass
                // 0 at about 0.004.
                const double d = i - m / 2.0;
                x = std::exp(-(d * d) / (0.15 * m * 2.0 * (0.15 * m)));
                break;
            }
            case ScannedSynthesizerShape::sine: x = std::sin(2.0 * std::numbers::pi * i / m); break;
            case ScannedSynthesizerShape::impulse: x = i == _excitationIndex ? 1.0 : 0.0; break;
            case ScannedSynthesizerShape::zeros: x = 0.0; break;
        }
    }
}

void Audio::step(double e, double k, double d, double c) noexcept {
    const int m = massCount();
    const int mask = m - 1;
    double* x = _positions.data();
    double* v = _velocities.data();
    double* a = _accelerations.data();
    // Every acceleration from the positions before the step.
    for (int i = 0; i < m; ++i) {
        // The mask closes the ring: with 64 masses, the left neighbour of mass 0 is -1 & 63 = 63.
        const double left = x[(i - 1) & mask], right = x[(i + 1) & mask];
        a[i] = (i == _excitationIndex ? e : 0.0) + k * (left - 2.0 * x[i] + right) - d * v[i] - c * x[i];
    }
    const double dt = _dtPerBlock;
    bool outside = false;
    for (int i = 0; i < m; ++i) {
        // The velocity is updated first and the position then uses the new velocity; swapping the
        // two lines would change the integration method and its stability.
        v[i] = flushed(v[i] + a[i] * dt);
        x[i] = flushed(x[i] + v[i] * dt);
        // NaN fails both comparisons.
        outside |= !(std::fabs(x[i]) <= ringLimit) | !(std::fabs(v[i]) <= ringLimit);
    }
    // One bad mass resets the whole ring, since its neighbours would take the value up on the next
    // step. The accelerations need no reset, as each step computes them afresh.
    if (outside) {
        std::copy(_startingPositions.begin(), _startingPositions.end(), _positions.begin());
        std::fill(_velocities.begin(), _velocities.end(), 0.0);
    }
}

namespace {

/// The ring read at `phase` (0 ... M) as `kind` reads it.
template <TableInterpolation kind>
double readRing(const double* x, std::int64_t mask, double phase) noexcept {
    // The phase is never negative here, so the cast rounds down and t is the fraction between mass
    // n and the next.
    const auto n = static_cast<std::int64_t>(phase);
    const double t = phase - static_cast<double>(n);
    const double y0 = x[n & mask];
    if constexpr (kind == TableInterpolation::none) {
        return y0;
    } else if constexpr (kind == TableInterpolation::linear) {
        return y0 + (x[(n + 1) & mask] - y0) * t;
    } else {
        // A cubic through four neighbouring masses that gives exactly y0 at t = 0 and y1 at t = 1,
        // so the curve joins up from one mass to the next.
        const double ym = x[(n - 1) & mask], y1 = x[(n + 1) & mask], y2 = x[(n + 2) & mask];
        return 0.5 * (2.0 * y0 + (y1 - ym) * t + (2.0 * ym - 5.0 * y0 + 4.0 * y1 - y2) * t * t +
                      (3.0 * y0 - ym - 3.0 * y1 + y2) * t * t * t);
    }
}

/// The scan increment in masses per sample; nothing for a frequency whose increment is not finite.
double incrementFor(double frequency, double m, double rate) noexcept {
    // 220 Hz on 64 masses at a rate of 48000 gives about 0.293 masses per sample.
    const double inc = frequency * m / rate;
    return std::isfinite(inc) ? inc : 0.0;
}

/// One step on, kept in 0 ... M.
double advanced(double phase, double inc, double m) noexcept {
    phase += inc;
    // One turn either way covers steps up to a full ring, including backward ones from a negative
    // frequency; larger steps and rounding cases go to wrappedIntoRing.
    if (phase >= m) phase -= m;
    if (phase < 0.0) phase += m;
    return phase >= 0.0 && phase < m ? phase : wrappedIntoRing(phase, m);
}

// Returns the position after the last sample, which the caller must keep for the next block. The
// interpolation is a template argument, so it is chosen once per block and not per sample.
template <TableInterpolation kind>
double scan(const double* x, std::int64_t mask, double m, double rate, const strings::SampleReader& freq, double* out,
            int count, double phase) noexcept {
    if (freq.holdsOneValue(count)) {
        const double inc = incrementFor(freq.at(0), m, rate);
        for (int i = 0; i < count; ++i) {
            out[i] = readRing<kind>(x, mask, phase);
            phase = advanced(phase, inc, m);
        }
        return phase;
    }
    double lastFrequency = std::nan(""), inc = 0.0;
    for (int i = 0; i < count; ++i) {
        const double fr = freq[i];
        // NaN never matches, so the first sample always sets the increment; a NaN frequency sets
        // it to 0 and the scan stands still.
        if (!(fr == lastFrequency)) {
            inc = incrementFor(fr, m, rate);
            lastFrequency = fr;
        }
        out[i] = readRing<kind>(x, mask, phase);
        phase = advanced(phase, inc, m);
    }
    return phase;
}

}  // namespace

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // The step runs even when count is 0.
    step(lastGeneratorSampleOrFloat(_excitation, _excitationIsGenerator, graph, count),
         lastGeneratorSampleOrFloat(_stiffness, _stiffnessIsGenerator, graph, count),
         lastGeneratorSampleOrFloat(_damping, _dampingIsGenerator, graph, count),
         lastGeneratorSampleOrFloat(_centeringForce, _centeringForceIsGenerator, graph, count));

    const strings::SampleReader freq(_freq, _freqIsGenerator, graph, count);
    const double rate = graph.engine->sampleRate();
    const auto mask = static_cast<std::int64_t>(massCount() - 1);
    const double* x = _positions.data();
    double* out = _result.channel(0);
    switch (_interpolation) {
        case TableInterpolation::none:
            _phase = scan<TableInterpolation::none>(x, mask, _massCountFloat, rate, freq, out, count, _phase);
            break;
        case TableInterpolation::linear:
            _phase = scan<TableInterpolation::linear>(x, mask, _massCountFloat, rate, freq, out, count, _phase);
            break;
        case TableInterpolation::cubic:
            _phase = scan<TableInterpolation::cubic>(x, mask, _massCountFloat, rate, freq, out, count, _phase);
            break;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::ScannedSynthesizer

/*
 * Computes coefficient sets for nine second-order filter shapes and runs a signal through them in
 * Direct Form I. Per block the shared compute pulls the input, then either reuses or refreshes one
 * cached set, or designs a start and an end set and glides between them. Both ways reach a shape's
 * formula through the virtual designFor. The filter memory outlives a change of coefficients, so
 * blocks must be computed in sequence.
 */
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace brellin {

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double halfLn2 = 0.34657359027997264;

// Where the caches' parameter values start: any first value differs from NaN,
// and the sample rate (which starts at -1 in both) designs the first compute
// even for a parameter of -1.
constexpr double twoParameterCacheStart = -1.0;
constexpr double threeParameterCacheStart = std::numeric_limits<double>::quiet_NaN();

/// The frequency window every design shares: above 0 and at most just below
/// Nyquist. False for NaN.
bool designable(double freq, double sampleRate) { return freq > 0.0 && freq <= 0.5 * sampleRate * 0.999; }

/// The normalised set from the raw b0, b1, b2, a0, a1, a2. A set that is not
/// finite (a NaN Q, width or gain passes the floors, a huge gain overflows)
/// is the zero set, as a frequency outside the window is: one NaN in the
/// filter's memory would otherwise silence it for good, even after the
/// parameter recovers.
BiquadCoeffs normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    const double k = 1.0 / a0;
    const BiquadCoeffs set{b0 * k, b1 * k, b2 * k, a1 * k, a2 * k};
    // One sum tests the five at once: a NaN or an infinity survives addition, and opposite
    // infinities make NaN.
    if (!std::isfinite(set.nb0 + set.nb1 + set.nb2 + set.na1 + set.na2)) return {};
    return set;
}

struct Angle {
    double w0;
    double s;
    double c;
};
Angle angleOf(double freq, double sampleRate) {
    const double w0 = twoPi * freq / sampleRate;
    return Angle{w0, std::sin(w0), std::cos(w0)};
}

// The argument order of max matters: with q first a NaN q comes back as NaN and reaches the check
// in normalised, while the swapped order would give 1e-6. At 1000 Hz, 48000 and Q 0.707 alpha is
// 0.0923.
double qAlpha(const Angle& w, double q) { return w.s / (2.0 * std::max(q, 1e-6)); }

/// The band-pass alpha of a width given in octaves: s' sinh(ln2/2 W' w0 / s'),
/// with s' kept off 0 so a width near Nyquist stays finite.
double octaveAlpha(const Angle& w, double width) {
    const double sPrime = std::max(std::fabs(w.s), 1e-10);
    // At low frequencies w0 / s' is near 1, so one octave gives alpha = 0.3536 s, the same as a Q
    // of 1.414.
    return sPrime * std::sinh(halfLn2 * std::max(width, 1e-6) * w.w0 / sPrime);
}

struct Shelf {
    Angle w;
    double a;
    double beta;
};
Shelf shelfOf(double freq, double gain, double slope, double sampleRate) {
    const Angle w = angleOf(freq, sampleRate);
    // The square root of the linear gain, since the shelf formulas reach a squared: 20 dB gives a
    // = 3.162 and a gain of 10.
    const double a = std::pow(10.0, gain / 40.0);
    // A slope steeper than the gain allows would take the root of a negative
    // number: it is held at the flattest shelf instead.
    const double radicand = (a + 1.0 / a) * (1.0 / std::max(slope, 1e-6) - 1.0) + 2.0;
    const double alpha = w.s / 2.0 * std::sqrt(std::max(0.0, radicand));
    return Shelf{w, a, 2.0 * std::sqrt(a) * alpha};
}

/// Sample by sample with one coefficient set. Past the input's `held`
/// samples the input reads 0.
void runFixed(const BiquadCoeffs& k, BiquadState& state, const double* x, int held, double* out, int count) {
    double x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    const auto step = [&](double xi) {
        // The feedback terms are subtracted, so na1 and na2 keep their denominator signs. With the
        // zero set y is 0 while x1 and x2 go on tracking the input.
        const double y = k.nb0 * xi + k.nb1 * x1 + k.nb2 * x2 - k.na1 * y1 - k.na2 * y2;
        x2 = x1;
        x1 = xi;
        y2 = y1;
        y1 = y;
        return y;
    };
    // x may be null when held is 0, as this loop then reads nothing. The second loop lets the
    // filter ring on.
    for (int i = 0; i < held; ++i) out[i] = step(x[i]);
    for (int i = held; i < count; ++i) out[i] = step(0.0);
    state = BiquadState{x1, x2, y1, y2};
}

/// Sample by sample from `start`, each coefficient moving by its delta after
/// every sample, so sample i uses start + i delta as accumulated.
void runMoving(const BiquadCoeffs& start, const BiquadCoeffs& delta, BiquadState& state, const double* x, int held,
               double* out, int count) {
    double b0 = start.nb0, b1 = start.nb1, b2 = start.nb2, a1 = start.na1, a2 = start.na2;
    double x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    const auto step = [&](double xi) {
        const double y = b0 * xi + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = xi;
        y2 = y1;
        y1 = y;
        // Moved after the output is formed, so the first sample uses start exactly and sample
        // count - 1 uses end, apart from rounding. The moved values are dropped at the block's
        // end.
        b0 += delta.nb0;
        b1 += delta.nb1;
        b2 += delta.nb2;
        a1 += delta.na1;
        a2 += delta.na2;
        return y;
    };
    for (int i = 0; i < held; ++i) out[i] = step(x[i]);
    for (int i = held; i < count; ++i) out[i] = step(0.0);
    state = BiquadState{x1, x2, y1, y2};
}

template <std::size_t N, std::size_t... I>
std::array<ValidGeneratorInput, N> resolvedAll(const std::array<const ValidGeneratorInput*, N>& inputs,
                                               std::index_sequence<I...>) {
    // One braced list builds the array, so no element is default-constructed first.
    return {inputs[I]->resolved()...};
}

}  // namespace

// ---- The shared compute -------------------------------------------------------

template <int N>
CookbookBiquad<N>::CookbookBiquad(const ValidGeneratorInput& input,
                                  const std::array<const ValidGeneratorInput*, N>& parameters,
                                  const ValidGeneratorInput& mul, const ValidGeneratorInput& add, double previous)
    : AudioGenerator(1),
      _input(input.resolved()),
      _parameters(resolvedAll(parameters, std::make_index_sequence<N>{})),
      _mulAdd(mul, add) {
    // Asks the resolved inputs, and only here: the choice of path in computeSamples rests on this
    // answer.
    for (std::size_t k = 0; k < N; ++k) {
        _isGenerator[k] = _parameters[k].isGenerator();
        _isModulated = _isModulated || _isGenerator[k];
    }
    _previous.fill(previous);
}

template <int N>
BlockResult CookbookBiquad<N>::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Leaves memory and cache alone. It also protects modulatedDesigns, whose last-sample index
    // min(count, length) - 1 would be -1 for a count of 0.
    if (count == 0) return finish(graph, count);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    const int held = x != nullptr ? std::min(count, in.pulled.length) : 0;
    const double sampleRate = graph.engine->sampleRate();
    double* out = _result.channel(0);
    if (_isModulated) {
        BiquadCoeffs start;
        BiquadCoeffs end;
        modulatedDesigns(graph, count, sampleRate, start, end);
        // The ramp has count - 1 gaps: a block of 5 moves by a quarter of the difference per
        // sample. A block of 1 has no gap, so it uses start and avoids dividing by 0.
        const double step = count >= 2 ? 1.0 / (count - 1) : 0.0;
        const BiquadCoeffs delta{(end.nb0 - start.nb0) * step, (end.nb1 - start.nb1) * step,
                                 (end.nb2 - start.nb2) * step, (end.na1 - start.na1) * step,
                                 (end.na2 - start.na2) * step};
        runMoving(start, delta, _state, x, held, out, count);
    } else {
        runFixed(cachedDesign(graph, sampleRate), _state, x, held, out, count);
    }
    // Once per block, after the loop has written the state back: a decaying tail is cut to 0
    // before it reaches the slow subnormal range.
    _state.flushOutputs();
    return finish(graph, count, _mulAdd);
}

template <int N>
const BiquadCoeffs& CookbookBiquad<N>::cachedDesign(const SynthGraph& graph, double sampleRate) {
    Values now;
    bool changed = !(sampleRate == _previousSampleRate);
    for (std::size_t k = 0; k < N; ++k) {
        now[k] = _parameters[k].floatValue(graph);
        changed = changed || !(now[k] == _previous[k]);  // NaN is always a change
    }
    if (changed) {
        _cachedCoeffs = designFor(now, sampleRate);
        // Values and rate are stored together with the set they produced; a NaN among them never
        // compares equal, so it brings a redesign on each compute until it clears.
        _previous = now;
        _previousSampleRate = sampleRate;
        ++_cachedDesigns;
    }
    return _cachedCoeffs;
}

template <int N>
void CookbookBiquad<N>::modulatedDesigns(const SynthGraph& graph, int count, double sampleRate, BiquadCoeffs& start,
                                         BiquadCoeffs& end) const {
    Values first{};
    Values last{};
    std::array<bool, N> hasBlock{};
    // Generators are pulled first, in field order; then the others are read.
    for (std::size_t k = 0; k < N; ++k) {
        if (!_isGenerator[k]) continue;
        const InputSamples pulled = _parameters[k].readAllowingShortPull(graph, count, true);
        const double* block = pulled.pulledChannel(0);
        if (block == nullptr) continue;
        // A generator with a channel but no samples keeps the zeros set above and skips the scalar
        // read; without a channel it is read as a scalar.
        hasBlock[k] = true;
        const int length = pulled.pulled.length;
        if (length > 0) {
            first[k] = block[0];
            // With count 64 and 16 samples this is block[15], yet the ramp still spans 64. The
            // values are copied out, so nothing points into the block when the next generator is
            // pulled.
            last[k] = block[std::min(count, length) - 1];
        }
    }
    for (std::size_t k = 0; k < N; ++k) {
        if (hasBlock[k]) continue;
        first[k] = last[k] = _parameters[k].floatValue(graph);
    }
    start = designFor(first, sampleRate);
    end = designFor(last, sampleRate);
}

// The template bodies live in this file, so a filter with another number of parameters needs its
// own line here to link.
template class CookbookBiquad<2>;
template class CookbookBiquad<3>;

// ---- The members ----------------------------------------------------------------

namespace RBJLowPass {
// 1000 Hz, Q 0.707 at 48000 gives about nb0 = 0.0039, na1 = -1.815, na2 = 0.831. Both coefficient
// sums are 2 (1 - c) before normalising, hence gain 1 at DC.
BiquadCoeffs design(double freq, double q, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const Angle w = angleOf(freq, sampleRate);
    const double alpha = qAlpha(w, q);
    return normalised((1.0 - w.c) / 2.0, 1.0 - w.c, (1.0 - w.c) / 2.0, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}
Audio::Audio(const Parameters& p) : CookbookBiquad<2>(p.input, {&p.freq, &p.q}, p.mul, p.add, twoParameterCacheStart) {}
}  // namespace RBJLowPass

namespace RBJHighPass {
BiquadCoeffs design(double freq, double q, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const Angle w = angleOf(freq, sampleRate);
    const double alpha = qAlpha(w, q);
    return normalised((1.0 + w.c) / 2.0, -(1.0 + w.c), (1.0 + w.c) / 2.0, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}
Audio::Audio(const Parameters& p) : CookbookBiquad<2>(p.input, {&p.freq, &p.q}, p.mul, p.add, twoParameterCacheStart) {}
}  // namespace RBJHighPass

namespace RBJAllPass {
// The b's are the a's in reverse order, which makes numerator and denominator equal in magnitude
// at each frequency.
BiquadCoeffs design(double freq, double q, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const Angle w = angleOf(freq, sampleRate);
    const double alpha = qAlpha(w, q);
    return normalised(1.0 - alpha, -2.0 * w.c, 1.0 + alpha, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}
Audio::Audio(const Parameters& p) : CookbookBiquad<2>(p.input, {&p.freq, &p.q}, p.mul, p.add, twoParameterCacheStart) {}
}  // namespace RBJAllPass

namespace RBJNotch {
// The numerator is 0 at w0 whatever Q is; alpha sits in the denominator alone and sets the width.
BiquadCoeffs design(double freq, double q, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const Angle w = angleOf(freq, sampleRate);
    const double alpha = qAlpha(w, q);
    return normalised(1.0, -2.0 * w.c, 1.0, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}
Audio::Audio(const Parameters& p) : CookbookBiquad<2>(p.input, {&p.freq, &p.q}, p.mul, p.add, twoParameterCacheStart) {}
}  // namespace RBJNotch

namespace RBJBandPass {
BiquadCoeffs design(double freq, double width, WidthMode mode, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const Angle w = angleOf(freq, sampleRate);
    const double alpha = mode == WidthMode::q ? std::max(std::fabs(w.s), 1e-10) / (2.0 * std::max(width, 1e-6))
                                              : octaveAlpha(w, width);
    return normalised(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}
// The width lands in v[1] in either form and _widthMode tells design how to read it. It is set
// after the base constructor, which makes no design.
Audio::Audio(const BandwidthParameters& p)
    : CookbookBiquad<2>(p.input, {&p.freq, &p.bandwidth}, p.mul, p.add, twoParameterCacheStart),
      _widthMode(WidthMode::bandwidth) {}
Audio::Audio(const QParameters& p)
    : CookbookBiquad<2>(p.input, {&p.freq, &p.q}, p.mul, p.add, twoParameterCacheStart), _widthMode(WidthMode::q) {}
}  // namespace RBJBandPass

namespace RBJBandPassSkirt {
// s / 2 replaces alpha in the numerator, so the peak is s / (2 alpha): a Q of 4 peaks at 4, about
// 12 dB.
BiquadCoeffs design(double freq, double width, WidthMode mode, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const Angle w = angleOf(freq, sampleRate);
    const double alpha = mode == WidthMode::q ? qAlpha(w, width) : octaveAlpha(w, width);
    return normalised(w.s / 2.0, 0.0, -w.s / 2.0, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}
Audio::Audio(const QParameters& p)
    : CookbookBiquad<2>(p.input, {&p.freq, &p.q}, p.mul, p.add, twoParameterCacheStart), _widthMode(WidthMode::q) {}
Audio::Audio(const BandwidthParameters& p)
    : CookbookBiquad<2>(p.input, {&p.freq, &p.bandwidth}, p.mul, p.add, twoParameterCacheStart),
      _widthMode(WidthMode::bandwidth) {}
}  // namespace RBJBandPassSkirt

namespace RBJLowShelf {
// The coefficient sums come to 4 a a (1 - c) over 4 (1 - c), a DC gain of a squared. At 0 dB
// numerator and denominator are equal and the signal passes unchanged. The slope test is negated
// so NaN fails it.
BiquadCoeffs design(double freq, double gain, double slope, double sampleRate) {
    if (!designable(freq, sampleRate) || !(slope > 0.0)) return {};
    const auto [w, a, beta] = shelfOf(freq, gain, slope, sampleRate);
    return normalised(a * ((a + 1.0) - (a - 1.0) * w.c + beta), 2.0 * a * ((a - 1.0) - (a + 1.0) * w.c),
                      a * ((a + 1.0) - (a - 1.0) * w.c - beta), (a + 1.0) + (a - 1.0) * w.c + beta,
                      -2.0 * ((a - 1.0) + (a + 1.0) * w.c), (a + 1.0) + (a - 1.0) * w.c - beta);
}
Audio::Audio(const Parameters& p)
    : CookbookBiquad<3>(p.input, {&p.freq, &p.gain, &p.slope}, p.mul, p.add, threeParameterCacheStart) {}
}  // namespace RBJLowShelf

namespace RBJHighShelf {
// The low shelf mirrored in frequency: c becomes -c and b1 and a1 change sign, which swaps the DC
// and Nyquist gains.
BiquadCoeffs design(double freq, double gain, double slope, double sampleRate) {
    if (!designable(freq, sampleRate) || !(slope > 0.0)) return {};
    const auto [w, a, beta] = shelfOf(freq, gain, slope, sampleRate);
    return normalised(a * ((a + 1.0) + (a - 1.0) * w.c + beta), -2.0 * a * ((a - 1.0) + (a + 1.0) * w.c),
                      a * ((a + 1.0) + (a - 1.0) * w.c - beta), (a + 1.0) - (a - 1.0) * w.c + beta,
                      2.0 * ((a - 1.0) - (a + 1.0) * w.c), (a + 1.0) - (a - 1.0) * w.c - beta);
}
Audio::Audio(const Parameters& p)
    : CookbookBiquad<3>(p.input, {&p.freq, &p.gain, &p.slope}, p.mul, p.add, threeParameterCacheStart) {}
}  // namespace RBJHighShelf

namespace RBJPeakingEQ {
// At w0 the gain is alpha a over alpha / a, so a squared: 20 dB gives 10. A cut of the same size
// swaps numerator and denominator.
BiquadCoeffs design(double freq, double gain, double q, double sampleRate) {
    if (!designable(freq, sampleRate)) return {};
    const Angle w = angleOf(freq, sampleRate);
    const double a = std::pow(10.0, gain / 40.0);
    const double alpha = qAlpha(w, q);
    return normalised(1.0 + alpha * a, -2.0 * w.c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * w.c, 1.0 - alpha / a);
}
// The order of this list must match v[0] to v[2] in designFor: frequency, gain, Q.
Audio::Audio(const Parameters& p)
    : CookbookBiquad<3>(p.input, {&p.freq, &p.gain, &p.q}, p.mul, p.add, threeParameterCacheStart) {}
}  // namespace RBJPeakingEQ

}  // namespace brellin

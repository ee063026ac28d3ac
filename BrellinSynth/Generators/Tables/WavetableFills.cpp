/*
 * Fills mono buffers in place with sums of sines, transfer curves and windows. The additive fills
 * run through `SineSum`, which clears the table, adds each partial and scales the peak to 1.
 * Chebyshev curves are scaled the same way, while function, waveshaper and window fills store
 * their values unscaled. Argument checks come before the first write, so a refused call stops with
 * the table untouched.
 */
#include "BrellinSynth/Generators/Tables/WavetableFills.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brellin {

namespace {

/// The buffer's frames to write, once it is known to be a valid mono table.
double* tableFrames(BrellinBuffer& buffer) {
    platform::precondition(buffer.channelCount() == 1, "wavetable fills need a mono buffer");
    platform::precondition(buffer.isValid(), "wavetable fills need a valid buffer");
    return buffer.recordingData();
}

/// Written as BrellinBuffer::fillSine writes it, so a first harmonic alone
/// is that fill to the bit.
double cyclePhase(std::int64_t i, double n) { return 2.0 * std::numbers::pi * static_cast<double>(i) / n; }

// Maps frames 0 ... n - 1 onto -1 ... 1 with both ends included: n = 5 gives -1, -0.5, 0, 0.5, 1.
// A single frame sits at 0, which avoids dividing by n - 1 = 0.
double bipolarPosition(std::int64_t i, std::int64_t n) {
    return n == 1 ? 0.0 : 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
}

/// Scales the table so its largest magnitude is 1. Dividing (rather than
/// multiplying by the reciprocal) makes the peak exactly 1.
void normalise(double* frames, std::int64_t n) {
    double peak = 0.0;
    for (std::int64_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(frames[i]));
    // A table of zeros stays as it is instead of turning into 0 / 0.
    if (!(peak > 0.0)) return;
    for (std::int64_t i = 0; i < n; ++i) frames[i] /= peak;
}

/// Sums sines partial by partial: each is drawn into one scratch array and
/// added, so every partial costs N sines and no more memory than the table.
class SineSum {
public:
    // `tableFrames` runs first, so the buffer is checked before its count sizes the scratch array.
    // That relies on the declaration order of the members. The table is cleared because `add`
    // accumulates.
    explicit SineSum(BrellinBuffer& buffer)
        : _frames(tableFrames(buffer)), _n(buffer.count()), _scratch(static_cast<std::size_t>(_n)) {
        std::fill_n(_frames, _n, 0.0);
    }

    void add(double ratio, double amplitude, double phase) {
        // Saves N sines for a partial that would add nothing.
        if (amplitude == 0.0) return;
        const double n = static_cast<double>(_n);
        // The ratio counts cycles per table, and the phase is in radians. A ratio of 2.5 ends half
        // a cycle off, so such a table does not join up when looped.
        for (std::int64_t i = 0; i < _n; ++i)
            _scratch[static_cast<std::size_t>(i)] = amplitude * std::sin(ratio * cyclePhase(i, n) + phase);
        for (std::int64_t i = 0; i < _n; ++i) _frames[i] += _scratch[static_cast<std::size_t>(i)];
    }

    void finish() { normalise(_frames, _n); }

private:
    double* _frames;
    std::int64_t _n;
    std::vector<double> _scratch;
};

double waveshape(const WaveshapeKind& kind, double x, std::int64_t n) {
    switch (kind.kind()) {
        case WaveshapeKind::Case::hardClip: return std::clamp(x, -1.0, 1.0);
        case WaveshapeKind::Case::softClip: return std::tanh(x);
        case WaveshapeKind::Case::foldback:
            // Reflects x at the bound it crossed until it is inside: 3.5 becomes -1.5, then -0.5.
            // The pass limit ends the loop for values that never come inside, such as infinity.
            for (int pass = 0; pass < 16 && (x > 1.0 || x < -1.0); ++pass) x = x > 1.0 ? 2.0 - x : -2.0 - x;
            return x;
        case WaveshapeKind::Case::staircase: {
            const double s = static_cast<double>(kind.steps());
            const double u = n == 1 ? 0.5 : (x + 1.0) / 2.0;
            // Each step outputs its centre. With 4 steps, x = 0.3 gives u = 0.65, step 2 and an
            // output of 0.25. At x = 1 the floor gives 4, which the minimum brings back to step 3,
            // an output of 0.75.
            const double q = std::min(s - 1.0, std::floor(u * s));
            const double y = (q + 0.5) / s;
            return std::clamp(2.0 * y - 1.0, -1.0, 1.0);
        }
        case WaveshapeKind::Case::asymmetric: {
            const double k = kind.knee();
            const double a = std::abs(x);
            if (a <= k) return x;
            // The curve leaves the knee with slope 1, so there is no corner: a knee of 0.5 takes x
            // = 1 to about 0.88. A knee of 1 does not divide by 0 here, because magnitudes up to 1
            // have already returned.
            return std::copysign(k + (1.0 - k) * std::tanh((a - k) / (1.0 - k)), x);
        }
    }
    return x;
}

// Sums a0 - a1 cos t + a2 cos 2t - ..., so the coefficients are given as positive numbers. At t =
// pi the alternating signs cancel those of the cosines and the result is the plain sum of the
// coefficients, the window's peak.
double cosineSum(std::span<const double> a, double t) {
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double term = a[k] * std::cos(static_cast<double>(k) * t);
        sum += k % 2 == 0 ? term : -term;
    }
    return sum;
}

}  // namespace

// Sums the power series of the modified Bessel function I0, whose terms are the squares of (z /
// 2)^k / k!. Updating that factor from term to term avoids separate powers and factorials. For z =
// 2 the terms 1, 1, 0.25, 0.028 ... add up to about 2.28. All terms are non-negative, so a term
// tiny against the sum ends the loop early.
double besselI0(double z) {
    double sum = 1.0;
    double power = 1.0;  // (z / 2)^k / k!
    for (int k = 1; k <= 40; ++k) {
        power *= z / 2.0 / static_cast<double>(k);
        const double term = power * power;
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

void fillPartials(BrellinBuffer& buffer, std::int64_t count) {
    platform::precondition(count >= 1, "fillPartials needs at least one partial");
    SineSum sum(buffer);
    // Partial h gets amplitude 1 / h: three partials weigh 1, 0.5 and 0.333 before scaling.
    for (std::int64_t h = 1; h <= count; ++h) sum.add(static_cast<double>(h), 1.0 / static_cast<double>(h), 0.0);
    sum.finish();
}

void fillHarmonics(BrellinBuffer& buffer, std::span<const std::int64_t> harmonics, std::span<const double> amplitudes) {
    // Two empty lists pass this check and leave a table of zeros.
    platform::precondition(harmonics.size() == amplitudes.size(),
                           "fillHarmonics needs as many amplitudes as harmonics");
    for (const std::int64_t h : harmonics) platform::precondition(h >= 1, "fillHarmonics needs harmonics of at least 1");
    SineSum sum(buffer);
    for (std::size_t k = 0; k < harmonics.size(); ++k) sum.add(static_cast<double>(harmonics[k]), amplitudes[k], 0.0);
    sum.finish();
}

void fillPartials(BrellinBuffer& buffer, std::span<const PartialTriple> partials) {
    platform::precondition(!partials.empty(), "fillPartials needs at least one partial");
    SineSum sum(buffer);
    // Ratios need not be whole numbers and phases are kept, unlike in the harmonic fills, where
    // each partial starts at phase 0.
    for (const PartialTriple& p : partials) sum.add(p.ratio, p.amplitude, p.phase);
    sum.finish();
}

void fillInharmonicPartials(BrellinBuffer& buffer, double fundamental, double beta,
                            std::span<const double> amplitudes) {
    platform::precondition(!amplitudes.empty(), "fillInharmonicPartials needs at least one amplitude");
    platform::precondition(fundamental > 0.0, "fillInharmonicPartials needs a fundamental above 0");
    platform::precondition(beta >= 0.0, "fillInharmonicPartials needs an inharmonicity of at least 0");
    SineSum sum(buffer);
    for (std::size_t k = 0; k < amplitudes.size(); ++k) {
        const double n = static_cast<double>(k + 1);
        // Stretches the partials as a stiff string does: with beta = 0.001, partial 10 lands at 10
        // x sqrt(1.1), about 10.49. A beta of 0 gives exact harmonics.
        sum.add(n * std::sqrt(1.0 + beta * n * n), amplitudes[k], 0.0);
    }
    sum.finish();
}

void fillBandLimited(BrellinBuffer& buffer, BandLimitedWaveformKind kind, double fundamental, double sampleRate,
                     bool suppressGibbs) {
    platform::precondition(fundamental > 0.0 && sampleRate > 0.0,
                           "fillBandLimited needs a fundamental and a sample rate above 0");
    SineSum sum(buffer);
    // Harmonics above (N - 1) / 2 would fold back onto lower ones with their
    // sign flipped, and a low note would ask for millions of them.
    const std::int64_t fits = (buffer.count() - 1) / 2;
    // Counts the harmonics up to half the sample rate: 44100 Hz and 440 Hz give 50. The comparison
    // with `fits` is made in doubles, so a huge count is not cast to an integer, and a fundamental
    // above half the rate still keeps harmonic 1.
    const double wanted = std::floor(sampleRate * 0.5 / fundamental);
    const std::int64_t top =
        wanted >= static_cast<double>(fits) ? fits : std::max<std::int64_t>(1, static_cast<std::int64_t>(wanted));
    const double H = static_cast<double>(top);
    auto add = [&](std::int64_t h, double amplitude) {
        // Tapers the harmonics by sin(x) / x to reduce the ripple near jumps: one at half of H
        // keeps about 0.64 of its amplitude, and the top one almost vanishes.
        if (suppressGibbs) {
            const double x = std::numbers::pi * static_cast<double>(h) / H;
            amplitude *= std::sin(x) / x;
        }
        sum.add(static_cast<double>(h), amplitude, 0.0);
    };
    switch (kind) {
        case BandLimitedWaveformKind::sawtooth:
            for (std::int64_t h = 1; h <= top; ++h) add(h, 1.0 / static_cast<double>(h));
            break;
        case BandLimitedWaveformKind::square:
            for (std::int64_t h = 1; h <= top; h += 2) add(h, 1.0 / static_cast<double>(h));
            break;
        case BandLimitedWaveformKind::triangle:
            // m numbers the odd harmonics, with alternating signs: a top of 6 gives h = 1, 3, 5
            // weighted 1, -1/9, 1/25.
            for (std::int64_t m = 0; m <= (top - 1) / 2; ++m) {
                const double h = static_cast<double>(2 * m + 1);
                add(2 * m + 1, (m % 2 == 0 ? 1.0 : -1.0) / (h * h));
            }
            break;
    }
    sum.finish();
}

// Builds a transfer curve in which coefficient k weights the Chebyshev polynomial T_(k+1). Since
// T_n(cos a) = cos(n a), a full-scale cosine sent through the curve comes out with harmonic k + 1
// in that proportion.
void fillChebyshev(BrellinBuffer& buffer, std::span<const double> coefficients) {
    platform::precondition(!coefficients.empty(), "fillChebyshev needs at least one coefficient");
    double* frames = tableFrames(buffer);
    const std::int64_t n = buffer.count();
    for (std::int64_t i = 0; i < n; ++i) {
        const double x = bipolarPosition(i, n);
        double before = 1.0;  // T_0, which takes no coefficient
        double current = x;   // T_1
        double value = 0.0;
        for (const double a : coefficients) {
            value += a * current;
            // The recurrence T_(n+1) = 2x T_n - T_(n-1) needs just the last two values. At x = 0.5
            // it gives T_2 = 2 x 0.5 x 0.5 - 1 = -0.5.
            const double next = 2.0 * x * current - before;
            before = current;
            current = next;
        }
        frames[i] = value;
    }
    normalise(frames, n);
}

void fillWithFunction(BrellinBuffer& buffer, const std::function<double(double)>& f) {
    double* frames = tableFrames(buffer);
    const std::int64_t n = buffer.count();
    // Calls f once per frame in rising order and stores the result without clamping or scaling.
    for (std::int64_t i = 0; i < n; ++i) frames[i] = f(bipolarPosition(i, n));
}

void fillWaveshaper(BrellinBuffer& buffer, WaveshapeKind kind) {
    // Both checks short-circuit, so `steps()` and `knee()` are read only for the kind that is
    // tested.
    platform::precondition(kind.kind() != WaveshapeKind::Case::staircase || kind.steps() >= 2,
                           "a staircase needs at least 2 steps");
    platform::precondition(kind.kind() != WaveshapeKind::Case::asymmetric || (kind.knee() > 0.0 && kind.knee() <= 1.0),
                           "an asymmetric curve needs a knee in 0 < knee <= 1");
    double* frames = tableFrames(buffer);
    const std::int64_t n = buffer.count();
    for (std::int64_t i = 0; i < n; ++i) frames[i] = waveshape(kind, bipolarPosition(i, n), n);
}

void fillWindow(BrellinBuffer& buffer, WindowKind kind) {
    platform::precondition(kind.kind() != WindowKind::Case::kaiser || kind.beta() >= 0.0,
                           "a Kaiser window needs a beta of at least 0");
    double* frames = tableFrames(buffer);
    const std::int64_t count = buffer.count();
    const double N = static_cast<double>(count);
    static constexpr double blackmanHarris[] = {0.35875, 0.48829, 0.14128, 0.01168};
    static constexpr double nuttall[] = {0.355768, 0.487396, 0.144232, 0.012604};
    static constexpr double flatTop[] = {0.21557895, 0.41663158, 0.27726316, 0.08357895, 0.00694737};
    // Worked out once, as every frame of a Kaiser window divides by it.
    const double i0Beta = kind.kind() == WindowKind::Case::kaiser ? besselI0(kind.beta()) : 1.0;
    for (std::int64_t i = 0; i < count; ++i) {
        const double n = static_cast<double>(i);
        // Dividing by N rather than N - 1 makes the cosine windows periodic: a Hann window of 4
        // frames is 0, 0.5, 1, 0.5, with the closing 0 left to the next repeat.
        const double t = 2.0 * std::numbers::pi * n / N;
        double w = 1.0;
        switch (kind.kind()) {
            case WindowKind::Case::rectangular: w = 1.0; break;
            case WindowKind::Case::hann: w = 0.5 - 0.5 * std::cos(t); break;
            case WindowKind::Case::hamming: w = 0.54 - 0.46 * std::cos(t); break;
            case WindowKind::Case::blackmanHarris: w = cosineSum(blackmanHarris, t); break;
            case WindowKind::Case::nuttall: w = cosineSum(nuttall, t); break;
            case WindowKind::Case::flatTop: w = cosineSum(flatTop, t); break;
            case WindowKind::Case::bartlettHann: w = 0.62 - 0.48 * std::abs(n / N - 0.5) - 0.38 * std::cos(t); break;
            case WindowKind::Case::kaiser: {
                const double x = bipolarPosition(i, count);
                // Unlike the cosine windows, this one is symmetric with both ends included: the
                // ends are 1 / I0(beta) and the centre is 1. The maximum keeps rounding from
                // putting a negative number under the root.
                w = besselI0(kind.beta() * std::sqrt(std::max(0.0, 1.0 - x * x))) / i0Beta;
                break;
            }
        }
        frames[i] = w;
    }
}

}  // namespace brellin

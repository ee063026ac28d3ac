#include "BrellinSynth/Random/BrellinRandom.h"

#include "BrellinSynth/Random/SeedTicks.h"
#include "BrellinSynth/Random/SharedRandom.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <numbers>

namespace brellin {

namespace {

constexpr double tiny = BrellinRandom::tiny;
constexpr double pi = std::numbers::pi;

std::uint64_t monotonicTicks() { return seedTicks(); }

/// Keeps a scale-like parameter positive and away from zero.
double magnitude(double x) { return std::max(std::fabs(x), tiny); }

/// A linear map of 64-bit states: column i is the image of bit i alone.
using StepMatrix = std::array<std::uint64_t, 64>;

constexpr std::uint64_t applied(const StepMatrix& m, std::uint64_t x) {
    std::uint64_t r = 0;
    for (int i = 0; i < 64; ++i) r ^= m[static_cast<std::size_t>(i)] & (0 - ((x >> i) & 1));
    return r;
}

/// The step taken 2^k times, for every k: made by the compiler, so a jump
/// neither computes nor guards a table on the render thread.
constexpr std::array<StepMatrix, 64> makeStepPowers() {
    std::array<StepMatrix, 64> powers{};
    for (int i = 0; i < 64; ++i) powers[0][static_cast<std::size_t>(i)] = BrellinRandom::step(std::uint64_t{1} << i);
    for (std::size_t k = 1; k < 64; ++k)
        for (std::size_t i = 0; i < 64; ++i) powers[k][i] = applied(powers[k - 1], powers[k - 1][i]);
    return powers;
}

constexpr std::array<StepMatrix, 64> stepPowers = makeStepPowers();

}  // namespace

std::uint64_t BrellinRandom::jumped(std::uint64_t x, std::uint64_t steps) noexcept {
    for (std::size_t k = 0; steps != 0; ++k, steps >>= 1)
        if ((steps & 1) != 0) x = applied(stepPowers[k], x);
    return x;
}

BrellinRandom::BrellinRandom() : _state(nonZero(monotonicTicks())) {}

SharedRandom& BrellinRandom::shared() {
    static SharedRandom instance{monotonicTicks()};
    return instance;
}

double BrellinRandom::exponentialRange(double low, double high) noexcept {
    const double l = std::max(low, tiny);
    const double h = std::max(high, tiny);
    const double u = std::max(unit(), tiny);
    const double ratio = h / l;
    if (std::isfinite(ratio)) return l * std::pow(ratio, u);
    // The ratio overflows for wide ranges (a low of 0 among them): interpolate
    // the logarithms instead, which gives the same log-uniform draw.
    const double logLow = std::log(l);
    return std::exp(logLow + u * (std::log(h) - logLow));
}

double BrellinRandom::exponential(double density) noexcept {
    return -std::log(std::max(unit(), tiny)) / std::max(density, tiny);
}

double BrellinRandom::gamma(double shape) noexcept {
    // A NaN shape would never pass the rejection test below; it takes the
    // smallest shape instead, like everything at or below it.
    double k = shape;
    if (!(k > tiny)) k = tiny;
    if (k >= 1.0) {
        // Marsaglia and Tsang.
        const double d = k - 1.0 / 3.0;
        const double c = 1.0 / std::sqrt(9.0 * d);
        for (;;) {
            const double u1 = unit();
            const double u2 = unit();
            const double z = std::sqrt(-2.0 * std::log(std::max(u1, tiny))) * std::cos(2.0 * pi * u2);
            const double v = 1.0 + c * z;
            if (v <= 0.0) continue;
            const double u3 = std::max(unit(), tiny);
            const double w = v * v * v;
            const double z2 = z * z;
            if (1.0 - 0.0331 * z2 * z2 > u3) return d * w;
            if (std::log(u3) < 0.5 * z2 + d * (1.0 - w + std::log(w))) return d * w;
        }
    }
    // Shapes below 1: boost to k + 1 (which is >= 1, so this recurses once).
    const double g = gamma(k + 1.0);
    return g * std::pow(std::max(unit(), tiny), 1.0 / k);
}

double BrellinRandom::laplace(double scale) noexcept {
    const double s = magnitude(scale);
    const double u = unit();
    if (u < 0.5) return s * std::log(2.0 * std::max(u, tiny));
    return -s * std::log(2.0 * std::max(1.0 - u, tiny));
}

double BrellinRandom::asymmetricLaplace(double scale) noexcept {
    constexpr double split = 0.7;
    // Computed in double on purpose: 0.30000000000000004, not 0.3.
    const double q = 1.0 - split;
    const double s = magnitude(scale);
    const double u = unit();
    if (u < split) return (s / split) * std::log(std::max(u / split, tiny));
    return (s / -q) * std::log(std::max((1.0 - u) / q, tiny));
}

double BrellinRandom::halfCosine(double dispersion) noexcept {
    return (magnitude(dispersion) / pi) * std::asin(2.0 * unit() - 1.0);
}

double BrellinRandom::logistic(double scale) noexcept {
    // A draw of exactly 1 would divide by 0: it takes the largest double below 1.
    const double c = std::clamp(unit(), tiny, 1.0 - 0x1p-53);
    return magnitude(scale) * std::log(c / (1.0 - c));
}

double BrellinRandom::poissonLimit(double mean) noexcept {
    // p <= NaN is never true, so a NaN mean would draw for ever: it takes the
    // lower clamp.
    const double m = std::isnan(mean) ? 0.001 : mean;
    if (m <= 0.001) return std::exp(-0.001);
    return m > 30.0 ? std::exp(-30.0) : std::exp(-m);
}

double BrellinRandom::poisson(double mean) noexcept { return poissonBelow(poissonLimit(mean)); }

double BrellinRandom::arcsin(double dispersion) noexcept {
    return magnitude(dispersion) * std::sin(unit() * pi - pi / 2.0);
}

double BrellinRandom::beta(double low, double high, double alpha, double beta) noexcept {
    const double x = gamma(std::max(alpha, 1e-6));
    const double y = gamma(std::max(beta, 1e-6));
    return low + (high - low) * x / std::max(x + y, tiny);
}

double BrellinRandom::cauchy(double mean, double spread, bool positiveOnly) noexcept {
    const double draw = mean + magnitude(spread) * std::tan((std::max(unit(), tiny) - 0.5) * pi);
    return positiveOnly ? std::fabs(draw) : draw;
}

double BrellinRandom::gauss(double mean, double dev) noexcept {
    const double u1 = unit();
    const double u2 = unit();
    return mean + magnitude(dev) * std::sqrt(-2.0 * std::log(std::max(u1, tiny))) * std::cos(2.0 * pi * u2);
}

double BrellinRandom::value(DistributionKind kind, double parX, double parY, std::optional<double> parA,
                            std::optional<double> parB) noexcept {
    return sample(kind, parX, parY, parA, parB, *this);
}

double sample(DistributionKind kind, double parX, double parY, std::optional<double> parA,
              std::optional<double> parB, BrellinRandom& random) noexcept {
    switch (kind) {
        case DistributionKind::uniform: return random.uniform(parX, parY);
        case DistributionKind::lpRand: return random.lowBiased(parX, parY);
        case DistributionKind::hpRand: return random.highBiased(parX, parY);
        case DistributionKind::meanRand: return random.meanBiased(parX, parY);
        case DistributionKind::expRand: return random.exponentialRange(parX, parY);
        case DistributionKind::exponential: return random.exponential(parX);
        case DistributionKind::gamma: return random.gamma(parX);
        case DistributionKind::laplace: return random.laplace(parX);
        case DistributionKind::alaplace: return random.asymmetricLaplace(parX);
        case DistributionKind::hcos: return random.halfCosine(parX);
        case DistributionKind::logistic: return random.logistic(parX);
        case DistributionKind::poisson: return random.poisson(parX);
        case DistributionKind::arcsin: return random.arcsin(parX);
        case DistributionKind::betaRand: return random.beta(parX, parY, parA.value_or(2.0), parB.value_or(2.0));
        case DistributionKind::cauchy: return random.cauchy(parX, parY, parA.has_value() && *parA > 0.0);
        // parX is the deviation and parY the centre here, the reverse of gauss(mean, dev).
        case DistributionKind::gauss: return random.gauss(parY, parX);
    }
    return random.uniform(parX, parY);
}

}  // namespace brellin

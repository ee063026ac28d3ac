#pragma once
// The engine's random source: a 64-bit xorshift state and the draws of
// stochastic synthesis on top of it. Every generator that needs randomness owns
// one of these by value, so the audio thread never shares, locks or allocates
// to draw. Control-side code that wants one process-wide sequence uses
// `SharedRandom` (`BrellinRandom::shared()`).
#include "BrellinSynth/Random/DistributionKind.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace brellin {

class SharedRandom;

class BrellinRandom {
public:
    /// What a zero seed becomes: a zero state would stay zero for ever.
    static constexpr std::uint64_t zeroSeedReplacement = 0xDEADBEEFCAFE1337ULL;
    /// The smallest positive subnormal: keeps a draw away from zero before a
    /// logarithm, a division or a ratio.
    static constexpr double tiny = std::numeric_limits<double>::denorm_min();

    /// Seeded from the monotonic tick counter.
    BrellinRandom();
    explicit BrellinRandom(std::uint64_t seed) noexcept : _state(nonZero(seed)) {}

    /// The process-wide, lock-guarded generator, created on first use.
    static SharedRandom& shared();

    /// Stored as given, zero included: a caller restoring a saved state gets it back unchanged.
    std::uint64_t state() const noexcept { return _state; }
    void setState(std::uint64_t state) noexcept { _state = state; }
    void reseed(std::uint64_t seed) noexcept { _state = nonZero(seed); }

    /// The next uniform value, in [2^-64, 1]. It is exactly 1 only for the few
    /// states so close to 2^64 that the conversion rounds up.
    double unit() noexcept {
        _state = step(_state);
        return unitOf(_state);
    }

    /// One xorshift step: the state after `x`.
    static constexpr std::uint64_t step(std::uint64_t x) noexcept {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    /// The uniform value unit() gives on reaching state `x`.
    static double unitOf(std::uint64_t x) noexcept { return exactDouble(x) * 0x1p-64; }
    /// The state `steps` steps after `x`, without taking them: the step is
    /// linear over bits, so this is x through a power of its matrix, one
    /// 64-bit product for each bit set in `steps`. It lets a long run of
    /// draws be taken as two shorter ones side by side, where one chain of
    /// steps leaves the processor waiting on each shift.
    static std::uint64_t jumped(std::uint64_t x, std::uint64_t steps) noexcept;

    /// The value of x correctly rounded to a double, as static_cast gives it,
    /// without the branch on the top bit that the cast compiles to below
    /// AVX-512: both halves convert exactly and the sum rounds once. On random
    /// states that branch mispredicts half the time and tripled the noise's cost.
    static double exactDouble(std::uint64_t x) noexcept {
        return static_cast<double>(static_cast<std::uint32_t>(x >> 32)) * 0x1p32 +
               static_cast<double>(static_cast<std::uint32_t>(x));
    }

    double uniform(double low, double high) noexcept { return low + unit() * (high - low); }
    double lowBiased(double low, double high) noexcept {
        const double u = unit();
        return low + u * u * (high - low);
    }
    double highBiased(double low, double high) noexcept {
        const double u = unit();
        return high - u * u * (high - low);
    }
    double meanBiased(double low, double high) noexcept {
        const double u1 = unit();
        const double u2 = unit();
        return low + ((u1 + u2) / 2.0) * (high - low);
    }

    /// Log-uniform between low and high (each kept at or above `tiny`).
    double exponentialRange(double low, double high) noexcept;
    double exponential(double density) noexcept;
    /// Gamma variate of the given shape and scale 1. A shape at or below
    /// `tiny`, or NaN, is taken as `tiny`.
    double gamma(double shape) noexcept;
    double laplace(double scale) noexcept;
    double asymmetricLaplace(double scale) noexcept;
    /// Within ±|dispersion| / 2.
    double halfCosine(double dispersion) noexcept;
    /// The draw is kept within [tiny, 1 - 2^-53], so no value is infinite.
    double logistic(double scale) noexcept;
    /// A Poisson count as a double. Means above 30 draw as 30; means at or
    /// below 0.001, and NaN, draw as 0.001.
    double poisson(double mean) noexcept;
    /// poisson(mean) in two halves, so a run of draws of one mean computes
    /// the limit once: the count of draws whose running product stays above
    /// `limit`, and the limit for `mean`.
    double poissonBelow(double limit) noexcept {
        double p = 1.0;
        for (double n = 1.0;; n += 1.0) {
            p *= unit();
            if (p <= limit) return n - 1.0;
        }
    }
    static double poissonLimit(double mean) noexcept;
    double arcsin(double dispersion) noexcept;
    double beta(double low, double high, double alpha, double beta) noexcept;
    double cauchy(double mean, double spread, bool positiveOnly) noexcept;
    double gauss(double mean, double dev) noexcept;

    /// `sample(kind, ...)` on this generator.
    double value(DistributionKind kind, double parX, double parY, std::optional<double> parA = std::nullopt,
                 std::optional<double> parB = std::nullopt) noexcept;

private:
    static constexpr std::uint64_t nonZero(std::uint64_t seed) noexcept {
        return seed == 0 ? zeroSeedReplacement : seed;
    }

    std::uint64_t _state;
};

static_assert(sizeof(BrellinRandom) == sizeof(std::uint64_t), "a generator owns its random source by value");

}  // namespace brellin

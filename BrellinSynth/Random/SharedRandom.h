#pragma once
// One process-wide random sequence for control-side code, any thread. A lock
// serialises the draws, so concurrent callers get distinct values of the one
// sequence. Never used on the render thread: generators own a `BrellinRandom`.
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/DistributionKind.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace brellin {

class SharedRandom {
public:
    /// The process has one, `BrellinRandom::shared()` (also `Random`).
    explicit SharedRandom(std::uint64_t seed) noexcept : _gen(seed) {}
    SharedRandom(const SharedRandom&) = delete;
    SharedRandom& operator=(const SharedRandom&) = delete;

    /// The seed, or 0xDEADBEEFCAFE1337 for 0.
    void reseed(std::uint64_t seed);

    double unit();
    double value(DistributionKind kind, double parX, double parY, std::optional<double> parA = std::nullopt,
                 std::optional<double> parB = std::nullopt);

    double uniform(double low, double high);
    double lowBiased(double low, double high);
    double highBiased(double low, double high);
    double meanBiased(double low, double high);
    double exponentialRange(double low, double high);
    double exponential(double density);
    double gamma(double shape);
    double laplace(double scale);
    double asymmetricLaplace(double scale);
    double halfCosine(double dispersion);
    double logistic(double scale);
    double poisson(double mean);
    double arcsin(double dispersion);
    double beta(double low, double high, double alpha, double beta);
    double cauchy(double mean, double spread, bool positiveOnly);
    double gauss(double mean, double dev);

private:
    std::mutex _lock;
    BrellinRandom _gen;
};

/// Reaches the process-wide `SharedRandom` (`Random->unit()`). An empty
/// constant rather than a global reference, so the instance is still created on
/// first use and no static initialisation order is involved.
struct SharedRandomAccess {
    SharedRandom& operator*() const { return BrellinRandom::shared(); }
    SharedRandom* operator->() const { return &BrellinRandom::shared(); }
};

inline constexpr SharedRandomAccess Random{};

}  // namespace brellin

#pragma once
// Names the distributions a generator can be told to draw from, so a stochastic
// generator keeps a kind and its parameters instead of a callable.
#include <cstdint>
#include <optional>

namespace brellin {

class BrellinRandom;

enum class DistributionKind : std::uint8_t {
    uniform,
    lpRand,
    hpRand,
    meanRand,
    expRand,
    exponential,
    gamma,
    laplace,
    alaplace,
    hcos,
    logistic,
    poisson,
    arcsin,
    betaRand,
    cauchy,
    gauss,
};

/// One draw of `kind` on `random`, which is advanced in place.
///
/// parX is the first parameter of every kind (low, density, shape, scale,
/// dispersion, mean, or the deviation for `gauss`); parY the second (high,
/// spread, or the centre for `gauss`). parA and parB are the beta shapes
/// (2 when absent); for `cauchy`, a present parA > 0 folds the draw to its
/// absolute value. Kinds that take fewer parameters ignore the rest.
double sample(DistributionKind kind, double parX, double parY, std::optional<double> parA,
              std::optional<double> parB, BrellinRandom& random) noexcept;

}  // namespace brellin

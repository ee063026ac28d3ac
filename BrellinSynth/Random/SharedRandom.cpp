/*
 * Puts one xorshift generator behind a mutex: each method takes the lock, forwards to the
 * same-named method of `_gen` and unlocks on return. They all work on one 64-bit state, so a
 * caller's value depends on every draw made before it, from whichever thread. The lock covers a
 * single call, so draws of other threads can fall between two calls of one caller.
 */
#include "BrellinSynth/Random/SharedRandom.h"

namespace brellin {

void SharedRandom::reseed(std::uint64_t seed) {
    // Without the lock, the new state could land in the middle of another thread's draw.
    std::lock_guard lock(_lock);
    _gen.reseed(seed);
}

double SharedRandom::unit() {
    std::lock_guard lock(_lock);
    return _gen.unit();
}

double SharedRandom::value(DistributionKind kind, double parX, double parY, std::optional<double> parA,
                           std::optional<double> parB) {
    std::lock_guard lock(_lock);
    return _gen.value(kind, parX, parY, parA, parB);
}

double SharedRandom::uniform(double low, double high) {
    std::lock_guard lock(_lock);
    return _gen.uniform(low, high);
}

double SharedRandom::lowBiased(double low, double high) {
    // The uniform is squared: 0.5 over 0 to 8 gives 2, where highBiased() gives 6.
    std::lock_guard lock(_lock);
    return _gen.lowBiased(low, high);
}

double SharedRandom::highBiased(double low, double high) {
    std::lock_guard lock(_lock);
    return _gen.highBiased(low, high);
}

double SharedRandom::meanBiased(double low, double high) {
    // Both uniforms are drawn under this one lock, so they are neighbours in the sequence: 0.2 and
    // 0.6 over 0 to 10 give 4.
    std::lock_guard lock(_lock);
    return _gen.meanBiased(low, high);
}

double SharedRandom::exponentialRange(double low, double high) {
    std::lock_guard lock(_lock);
    return _gen.exponentialRange(low, high);
}

double SharedRandom::exponential(double density) {
    std::lock_guard lock(_lock);
    return _gen.exponential(density);
}

double SharedRandom::gamma(double shape) {
    std::lock_guard lock(_lock);
    return _gen.gamma(shape);
}

double SharedRandom::laplace(double scale) {
    std::lock_guard lock(_lock);
    return _gen.laplace(scale);
}

double SharedRandom::asymmetricLaplace(double scale) {
    std::lock_guard lock(_lock);
    return _gen.asymmetricLaplace(scale);
}

double SharedRandom::halfCosine(double dispersion) {
    std::lock_guard lock(_lock);
    return _gen.halfCosine(dispersion);
}

double SharedRandom::logistic(double scale) {
    std::lock_guard lock(_lock);
    return _gen.logistic(scale);
}

double SharedRandom::poisson(double mean) {
    std::lock_guard lock(_lock);
    return _gen.poisson(mean);
}

double SharedRandom::arcsin(double dispersion) {
    std::lock_guard lock(_lock);
    return _gen.arcsin(dispersion);
}

double SharedRandom::beta(double low, double high, double alpha, double beta) {
    std::lock_guard lock(_lock);
    return _gen.beta(low, high, alpha, beta);
}

double SharedRandom::cauchy(double mean, double spread, bool positiveOnly) {
    std::lock_guard lock(_lock);
    return _gen.cauchy(mean, spread, positiveOnly);
}

double SharedRandom::gauss(double mean, double dev) {
    std::lock_guard lock(_lock);
    return _gen.gauss(mean, dev);
}

}  // namespace brellin

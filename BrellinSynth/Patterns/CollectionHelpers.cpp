/*
 * Draws come from one generator per thread, seeded on that thread's first draw, so callers share
 * no state.
 */
#include "BrellinSynth/Patterns/CollectionHelpers.h"

#include <random>

namespace brellin::collectiondetail {

namespace {

std::mt19937_64& systemSource() {
    thread_local std::mt19937_64 source{std::random_device{}()};
    return source;
}

}  // namespace

std::size_t systemIndexBelow(std::size_t count) {
    // Both bounds are inclusive, hence count - 1.
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(systemSource());
}

double systemDrawBelow(double total) { return std::uniform_real_distribution<double>(0.0, total)(systemSource()); }

}  // namespace brellin::collectiondetail

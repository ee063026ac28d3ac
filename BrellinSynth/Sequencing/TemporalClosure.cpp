/*
 * Runs a caller-supplied function as an algorithm and latches its first empty answer, so the
 * function is not called again until reset() clears the latch.
 */
#include "BrellinSynth/Sequencing/TemporalClosure.h"

#include "Platform/Precondition.h"

#include <utility>

namespace brellin {

TemporalClosure::TemporalClosure(Body body) : _body(std::move(body)) {
    platform::precondition(static_cast<bool>(_body), "TemporalClosure needs a body");
}

std::optional<double> TemporalClosure::nextValue(double elapsed, std::int64_t counter, std::uint64_t& rng) {
    if (_exhausted) return std::nullopt;
    std::optional<double> value = _body(elapsed, counter, rng);
    if (!value) _exhausted = true;
    return value;
}

}  // namespace brellin

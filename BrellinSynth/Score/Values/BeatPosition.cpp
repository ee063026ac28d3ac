/*
 * Hashes a position by the form it is written in, without converting it to quarters.
 */
#include "BrellinSynth/Score/Values/BeatPosition.h"

#include <type_traits>

namespace brellin {

std::size_t BeatPosition::hashValue() const noexcept {
    ValueHasher hasher;
    // Separates forms with the same numbers: quarters 1 and beat 1 compare unequal, and the index
    // makes their hash input differ.
    hasher.add(kind.index());
    std::visit(
        [&](const auto& c) {
            using Case = std::decay_t<decltype(c)>;
            // Must be constexpr, as each form has only its own fields.
            if constexpr (std::is_same_v<Case, Quarters>) hasher.add(c.quarters.num()).add(c.quarters.den());
            if constexpr (std::is_same_v<Case, Beat>) hasher.add(c.beat.num()).add(c.beat.den());
            if constexpr (std::is_same_v<Case, BarBeat>) hasher.add(c.bar).add(c.beat.num()).add(c.beat.den());
            if constexpr (std::is_same_v<Case, BarDivision>) hasher.add(c.bar).add(c.division.num()).add(c.division.den());
        },
        kind);
    return hasher.value();
}

}  // namespace brellin

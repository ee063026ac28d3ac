#pragma once
// A fixed set of inputs resolved together, for generators that keep their
// parameter inputs in an array and read them all alike.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>
#include <cstddef>
#include <utility>

namespace brellin {

namespace detail {
template <std::size_t N, std::size_t... K>
std::array<ValidGeneratorInput, N> resolvedInputs(const std::array<ValidGeneratorInput, N>& inputs,
                                                  std::index_sequence<K...>) {
    return {inputs[K].resolved()...};
}
}  // namespace detail

/// Each input's `resolved()`, in order.
template <std::size_t N>
std::array<ValidGeneratorInput, N> resolvedInputs(const std::array<ValidGeneratorInput, N>& inputs) {
    return detail::resolvedInputs(inputs, std::make_index_sequence<N>{});
}

}  // namespace brellin

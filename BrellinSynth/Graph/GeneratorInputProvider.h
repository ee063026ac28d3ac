#pragma once
// A deferred input: `make` runs when a generator receiving it is built, once
// per receiving generator, and its result is what that generator uses. A plain
// number written where a provider is expected becomes one that makes the number.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <utility>

namespace brellin {

struct GeneratorInputProvider {
    /// May be called from any thread.
    std::function<ValidGeneratorInput()> make;

    explicit GeneratorInputProvider(std::function<ValidGeneratorInput()> maker) : make(std::move(maker)) {}
    GeneratorInputProvider(double value) : make([value] { return ValidGeneratorInput(value); }) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    GeneratorInputProvider(T value) : GeneratorInputProvider(static_cast<double>(value)) {}

    static GeneratorInputProvider scalar(double value) { return GeneratorInputProvider(value); }
    static GeneratorInputProvider scalar(std::int64_t value) { return GeneratorInputProvider(value); }
};

}  // namespace brellin

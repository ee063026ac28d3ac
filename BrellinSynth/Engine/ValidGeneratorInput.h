#pragma once
// Anything a generator accepts as an input: a number or another generator.
// Generator constructors take inputs by this type, so callers write 0.1, 2 or
// a generator where an input is expected.
//
// A constant keeps its samples in storage made when it was stored (512 copies,
// shared between copies of the input; 0 and 1 share one storage process-wide),
// so pulling it on the render thread allocates nothing. Constants have no cache:
// every pull answers with exactly `count` samples.
#include "BrellinSynth/Engine/BlockResult.h"
#include "BrellinSynth/Engine/Generator.h"
#include "BrellinSynth/Engine/SynthGraph.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace brellin {

class ValidGeneratorInput {
public:
    enum class Kind : std::uint8_t { real, integer, generator };

    ValidGeneratorInput(double value);
    ValidGeneratorInput(std::int64_t value);
    /// Any other integer type; unsigned values beyond the 64-bit range saturate.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>)
    ValidGeneratorInput(T value) : ValidGeneratorInput(clampToInt64(value)) {}
    /// A null generator stops the program.
    ValidGeneratorInput(std::shared_ptr<Generator> generator);
    template <std::derived_from<Generator> G>
    ValidGeneratorInput(std::shared_ptr<G> generator)
        : ValidGeneratorInput(std::shared_ptr<Generator>(std::move(generator))) {}

    Kind kind() const { return _kind; }
    bool isGenerator() const { return _kind == Kind::generator; }
    /// Null unless the input is a generator.
    const std::shared_ptr<Generator>& generator() const { return _generator; }
    /// The input to use in its place; every kind so far stands for itself.
    ValidGeneratorInput resolved() const { return *this; }

    /// A constant: one channel of exactly `count` copies of the value.
    BlockResult calculatedSamples(const SynthGraph& graph, int count) const;
    double floatValue(const SynthGraph& graph) const;
    /// An integer comes back unchanged; a real is truncated, saturating.
    std::int64_t intValue(const SynthGraph& graph) const;
    bool needsInterpolation() const;
    /// A constant: `count` copies of the value.
    const double* sampleBlock(const SynthGraph& graph, int count, double previousValue) const;

    /// The value of a constant (an integer converted); meaningless for a generator.
    double constantValue() const;

private:
    struct ConstantSamples;

    template <std::integral T>
    static std::int64_t clampToInt64(T value) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(INT64_MAX)) return INT64_MAX;
        }
        return static_cast<std::int64_t>(value);
    }

    Kind _kind;
    union {
        double _real;
        std::int64_t _integer;
    };
    std::shared_ptr<Generator> _generator;
    std::shared_ptr<ConstantSamples> _samples;
};

}  // namespace brellin

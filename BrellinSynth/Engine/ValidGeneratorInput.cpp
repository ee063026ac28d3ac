/*
 * Lets a number or a generator be pulled through one set of calls. The kind set at construction
 * decides every answer: a generator input forwards the call, a constant answers from its stored
 * value or a block of samples filled in advance. Copies of a constant share that block, and
 * nothing here writes to it once it is filled.
 */
#include "BrellinSynth/Engine/ValidGeneratorInput.h"

#include "BrellinSynth/Engine/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace brellin {

// `channel` points into the object's own `samples`, so a member-wise copy would point at the
// original's array; instances are therefore made in place and shared by pointer.
struct ValidGeneratorInput::ConstantSamples {
    explicit ConstantSamples(double value) {
        std::fill_n(samples, blockResultCapacity, value);
        channel[0] = samples;
    }
    double samples[blockResultCapacity];
    double* channel[1];

    BlockResult view(int count) const { return BlockResult{channel, 1, count}; }

    // Nearly every stage carries a mul of 1 and an add of 0: keep one copy of each.
    static std::shared_ptr<ConstantSamples> make(double value) {
        // Compares bits because -0.0 == 0.0 is true: negative zero gets storage of its own and
        // keeps its sign.
        if (std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(0.0)) {
            static const auto zero = std::make_shared<ConstantSamples>(0.0);
            return zero;
        }
        if (value == 1.0) {
            static const auto one = std::make_shared<ConstantSamples>(1.0);
            return one;
        }
        return std::make_shared<ConstantSamples>(value);
    }
};

ValidGeneratorInput::ValidGeneratorInput(double value)
    : _kind(Kind::real), _real(value), _samples(ConstantSamples::make(value)) {}

// The exact integer is kept beside its samples, which are doubles and may be rounded for large
// values.
ValidGeneratorInput::ValidGeneratorInput(std::int64_t value)
    : _kind(Kind::integer), _integer(value), _samples(ConstantSamples::make(static_cast<double>(value))) {}

// `_samples` stays null for this kind, so each sample method must test the kind before touching
// it.
ValidGeneratorInput::ValidGeneratorInput(std::shared_ptr<Generator> generator)
    : _kind(Kind::generator), _integer(0), _generator(std::move(generator)) {
    platform::precondition(_generator != nullptr, "ValidGeneratorInput: null generator");
}

double ValidGeneratorInput::constantValue() const {
    switch (_kind) {
        case Kind::real: return _real;
        case Kind::integer: return static_cast<double>(_integer);
        case Kind::generator: break;
    }
    return 0.0;
}

BlockResult ValidGeneratorInput::calculatedSamples(const SynthGraph& graph, int count) const {
    if (_kind == Kind::generator) return _generator->calculatedSamples(graph, count);
    platform::precondition(count >= 0 && count <= blockResultCapacity, "Constant input: count out of range");
    return _samples->view(count);
}

double ValidGeneratorInput::floatValue(const SynthGraph& graph) const {
    if (_kind == Kind::generator) return _generator->floatValue(graph);
    return constantValue();
}

// An integer does not pass through double, which would turn 9007199254740993 into
// 9007199254740992.
std::int64_t ValidGeneratorInput::intValue(const SynthGraph& graph) const {
    switch (_kind) {
        case Kind::real: return saturatingInt64(_real);
        case Kind::integer: return _integer;
        case Kind::generator: break;
    }
    return _generator->intValue(graph);
}

bool ValidGeneratorInput::needsInterpolation() const {
    return _kind == Kind::generator && _generator->needsInterpolation();
}

// The constant's whole block is returned whatever `count` is, and `previousValue` plays no part
// because there is nothing to ramp from.
const double* ValidGeneratorInput::sampleBlock(const SynthGraph& graph, int count, double previousValue) const {
    if (_kind == Kind::generator) return _generator->sampleBlock(graph, count, previousValue);
    platform::precondition(count >= 0 && count <= blockResultCapacity, "Constant input: count out of range");
    return _samples->samples;
}

}  // namespace brellin

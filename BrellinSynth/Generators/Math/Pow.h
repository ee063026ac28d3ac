#pragma once
// A power, pow(base, exponent) of the mathematics library, with no sign
// handling: a negative base with a non-integral exponent gives NaN, 0 to a
// negative power +infinity.
//
// Audio pulls the base for every sample but reads the exponent once per
// compute (its scalar value, after the base is pulled), so an audio-rate
// exponent acts by its block value. Control applies pow once per control
// block to the inputs' values and ramps to the result.
#include "BrellinSynth/Generators/Math/TwoInputMath.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <utility>

namespace brellin::Pow {

/// A swap raises the exponent to the base: the names say which is which.
struct Parameters {
    ValidGeneratorInput base;
    ValidGeneratorInput exponent;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base : public TwoInputMathBase {
public:
    const ValidGeneratorInput& baseInput() const { return _first; }
    const ValidGeneratorInput& exponentInput() const { return _second; }

protected:
    explicit Base(Parameters params)
        : TwoInputMathBase(std::move(params.base), std::move(params.exponent), std::move(params.mul),
                           std::move(params.add)) {}
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(Parameters params);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

class Control final : public ControlGenerator, public Base {
public:
    explicit Control(Parameters params);
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Pow

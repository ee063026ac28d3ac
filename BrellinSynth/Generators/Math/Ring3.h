#pragma once
// Ring modulation by the square of a: a a b.
//
// Audio computes the function sample by sample; Control applies it once per
// control block to the inputs' values and ramps to the result.
#include "BrellinSynth/Generators/Math/TwoInputMath.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <utility>

namespace brellin::Ring3 {

using Parameters = TwoInputParameters;

/// a a b.
inline double of(double a, double b) { return (a * a) * b; }

class Base : public TwoInputMathBase {
protected:
    explicit Base(Parameters params)
        : TwoInputMathBase(std::move(params.a), std::move(params.b), std::move(params.mul), std::move(params.add)) {}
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

}  // namespace brellin::Ring3

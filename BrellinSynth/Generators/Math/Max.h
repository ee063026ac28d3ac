#pragma once
// The larger of two inputs, written `a <= b ? b : a` rather than std::max or fmax so that
// the edges are fixed: equal values give b (+0 against -0 gives -0), a NaN first
// input gives NaN and a NaN second input gives a.
//
// Audio computes the function sample by sample; Control applies it once per
// control block to the inputs' values and ramps to the result.
#include "BrellinSynth/Generators/Math/TwoInputMath.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <utility>

namespace brellin::Max {

using Parameters = TwoInputParameters;

/// b when a <= b, else a.
inline double of(double a, double b) { return a <= b ? b : a; }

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

}  // namespace brellin::Max

#pragma once
// The smaller of two inputs, written `b < a ? b : a` rather than std::min or fmin so that
// the edges are fixed: equal values give a, and a NaN in either input gives a
// (NaN only when a is NaN).
//
// Audio computes the function sample by sample; Control applies it once per
// control block to the inputs' values and ramps to the result.
#include "BrellinSynth/Generators/Math/TwoInputMath.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <utility>

namespace brellin::Min {

using Parameters = TwoInputParameters;

/// b when b < a, else a.
inline double of(double a, double b) { return b < a ? b : a; }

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

}  // namespace brellin::Min

#pragma once
// Ring modulation with the carrier b added: (a + 1) b, that is ab + b. Swapping the
// inputs changes the result (a 0.5, b 2 gives 3; a 2, b 0.5 gives 1.5).
//
// Audio computes the function sample by sample; Control applies it once per
// control block to the inputs' values and ramps to the result.
#include "BrellinSynth/Generators/Math/TwoInputMath.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

#include <utility>

namespace brellin::Ring1 {

using Parameters = TwoInputParameters;

/// (a + 1) b.
inline double of(double a, double b) { return (a + 1.0) * b; }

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

}  // namespace brellin::Ring1

#pragma once
// The raw recursive sections: first- and second-order filters whose
// coefficients are themselves inputs, for callers that run a design of their
// own, fixed or changing from sample to sample.
//
//   auto smooth = std::make_shared<FirstOrderSection>(
//       FirstOrderSection::Parameters{.input = x, .a0 = 1.0 - p, .a1 = 0.0, .b1 = p});
//
// The two sections use opposite feedback signs, each its own convention:
//   FirstOrderSection   y = a0 x + a1 x1 + b1 y1             (feedback added)
//   SecondOrderSection  y = a0 x + a1 x1 + a2 x2 - b1 y1 - b2 y2  (subtracted)
// so a one-pole low-pass with pole p is b1 = +p, while a second-order section
// takes a normalised biquad's a1 and a2 as they are.
//
// A coefficient generator is read sample by sample (0 past a short pull); any
// other coefficient once per compute. Missing input samples read 0. After
// each compute the output memory is stored as 0 once below 1e-30; the input
// memory is kept as it is. Stability is not checked. A pull of 0 samples
// changes nothing and pulls nothing.
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <array>

namespace brellin {

class FirstOrderSection final : public AudioGenerator {
public:
    struct Parameters {
        ValidGeneratorInput input;
        /// Weight of the current input.
        ValidGeneratorInput a0;
        /// Weight of the previous input.
        ValidGeneratorInput a1;
        /// Weight of the previous output, added.
        ValidGeneratorInput b1;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit FirstOrderSection(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    const FirstOrderState& state() const { return _state; }

private:
    ValidGeneratorInput _input;
    std::array<ValidGeneratorInput, 3> _coefficients;
    std::array<bool, 3> _isGenerator{};
    FirstOrderState _state;
    MulAddSpec _mulAdd;
};

class SecondOrderSection final : public AudioGenerator {
public:
    struct Parameters {
        ValidGeneratorInput input;
        /// Weights of the current input and the two previous ones.
        ValidGeneratorInput a0;
        ValidGeneratorInput a1;
        ValidGeneratorInput a2;
        /// Weights of the two previous outputs, subtracted.
        ValidGeneratorInput b1;
        ValidGeneratorInput b2;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit SecondOrderSection(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    const BiquadState& state() const { return _state; }

private:
    ValidGeneratorInput _input;
    std::array<ValidGeneratorInput, 5> _coefficients;
    std::array<bool, 5> _isGenerator{};
    BiquadState _state;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

#pragma once
// First-order B-format turned into the four capsule signals of a
// tetrahedral microphone, in the order of AmbiAFormatCapsule. The matrix is
// AmbiAToB's own, which is its own inverse: A to B and back restores the
// signal up to rounding.
//
//   auto converted = std::make_shared<AmbiBToA>(AmbiBToA::Parameters{.input = fourChannels});
//
// An input pull of other than 4 channels is silence.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

class AmbiBToA final : public AudioGenerator {
public:
    struct Parameters {
        /// A generator of 4 channels; anything else stops the program.
        std::shared_ptr<Generator> input;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiBToA(const Parameters& parameters);

    int outputChannelCount() const override { return 4; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<Generator> _input;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

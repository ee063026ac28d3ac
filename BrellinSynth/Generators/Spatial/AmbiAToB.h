#pragma once
// The four capsule signals of a tetrahedral microphone (A-format, in the
// order of AmbiAFormatCapsule) turned into first-order B-format: W the sum, X
// front minus back, Y left minus right, Z up minus down, each halved.
//
//   auto converted = std::make_shared<AmbiAToB>(AmbiAToB::Parameters{.input = fourChannels});
//
// An input pull of other than 4 channels is silence.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

class AmbiAToB final : public AudioGenerator {
public:
    struct Parameters {
        /// A generator of 4 channels; anything else stops the program.
        std::shared_ptr<Generator> input;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiAToB(const Parameters& parameters);

    int outputChannelCount() const override { return 4; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<Generator> _input;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

#pragma once
// First-order B-format folded to a stereo pair: left = W + 0.35 X + 0.61 Y,
// right = W + 0.35 X - 0.61 Y (W at weight 1, Z unused).
//
//   auto pair = std::make_shared<AmbiDecoderStereo>(AmbiDecoderStereo::Parameters{.input = bformat});
//
// An input pull of other than 4 channels is silence.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

class AmbiDecoderStereo final : public AudioGenerator {
public:
    struct Parameters {
        /// A generator of 4 channels (W, X, Y, Z); anything else stops the program.
        std::shared_ptr<Generator> input;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiDecoderStereo(const Parameters& parameters);

    int outputChannelCount() const override { return 2; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<Generator> _input;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

#pragma once
// Two-channel UHJ stereo unfolded into first-order B-format, with the
// quadrature terms from two Hilbert transformers on left and right. With
// S = (L + R)/2 and D = (L - R)/2:
//   W = 0.982 S + 0.164 jD,  X = 0.419 S - 0.828 jD,  Y = 0.763 D + 0.385 jS,
// and Z = 0, written every block.
//
//   auto bformat = std::make_shared<AmbiDecoderUHJ>(AmbiDecoderUHJ::Parameters{.input = stereo});
//
// The input is read only through channel selectors, so it computes once per
// block. A transformer that gives other than two channels makes the block
// silent.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

namespace Hilbert {
class Audio;
}

class AmbiDecoderUHJ final : public AudioGenerator {
public:
    struct Parameters {
        /// A generator of 2 channels (left, right); anything else stops the program.
        std::shared_ptr<Generator> input;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiDecoderUHJ(const Parameters& parameters);
    ~AmbiDecoderUHJ() override;

    int outputChannelCount() const override { return 4; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<Hilbert::Audio> _hilbertL;
    std::shared_ptr<Hilbert::Audio> _hilbertR;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

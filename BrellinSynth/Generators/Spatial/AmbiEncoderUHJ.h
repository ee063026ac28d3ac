#pragma once
// First-order B-format folded into two-channel UHJ stereo, with the
// quadrature terms from three Hilbert transformers on W, X and Y:
//   S = 0.9397 W + 0.1856 X,  D = j(-0.342 W + 0.5099 X) + 0.655 Y,
//   left = (S + D)/2,  right = (S - D)/2.
// Z is not used.
//
//   auto uhj = std::make_shared<AmbiEncoderUHJ>(AmbiEncoderUHJ::Parameters{.input = bformat});
//
// The input is read only through channel selectors, so it computes once per
// block however many read it. A transformer that gives other than two
// channels makes the block silent.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

namespace Hilbert {
class Audio;
}

class AmbiEncoderUHJ final : public AudioGenerator {
public:
    struct Parameters {
        /// A generator of 4 channels (W, X, Y, Z); anything else stops the program.
        std::shared_ptr<Generator> input;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiEncoderUHJ(const Parameters& parameters);
    ~AmbiEncoderUHJ() override;

    int outputChannelCount() const override { return 2; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<Hilbert::Audio> _hilbertW;
    std::shared_ptr<Hilbert::Audio> _hilbertX;
    std::shared_ptr<Hilbert::Audio> _hilbertY;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

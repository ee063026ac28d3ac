#pragma once
// First-order B-format decoded to a loudspeaker layout: loudspeaker k at
// (a, e) gets W/sqrt(2) + X cos a cos e + Y sin a cos e + Z sin e, not
// normalised by the number of loudspeakers. One output channel per
// loudspeaker, in the layout's order.
//
//   auto feeds = std::make_shared<AmbiDecoder1>(AmbiDecoder1::Parameters{
//       .input = bformat, .speakers = AmbiSpeakerLayout::octagonalPrism(0.5)});
//
// A block is decoded with one matrix multiply, from the input's buffers (or,
// when its channels do not lie at equal steps, from scratch sized when the
// decoder is built) straight into the output channels. An input pull of other than 4 channels is silence.
#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <vector>

namespace brellin {

class AmbiDecoder1 final : public AudioGenerator {
public:
    struct Parameters {
        /// A generator of 4 channels (W, X, Y, Z); anything else stops the program.
        std::shared_ptr<Generator> input;
        /// At least one loudspeaker; none stops the program.
        std::vector<AmbiSpeaker> speakers;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiDecoder1(const Parameters& parameters);

    int outputChannelCount() const override { return _speakerCount; }
    /// Row k: the weights of W, X, Y and Z for loudspeaker k.
    const std::vector<double>& decodeMatrix() const { return _decodeMatrix; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<Generator> _input;
    std::vector<double> _decodeMatrix;
    int _speakerCount;
    std::vector<double> _bformatMatrix;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

#pragma once
// A virtual microphone on first-order B-format: aimed at (azimuth, elevation)
// with pattern p (0 omni, 1 cardioid, 2 figure of eight; not limited), fixed
// when built. A source encoded at angle theta from the aim comes out at
// (1 - p/2) + (p/2) cos theta of its level.
//
//   auto mic = std::make_shared<AmbiDecoderMono>(AmbiDecoderMono::Parameters{.input = bformat, .pattern = 1.0});
//
// An input pull of other than 4 channels is silence.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin {

class AmbiDecoderMono final : public AudioGenerator {
public:
    struct Parameters {
        /// A generator of 4 channels (W, X, Y, Z); anything else stops the program.
        std::shared_ptr<Generator> input;
        double azimuth = 0.0;
        double elevation = 0.0;
        double pattern = 1.0;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiDecoderMono(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<Generator> _input;
    double _wGain;
    double _xGain;
    double _yGain;
    double _zGain;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

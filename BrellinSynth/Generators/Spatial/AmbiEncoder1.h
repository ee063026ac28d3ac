#pragma once
// A mono source encoded into first-order B-format at a direction (radians,
// azimuth counter-clockwise from the front, elevation up): W = x/sqrt(2),
// X = cos a cos e x, Y = sin a cos e x, Z = sin e x.
//
//   auto bformat = std::make_shared<AmbiEncoder1>(AmbiEncoder1::Parameters{.input = voice, .azimuth = orbit});
//
// A generator direction is followed sample by sample (0 when it gives no
// channel), a constant one read once per block; the sines and cosines are
// taken every sample either way. An input that gives no channel reads as
// zeros.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

class AmbiEncoder1 final : public AudioGenerator {
public:
    struct Parameters {
        ValidGeneratorInput input;
        ValidGeneratorInput azimuth = 0.0;
        ValidGeneratorInput elevation = 0.0;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiEncoder1(const Parameters& parameters);

    int outputChannelCount() const override { return 4; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _azimuth;
    ValidGeneratorInput _elevation;
    bool _azimuthIsGenerator;
    bool _elevationIsGenerator;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

#pragma once
// A stereo pair encoded into first-order B-format: the left source at azimuth
// +spread, the right at -spread, both level. W = (L + R)/sqrt(2),
// X = (L + R) cos s, Y = (L - R) sin s, Z = 0.
//
//   auto bformat = std::make_shared<AmbiEncoderStereo>(
//       AmbiEncoderStereo::Parameters{.left = l, .right = r, .spread = 1.2});
//
// A constant spread is fixed when the encoder is built (a number; anything
// that is not a generator counts as 0); a generator spread is followed sample
// by sample, and one that gives no channel counts as 0. A left or right
// generator that gives no channel reads as zeros.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

class AmbiEncoderStereo final : public AudioGenerator {
public:
    struct Parameters {
        ValidGeneratorInput left;
        ValidGeneratorInput right;
        /// Radians either side of the front.
        ValidGeneratorInput spread = 0.7853981633974483;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit AmbiEncoderStereo(const Parameters& parameters);

    int outputChannelCount() const override { return 4; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _leftSource;
    ValidGeneratorInput _rightSource;
    ValidGeneratorInput _spread;
    bool _leftIsGenerator;
    bool _rightIsGenerator;
    bool _spreadIsGenerator;
    double _wCoeff;
    double _xCoeffScalar;
    double _yCoeffScalar;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

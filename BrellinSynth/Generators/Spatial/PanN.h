#pragma once
// A mono signal panned around a closed ring of N loudspeakers (N of 2 or more)
// by a fractional channel position: 0 is channel 0 alone, 0.5 halfway to
// channel 1 with equal power on both, N - 0.5 halfway from the last channel
// back to channel 0. Positions wrap: -0.25 is N - 0.25 and N is 0. A NaN or
// infinite position counts as 0 (channel 0 alone).
//
//   auto ring = std::make_shared<PanN>(PanN::Parameters{.input = voice, .numChannels = 8, .position = lfo});
//
// A generator position is followed sample by sample (a sine and a cosine per
// sample); a constant one is placed once per block, one multiply per channel
// that sounds. An input that gives no channel reads as zeros.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin {

class PanN final : public AudioGenerator {
public:
    struct Parameters {
        ValidGeneratorInput input;
        /// At least 2: fewer stops the program.
        int numChannels = 2;
        /// Ring position in channel units.
        ValidGeneratorInput position = 0.0;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit PanN(const Parameters& parameters);

    int outputChannelCount() const override { return _numChannels; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _position;
    bool _positionIsGenerator;
    int _numChannels;
    double _numChannelsF;
    MulAddSpec _mulAdd;
};

}  // namespace brellin

#pragma once
// A resonant four-pole low-pass: four one-pole stages with a tanh at every
// stage input and negative feedback from the last stage, run at twice the
// engine's rate between the half-band resamplers so the saturation's
// harmonics do not fold back. Resonance runs from 0 to 1.4 (feedback 4 x
// resonance); from about 1.1 at a 1 kHz cutoff the ladder oscillates on its
// own. Half the input is added back into the feedback, so a constant c
// settles at c (1 + k/2) / (1 + k) rather than c / (1 + k). The resamplers
// delay the signal by 11 samples.
#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::MoogLadder {

struct Parameters {
    ValidGeneratorInput input;
    /// Cutoff in Hz (1 Hz at least).
    ValidGeneratorInput freq;
    /// 0 ... 1.4; negative or NaN counts as 0.
    ValidGeneratorInput resonance;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The stage gain for a cutoff at the engine rate `sampleRate` (the ladder runs at twice it).
double stageGain(double cutoff, double sampleRate);
/// The feedback for a resonance.
double feedback(double resonance);

class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    /// An engine rate below 1 gives `count` zeros, without mul/add. A short
    /// input or parameter pull holds its last sample for the rest of the block.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _freq;
    ValidGeneratorInput _resonance;
    bool _freqIsGenerator;
    bool _resonanceIsGenerator;
    MulAddSpec _mulAdd;
    double _y1 = 0.0, _y2 = 0.0, _y3 = 0.0, _y4 = 0.0;
    HalfbandUpsampler2x _upsampler;
    HalfbandDownsampler2x _downsampler;
};

}  // namespace brellin::MoogLadder

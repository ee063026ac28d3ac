#pragma once
// A feed-forward compressor: above the threshold the level grows by 1/R of
// the input's growth, with an optional quadratic knee, and a makeup gain lifts
// the whole signal. The gain moves with the attack time while it falls and the
// release time while it rises (one-pole, in the linear gain).
//
//   auto squeezed = std::make_shared<Compressor::Audio>(Compressor::Parameters{
//       .in = guitar, .threshold = -12.0, .ratio = 4.0, .attack = 0.01, .release = 0.1,
//       .kneeWidth = 0.0, .makeupGain = 4.0});
//
// Ratios below 1 (and NaN) act as 1, a negative knee as 0, a negative attack
// or release as 0 (at once). Silence settles at the makeup gain. A NaN sample
// comes out NaN but changes the gain as no reduction would.
#include "BrellinSynth/Generators/Dynamics/DynamicsBase.h"
#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Compressor {

struct Parameters {
    /// The signal; always pulled.
    ValidGeneratorInput in;
    /// dB.
    ValidGeneratorInput threshold;
    ValidGeneratorInput ratio;
    /// Seconds for the gain to fall.
    ValidGeneratorInput attack;
    /// Seconds for the gain to rise.
    ValidGeneratorInput release;
    /// dB, the knee's whole width centred on the threshold.
    ValidGeneratorInput kneeWidth;
    /// dB, inside the smoothed gain, so a change glides.
    ValidGeneratorInput makeupGain;
};

/// What both rates store beyond the shared inputs: the makeup gain.
class Base : public DynamicsBase {
protected:
    explicit Base(const Parameters& parameters);

    /// The gain law and the linear makeup for this compute, the makeup read
    /// after the shared parameters.
    struct Law {
        dynamics::CompressorLaw law;
        double makeup;
    };
    Law readLaw(const BlockParameters& p, const SynthGraph& graph, int count) const;

    ValidGeneratorInput _makeupGainInput;
    bool _makeupGainIsGenerator;
};

/// The level of every sample moves the gain.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One gain step per pull, from its peak, ramped across the pull.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    double _rampTarget = 1.0;
};

}  // namespace brellin::Compressor

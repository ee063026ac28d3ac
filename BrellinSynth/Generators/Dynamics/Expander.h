#pragma once
// A downward expander: below the threshold the level falls by 1/R of the
// input's fall (R between 0 and 1; 0.5 doubles it), with an optional
// quadratic knee; at ratio 0 it is a gate that drops the signal by 120 dB.
// The gain moves with the attack time while it falls and the release time
// while it rises (one-pole, in the linear gain).
//
//   auto quiet = std::make_shared<Expander::Audio>(Expander::Parameters{
//       .in = guitar, .threshold = -50.0, .ratio = 0.5, .attack = 0.002, .release = 0.1, .kneeWidth = 6.0});
//
// A ratio of 1 or more (or NaN) changes nothing, a negative one gates, a
// negative knee counts as 0. Silence settles at slope x (-180 - threshold) dB.
#include "BrellinSynth/Generators/Dynamics/DynamicsBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Expander {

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
};

/// The shared inputs only: the expander has no makeup.
class Base : public DynamicsBase {
protected:
    explicit Base(const Parameters& parameters);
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

}  // namespace brellin::Expander

#pragma once
// An exponential decay: a one-pole integrator whose impulse response falls by
// 60 dB in the decay time. Each step is y = x + c y1 with
// c = exp(ln 0.001 / max(1, decayTime * r)), r the step rate: an impulse of 1
// gives 1, c, c^2, ... A time of 0, below 0 or NaN gives c = 0 (the output is
// the input), and a time shorter than one step gives c = 0.001. Decay2 is the
// attack-and-decay member of the family.
//
//   auto env = std::make_shared<Decay::Audio>(Decay::Parameters{.in = triggers, .decayTime = 0.5});
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Decay {

struct Parameters {
    /// The signal to integrate.
    ValidGeneratorInput in;
    /// Seconds for an impulse to fall by 60 dB.
    ValidGeneratorInput decayTime;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs and the integrator's state.
class Base {
public:
    /// The state carried to the next compute (the last output before mul/add).
    double state() const { return _y1; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _decayTime;
    bool _decayTimeIsGenerator;
    MulAddSpec _mulAdd;
    double _y1 = 0.0;
};

/// One step per sample at the engine's sample rate. A time generator gives a
/// factor per sample and a short one holds its last sample; an input short of
/// the block reads 0 past its end. The state is flushed at the block's end. A
/// pull of 0 samples moves nothing.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One step per compute at sample rate / the engine's block size, from the
/// scalar values of the time and the input; the pull holds the new value. A
/// pull of 0 samples steps nothing.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Decay

#pragma once
// Attack and decay: two decay integrators (see Decay.h) fed the same input,
// the attack one subtracted from the decay one. With the attack shorter than
// the decay, an impulse gives 0 at once (both take it), then a smooth rise and
// the slow fall; with the attack the longer, the output goes negative.
//
//   auto env = std::make_shared<Decay2::Audio>(
//       Decay2::Parameters{.in = triggers, .attackTime = 0.01, .decayTime = 1.0});
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Decay2 {

struct Parameters {
    /// The signal to integrate.
    ValidGeneratorInput in;
    /// Seconds for the subtracted integrator to fall by 60 dB: the rise.
    ValidGeneratorInput attackTime;
    /// Seconds for the main integrator to fall by 60 dB: the fall.
    ValidGeneratorInput decayTime;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs and the two integrators' states.
class Base {
public:
    /// The attack integrator's state, then the decay integrator's.
    double attackState() const { return _yA1; }
    double decayState() const { return _yD1; }

protected:
    explicit Base(const Parameters& parameters);

    ValidGeneratorInput _input;
    ValidGeneratorInput _attackTime;
    ValidGeneratorInput _decayTime;
    bool _attackTimeIsGenerator;
    bool _decayTimeIsGenerator;
    MulAddSpec _mulAdd;
    double _yA1 = 0.0;
    double _yD1 = 0.0;
};

/// As Decay::Audio, through both integrators per sample; each time is read
/// on its own (one may be a generator, the other a constant).
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// As Decay::Control, through both integrators once per compute.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Decay2

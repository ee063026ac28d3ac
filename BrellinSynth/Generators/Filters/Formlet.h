#pragma once
// A formant filter: the difference of two resonators on one frequency, one
// ringing for the decay time and one for the attack time, so an impulse
// answers with a sinusoid that swells within the attack time and dies away
// within the decay time. Equal times cancel exactly; an attack time of 0 makes
// the attack resonator a plain pass-through. Nothing is cached: both designs
// are made on every compute (at its first and last sample while a parameter
// is a generator, moved linearly between).
#include "BrellinSynth/Generators/Filters/TwoPoleResonator.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <vector>

namespace brellin::Formlet {

struct Parameters {
    ValidGeneratorInput input;
    /// Hz, 0.1 at least.
    ValidGeneratorInput freq;
    /// Seconds: the 60 dB time of the resonator subtracted.
    ValidGeneratorInput attackTime;
    /// Seconds: the 60 dB time of the resonator heard.
    ValidGeneratorInput decayTime;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base {
protected:
    explicit Base(const Parameters& parameters);

    struct Designs {
        TwoPoleCoefficients decay;
        TwoPoleCoefficients attack;
    };
    /// Both designs at `rate` steps per second.
    static Designs design(double freq, double attackTime, double decayTime, double rate);
    void flushStates();

    ValidGeneratorInput _input;
    ValidGeneratorInput _freq;
    ValidGeneratorInput _attackTime;
    ValidGeneratorInput _decayTime;
    bool _freqIsGenerator;
    bool _attackTimeIsGenerator;
    bool _decayTimeIsGenerator;
    bool _anyCoeffIsGenerator;
    MulAddSpec _mulAdd;
    double _yDecay1 = 0.0, _yDecay2 = 0.0;
    double _yAttack1 = 0.0, _yAttack2 = 0.0;
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    // The attack resonator's block.
    std::vector<double> _scratch;
};

/// One step of both resonators per compute, at the control rate (the engine's
/// rate over its block size, the frequency relative to it too), on the
/// input's scalar; the block holds the value.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Formlet

#pragma once
// The rate of change of a signal per second.
//
//   auto speed = std::make_shared<Slope::Audio>(Slope::Parameters{.in = position});
//
// The audio class gives (x[n] - x[n-1]) times the sample rate, 0 at the very
// first sample. The control class reads one value per compute (the last
// sample of a generator's pull, or the input's value) and gives its change
// times the sample rate over the engine's configured block size, whatever the
// length of the compute, so with blocks split into segments its value is a
// per-block estimate; 0 on the first compute. It holds that value across the
// pull.
#include "BrellinSynth/Generators/Triggers/RuleRates.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Slope {

struct Parameters {
    /// The audio class always pulls it; the control class pulls a generator
    /// and reads anything else by its value.
    ValidGeneratorInput in;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The input, how it is read, the stage and the last value seen.
class Base {
public:
    using Parameters = Slope::Parameters;

protected:
    explicit Base(const Parameters& parameters);

    /// The audio rule over one pull; returns the slope at its last sample.
    double run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    MulAddSpec _mulAdd;
    double _prevSample = 0.0;
    bool _initialized = false;
};

/// The slope at each sample.
class Audio final : public triggers::RuleAudio<Base> {
public:
    using RuleAudio::RuleAudio;
};

/// One slope per compute, held across the pull.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    /// Reads its value and moves on also for a pull of 0 samples, which writes nothing.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Slope

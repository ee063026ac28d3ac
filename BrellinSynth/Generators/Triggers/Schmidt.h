#pragma once
// A comparator with hysteresis: the output turns 1 when the input rises above
// `hi` and 0 again only once it falls below `lo`; in between it keeps its
// state, from sample to sample and from compute to compute. It starts at 0.
//
//   auto open = std::make_shared<Schmidt::Audio>(
//       Schmidt::Parameters{.in = level, .lo = threshold, .hi = threshold * 2.0});
//
// Both comparisons are strict, so an input equal to a threshold changes
// nothing, and neither does a NaN. Nothing keeps lo below hi: with lo above
// hi, an input between them flips the state on every sample.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::Schmidt {

struct Parameters {
    /// Always pulled.
    ValidGeneratorInput in;
    /// The level the input must fall below to turn the state off; a generator
    /// is read sample by sample, anything else once per compute.
    ValidGeneratorInput lo;
    /// The level the input must rise above to turn the state on; read as `lo`.
    ValidGeneratorInput hi;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs, how each threshold is read, the stage
/// and the state.
class Base {
public:
    /// The state after the last compute: 0 or 1.
    double state() const { return _state; }
    const ValidGeneratorInput& input() const { return _input; }
    const ValidGeneratorInput& lo() const { return _loInput; }
    const ValidGeneratorInput& hi() const { return _hiInput; }

protected:
    explicit Base(const Parameters& parameters);

    /// Runs the comparator over one pull from the stored state, writes the
    /// state after each sample into `out` and stores the last.
    void run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _input;
    ValidGeneratorInput _loInput;
    ValidGeneratorInput _hiInput;
    bool _loIsGenerator;
    bool _hiIsGenerator;
    MulAddSpec _mulAdd;
    double _state = 0.0;
};

/// The state after each sample.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// The state after the pull's last sample, held across the whole pull.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::Schmidt

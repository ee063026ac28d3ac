#pragma once
// Reports a jump: 1 where the input differs from the sample before it by more
// than a threshold, else 0. The first sample after construction is compared
// with 0; later computes compare their first sample with the last of the
// compute before.
//
//   auto moved = std::make_shared<SignalChanged::Audio>(SignalChanged::Parameters{.in = knob, .threshold = 0.01});
//
// The test is strict (a threshold of 0 reports every change and a constant
// input never reports), and a NaN difference reports nothing.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

namespace brellin::SignalChanged {

struct Parameters {
    /// Always pulled.
    ValidGeneratorInput in;
    /// A generator with a channel is read sample by sample; anything else,
    /// a generator without a channel included, once per compute as its value.
    ValidGeneratorInput threshold;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store: the inputs, the stage and the last input sample.
class Base {
public:
    /// The last input sample of the last compute.
    double previousSample() const { return _prevSample; }

protected:
    explicit Base(const Parameters& parameters);

    /// Runs the test over one pull, writing 1 or 0 per sample into `out`, and
    /// keeps the pull's last sample. Returns whether any sample reported.
    bool run(const SynthGraph& graph, int count, double* out);

    ValidGeneratorInput _input;
    ValidGeneratorInput _thresholdInput;
    bool _thresholdIsGenerator;
    MulAddSpec _mulAdd;
    double _prevSample = 0.0;
};

/// 1 or 0 per sample.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// 1 across the whole pull when any of its samples jumped, else 0.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::SignalChanged

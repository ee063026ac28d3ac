#pragma once
// A train of single-sample impulses of height 1 (before mul/add) at a
// frequency in hertz: the click of the board's test loop.
//
//   auto click = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = 3.0});
//
// The phase counts up by f / sampleRate per sample and an impulse is due
// whenever it has reached 1; only 1 is taken off per impulse, so a start
// phase below 0 or a frequency at or above the sample rate gives an impulse
// on every sample until the excess is used up. A non-finite increment adds
// nothing.
#include "BrellinSynth/Generators/Oscillators/OscillatorBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin::Impulse {

struct Parameters {
    ValidGeneratorInput freq;
    /// Cycles before the first impulse: 0 fires on the first sample, 0.5
    /// half a period later. Not wrapped.
    double phase = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The phase starts at 1 - phase.
class Base : public OscillatorBase {
protected:
    explicit Base(const Parameters& parameters);
};

class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One value per pull: 1 when the block's phase reaches 1 (the fraction is
/// carried), else 0, ramped to over the pull.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// The last block's value before mul/add: where the next ramp starts.
    double rampTarget() const { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin::Impulse

#pragma once
// What the phase-accumulating oscillators share: a frequency input in hertz,
// a running phase and the output multiply-add, how a start phase becomes a
// phase, how a phase in cycles wraps, how a block's frequency is read and how
// a control form turns one value per block into a ramp.
//
// Every oscillator has one output channel. A non-finite increment adds
// nothing to a phase, and a non-finite start phase starts at 0, so a phase
// never becomes NaN through the oscillator's own arithmetic.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/SynthGraph.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cmath>

namespace brellin {

/// The frequency of an audio-rate block: one value per sample from a
/// generator input, or one value for the whole block.
struct BlockFrequency {
    /// Channel 0 of a generator input's pull; null for a constant frequency
    /// (and for a pull without a channel, which reads as 0 throughout).
    const double* samples = nullptr;
    /// How many of `samples` the pull holds; later samples read as 0.
    int available = 0;
    double constant = 0.0;

    bool isConstant() const { return samples == nullptr; }
    double at(int j) const { return samples == nullptr ? constant : (j < available ? samples[j] : 0.0); }
};

/// Reads `input` for an audio block of `count` samples: pulled when it is a
/// generator, else its scalar value once.
BlockFrequency readBlockFrequency(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph,
                                  int count);

/// The frequency of a control block: the first sample of a generator input's
/// pull (0 without one), or the input's scalar value.
double readControlFrequency(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count);

/// The block-rate control step: channel 0 ramps from `rampTarget` (the last
/// block's value before mul/add) to `value` over `count` samples, then the
/// stage is applied. `rampTarget` becomes `value` and `previousOutputValue`
/// the last sample after the stage; with `count` 0 nothing is written and
/// `previousOutputValue` keeps its value.
void rampToBlockValue(BlockResult into, double value, double& rampTarget, double& previousOutputValue,
                      const MulAddSpec& mulAdd, const SynthGraph& graph, int count);

/// The state of the phase-accumulating oscillators: combined with
/// AudioGenerator or BlockRateControlGenerator by each family's final classes.
class OscillatorBase {
public:
    /// A start phase in cycles as a phase in 0 ..< 1: the fractional part with
    /// the phase's own sign, plus 1 when negative (2.5 gives 0.5, -0.25 gives
    /// 0.75, 1.0 gives 0). A non-finite phase gives 0.
    static double startPhase(double phase);
    /// A cycle phase advanced by `increment` cycles and wrapped into 0 ..< 1.
    /// A non-finite increment leaves the phase as it is. Inline: the
    /// band-limited oscillators take this step on every sample.
    static double advanceCyclePhase(double phase, double increment) {
        if (!std::isfinite(increment)) return phase;
        double p = phase + increment;
        if (p >= 1.0) p -= 1.0;
        else if (p < 0.0) p += 1.0;
        if (p >= 0.0 && p < 1.0) return p;
        return wrappedCyclePhase(p);
    }

    double phase() const { return _phase; }
    void setPhase(double phase) { _phase = phase; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }
    void setMulAdd(MulAddSpec mulAdd) { _mulAdd = std::move(mulAdd); }

protected:
    /// The slow end of advanceCyclePhase: a phase more than one cycle out.
    static double wrappedCyclePhase(double p);

    OscillatorBase(const ValidGeneratorInput& freq, double phase, const ValidGeneratorInput& mul,
                   const ValidGeneratorInput& add);

    BlockFrequency audioFrequency(const SynthGraph& graph, int count) const {
        return readBlockFrequency(_freqInput, _freqIsGenerator, graph, count);
    }
    double controlFrequency(const SynthGraph& graph, int count) const {
        return readControlFrequency(_freqInput, _freqIsGenerator, graph, count);
    }

    ValidGeneratorInput _freqInput;
    bool _freqIsGenerator;
    double _phase;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
